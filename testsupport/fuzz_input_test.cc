/*
 * Checks where longFuzzFile() puts the halves of a body and what fills the gap, for short bodies
 * and for ones that need no filler.
 */
#include "testsupport/fuzz_input.h"

#include <gtest/gtest.h>

#include <string>

namespace morvidan {
namespace {

TEST(FuzzInputTest, LongFileStartsItsSecondHalfJustBeforeTheBlockEnd) {
  struct Case {
    std::size_t bodySize;
    std::uint8_t choice;
    char filler;
  };
  // Sizes 0 and 1 have an empty first half, and 301 splits into 150 and 151. Choice 7 shows that
  // only the low two bits count: 7 & 3 is 3, the LF.
  for (const Case& c : {Case{0, 0, ' '}, Case{1, 1, 'A'}, Case{10, 2, '\t'}, Case{301, 7, '\n'}}) {
    SCOPED_TRACE(c.bodySize);
    std::string body(c.bodySize, 'b');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    std::string file = longFuzzFile(body, c.choice);
    std::size_t half = c.bodySize / 2;
    std::size_t secondStart = kInputBlockSize - kFuzzBeforeBlockEnd;
    ASSERT_EQ(file.size(), secondStart + (c.bodySize - half));
    EXPECT_EQ(file.substr(0, half), body.substr(0, half));
    EXPECT_EQ(file.substr(half, secondStart - half), std::string(secondStart - half, c.filler));
    EXPECT_EQ(file.substr(secondStart), body.substr(half));
  }
}

// A body whose first half reaches the block end already gets no filler: the file is the body.
TEST(FuzzInputTest, BodyWithAHalfPastTheBlockEndIsTheFileItself) {
  // The first size is the exact limit: its half equals the second half's start, so the run of
  // filler is 0.
  for (std::size_t size : {2 * (kInputBlockSize - kFuzzBeforeBlockEnd), 2 * kInputBlockSize,
                           2 * kInputBlockSize + 3}) {
    SCOPED_TRACE(size);
    std::string body(size, 'x');
    body.back() = 'y';
    EXPECT_EQ(longFuzzFile(body, 0), body);
  }
}

}  // namespace
}  // namespace morvidan
