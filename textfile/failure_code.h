#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvidan {

/// What a failed operation was doing and to which file: the operation ("open", "read",
/// "write", "close", "seek", "length", "end test", "lock") and the file's completed name in upper
/// case, as the failure's location shows it. Both are empty for a failure about no one file.
struct FailurePlace {
  std::string operation;
  std::string file;

  bool operator==(const FailurePlace&) const = default;
};

/// A failure of the program: a 16-bit code with its fixed message, and where it happened.
/// Every operation that fails throws one; the handler in force decides what follows.
class FailureCode {
 public:
  /// A failure with the given code; `location` says where it happened ("open of 1.ERR"), and
  /// `place` the operation and the file when it is about one.
  explicit FailureCode(std::uint16_t code, std::string location = {}, FailurePlace place = {})
      : code_(code), location_(std::move(location)), place_(std::move(place)) {}

  /// A failure of `operation` on the file `upperName`, located "operation of UPPERNAME".
  static FailureCode on(std::uint16_t code, std::string operation, std::string upperName) {
    std::string location = operation + " of " + upperName;
    return FailureCode(code, std::move(location), {std::move(operation), std::move(upperName)});
  }

  /// The failure's number.
  std::uint16_t code() const { return code_; }
  /// The failure's message text, "Unprintable error" for a code without one.
  std::string_view message() const;
  /// Where the failure happened; empty when unknown.
  const std::string& location() const { return location_; }
  /// The operation and the file, when the failure is about one file.
  const FailurePlace& place() const { return place_; }

 private:
  std::uint16_t code_;
  std::string location_;
  FailurePlace place_;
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
