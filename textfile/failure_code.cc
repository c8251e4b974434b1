#include "textfile/failure_code.h"

#include <array>
#include <utility>

namespace morvidan {

namespace {

constexpr std::array<std::pair<std::uint16_t, std::string_view>, 24> kMessages{{
    {failure::illegalFunctionCall, "Illegal function call"},
    {failure::overflow, "Overflow"},
    {failure::outOfMemory, "Out of memory"},
    {failure::outOfStringSpace, "Out of string space"},
    {failure::stringFormulaTooComplex, "String formula too complex"},
    {failure::deviceTimeout, "Device timeout"},
    {failure::deviceFault, "Device fault"},
    {failure::outOfPaper, "Out of paper"},
    {failure::badFileNameOrNumber, "Bad file name or number"},
    {failure::fileNotFound, "File not found"},
    {failure::badFileMode, "Bad file mode"},
    {failure::fileAlreadyOpen, "File already open"},
    {failure::deviceIoError, "Device I/O error"},
    {failure::diskFull, "Disk full"},
    {failure::inputPastEnd, "Input past end of file"},
    {failure::badRecordNumber, "Bad record number"},
    {failure::badFileName, "Bad file name"},
    {failure::tooManyFiles, "Too many files"},
    {failure::deviceUnavailable, "Device unavailable"},
    {failure::permissionDenied, "Permission denied"},
    {failure::diskNotReady, "Disk not ready"},
    {failure::diskMediaError, "Disk-media error"},
    {failure::pathFileAccessError, "Path/File access error"},
    {failure::pathNotFound, "Path not found"},
}};

}  // namespace

std::string_view failureMessage(std::uint16_t code) {
  for (const auto& [number, message] : kMessages) {
    if (number == code) return message;
  }
  return "Unprintable error";
}

std::string_view FailureCode::message() const { return failureMessage(code_); }

}  // namespace morvidan
