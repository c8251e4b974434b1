/*
 * Checks the three conversions between the board's bytes and UTF-8. The journal pair must be
 * lossless and refuse text that no byte gives, while the screen form drops display codes and so
 * has no way back.
 */
#include "feed/text.h"

#include <gtest/gtest.h>

namespace morvidan::feed {
namespace {

using namespace std::string_view_literals;

TEST(FeedTextTest, JournalTextKeepsEveryByte) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  std::string text = journalText(all);
  // Bytes below 128 take one UTF-8 byte each, so the first 128 of both strings line up.
  EXPECT_EQ(text.substr(0, 128), all.substr(0, 128));
  EXPECT_EQ(journalText("\xc4\xdb\x81"), "\u2500\u2588\u00fc");
  EXPECT_EQ(bytesOfJournalText(text), all);
}

// The last two decode to U+D800, a surrogate, and 0x110000, one past the highest code point.
TEST(FeedTextTest, TextNoByteGivesIsRefused) {
  // The euro sign and a Cyrillic letter have no byte in the code page; the rest is no UTF-8.
  for (std::string_view text : {"\u20ac", "a\u0416", "\xff", "\xc3", "\xe2\x94", "\xc0\x80",
                                "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
    EXPECT_FALSE(bytesOfJournalText(text).has_value()) << text;
  }
}

TEST(FeedTextTest, ShownTextIsWhatTheScreenShows) {
  // The sv suffix keeps the NUL, at which a plain literal's length would stop.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"@0E@14:02 @0F@JOHN DOE  @0C@ node 1", "14:02 JOHN DOE   node 1"},
      {"@USER@@PREVON@@CLS@@PAUSE@A", "A"},
      {"a@b @0G@ @@0A@x @", "a@b @0G@ @x @"},
      {"\x01\x1b[31m\x7f\x00"sv, "\u263a\u2190[31m\u2302 "},
      {"A\rB\nC", "A\u266aB\u25d9C"},
      {"\xb0\xb1\xb2\xdb ART", "\u2591\u2592\u2593\u2588 ART"},
      {"</title><script>", "</title><script>"},
  };
  for (const auto& [bytes, shown] : cases) EXPECT_EQ(shownText(bytes), shown) << bytes;
}

// The collector joins rows without a separator, so wrapping adds nothing.
TEST(FeedTextTest, ShownTextOfAValueLongerThanTheScreenKeepsItAll) {
  std::string wide(200, 'W');
  EXPECT_EQ(shownText(wide), wide);
}

}  // namespace
}  // namespace morvidan::feed
