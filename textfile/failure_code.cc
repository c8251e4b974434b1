/*
 * Turns a 16-bit failure code into fixed text by a linear search of one constant table.
 * FailureCode stores no text of its own, so message() repeats the search on each call and agrees
 * with failureMessage().
 */
#include "textfile/failure_code.h"

#include <array>
#include <utility>

namespace morvidan {

namespace {

// The size must equal the number of rows: an extra row fails to compile, while a missing one
// leaves a zeroed pair, so code 0 would match it and give an empty message.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 24> kMessages{{
    {failure::kIllegalFunctionCall, "Illegal function call"},
    {failure::kOverflow, "Overflow"},
    {failure::kOutOfMemory, "Out of memory"},
    {failure::kOutOfStringSpace, "Out of string space"},
    {failure::kStringFormulaTooComplex, "String formula too complex"},
    {failure::kDeviceTimeout, "Device timeout"},
    {failure::kDeviceFault, "Device fault"},
    {failure::kOutOfPaper, "Out of paper"},
    {failure::kBadFileNameOrNumber, "Bad file name or number"},
    {failure::kFileNotFound, "File not found"},
    {failure::kBadFileMode, "Bad file mode"},
    {failure::kFileAlreadyOpen, "File already open"},
    {failure::kDeviceIoError, "Device I/O error"},
    {failure::kDiskFull, "Disk full"},
    {failure::kInputPastEnd, "Input past end of file"},
    {failure::kBadRecordNumber, "Bad record number"},
    {failure::kBadFileName, "Bad file name"},
    {failure::kTooManyFiles, "Too many files"},
    {failure::kDeviceUnavailable, "Device unavailable"},
    {failure::kPermissionDenied, "Permission denied"},
    {failure::kDiskNotReady, "Disk not ready"},
    {failure::kDiskMediaError, "Disk-media error"},
    {failure::kPathFileAccessError, "Path/File access error"},
    {failure::kPathNotFound, "Path not found"},
}};

}  // namespace

std::string_view failureMessage(std::uint16_t code) {
  for (const auto& [number, message] : kMessages) {
    // The view refers to a string literal, so it stays valid after the FailureCode is gone.
    if (number == code) return message;
  }
  // Gaps in the numbering end here too, such as 65.
  return "Unprintable error";
}

std::string_view FailureCode::message() const { return failureMessage(code_); }

}  // namespace morvidan
