#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvidan {

/// A failure of the program: a 16-bit code with its fixed message, and where it happened.
/// Every operation that fails throws one; the handler in force decides what follows.
class FailureCode {
 public:
  /// A failure with the given code; `location` says where it happened ("open of 1.ERR").
  explicit FailureCode(std::uint16_t code, std::string location = {})
      : code_(code), location_(std::move(location)) {}

  /// The failure's number.
  std::uint16_t code() const { return code_; }
  /// The failure's message text, "Unprintable error" for a code without one.
  std::string_view message() const;
  /// Where the failure happened; empty when unknown.
  const std::string& location() const { return location_; }

 private:
  std::uint16_t code_;
  std::string location_;
};

/// The message text of `code`, "Unprintable error" for a code without one.
std::string_view failureMessage(std::uint16_t code);

/// The failure codes the program meets.
namespace failure {
inline constexpr std::uint16_t illegalFunctionCall = 5;
inline constexpr std::uint16_t overflow = 6;
inline constexpr std::uint16_t outOfMemory = 7;
inline constexpr std::uint16_t outOfStringSpace = 14;
inline constexpr std::uint16_t stringFormulaTooComplex = 16;
inline constexpr std::uint16_t deviceTimeout = 24;
inline constexpr std::uint16_t deviceFault = 25;
inline constexpr std::uint16_t outOfPaper = 27;
inline constexpr std::uint16_t badFileNameOrNumber = 52;
inline constexpr std::uint16_t fileNotFound = 53;
inline constexpr std::uint16_t badFileMode = 54;
inline constexpr std::uint16_t fileAlreadyOpen = 55;
inline constexpr std::uint16_t deviceIoError = 57;
inline constexpr std::uint16_t diskFull = 61;
inline constexpr std::uint16_t inputPastEnd = 62;
inline constexpr std::uint16_t badRecordNumber = 63;
inline constexpr std::uint16_t badFileName = 64;
inline constexpr std::uint16_t tooManyFiles = 67;
inline constexpr std::uint16_t deviceUnavailable = 68;
inline constexpr std::uint16_t permissionDenied = 70;
inline constexpr std::uint16_t diskNotReady = 71;
inline constexpr std::uint16_t diskMediaError = 72;
inline constexpr std::uint16_t pathFileAccessError = 75;
inline constexpr std::uint16_t pathNotFound = 76;
}  // namespace failure

}  // namespace morvidan
