#include "textfile/failure_code.h"

#include <array>
#include <utility>

namespace morvidan {

namespace {

constexpr std::array<std::pair<std::uint16_t, std::string_view>, 24> kMessages{{
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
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
