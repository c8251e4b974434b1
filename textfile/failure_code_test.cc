/*
 * Checks both routes to a message, the free function and the FailureCode member, against literal
 * numbers, so a changed constant or reworded row fails the test.
 */
#include "textfile/failure_code.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

namespace morvidan {
namespace {

TEST(FailureCodeTest, EachCodeHasItsMessageAndAnyOtherIsUnprintable) {
  // The last four rows have no message. 62 + 256 is 318, whose low byte is 62, so a lookup that
  // cut codes to eight bits would return the text for 62.
  const std::vector<std::pair<int, std::string_view>> cases{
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
      {0, "Unprintable error"},
      {1, "Unprintable error"},
      {62 + 256, "Unprintable error"},
      {65535, "Unprintable error"},
  };
  for (const auto& [code, message] : cases) {
    // A failed EXPECT_EQ doesn't stop the loop, so the trace tells which code it belongs to.
    SCOPED_TRACE(code);
    EXPECT_EQ(failureMessage(static_cast<std::uint16_t>(code)), message);
    // The location must not affect the text.
    EXPECT_EQ(FailureCode(static_cast<std::uint16_t>(code), "here").message(), message);
  }
}

}  // namespace
}  // namespace morvidan
