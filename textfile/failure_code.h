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
inline constexpr std::uint16_t kIllegalFunctionCall = 5;
inline constexpr std::uint16_t kOverflow = 6;
inline constexpr std::uint16_t kOutOfMemory = 7;
inline constexpr std::uint16_t kOutOfStringSpace = 14;
inline constexpr std::uint16_t kStringFormulaTooComplex = 16;
inline constexpr std::uint16_t kDeviceTimeout = 24;
inline constexpr std::uint16_t kDeviceFault = 25;
inline constexpr std::uint16_t kOutOfPaper = 27;
inline constexpr std::uint16_t kBadFileNameOrNumber = 52;
inline constexpr std::uint16_t kFileNotFound = 53;
inline constexpr std::uint16_t kBadFileMode = 54;
inline constexpr std::uint16_t kFileAlreadyOpen = 55;
inline constexpr std::uint16_t kDeviceIoError = 57;
inline constexpr std::uint16_t kDiskFull = 61;
inline constexpr std::uint16_t kInputPastEnd = 62;
inline constexpr std::uint16_t kBadRecordNumber = 63;
inline constexpr std::uint16_t kBadFileName = 64;
inline constexpr std::uint16_t kTooManyFiles = 67;
inline constexpr std::uint16_t kDeviceUnavailable = 68;
inline constexpr std::uint16_t kPermissionDenied = 70;
inline constexpr std::uint16_t kDiskNotReady = 71;
inline constexpr std::uint16_t kDiskMediaError = 72;
inline constexpr std::uint16_t kPathFileAccessError = 75;
inline constexpr std::uint16_t kPathNotFound = 76;
}  // namespace failure

}  // namespace morvidan
