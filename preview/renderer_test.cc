/*
 * Checks what a Renderer hands to its sink for given bulletin bytes. A recording sink turns rows,
 * clears and pauses into strings in one list, so their order is compared along with their content.
 * A table of cases runs each input twice, whole and one byte at a time. Separate tests look at the
 * prompt's own picture, at names that look like codes, at the NUL count and at a very long line.
 */
#include "preview/renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/screen_rows.h"

namespace morvidan::preview {
namespace {

// Records what the renderer hands on: each row as its picture, "<pause>" and "<cls>".
class RecordingSink final : public ScreenSink {
 public:
  // The picture is made during the call, because the renderer reuses the same Row for the next
  // one.
  void row(const Row& row) override { events.push_back(pictureOf(row)); }
  void pause(const Row& prompt) override {
    events.push_back("<pause>");
    prompts.push_back(pictureOf(prompt));
  }
  void clearScreen() override { events.push_back("<cls>"); }
  void end() override { ++ends; }

  std::vector<std::string> events;
  std::vector<std::string> prompts;
  int ends = 0;
};

MacroNames testNames() { return MacroNames{U"Alice Ames", U"Bob Byrd"}; }

std::vector<std::string> rendered(std::string_view input, bool byteByByte = false) {
  RecordingSink sink;
  Renderer renderer(sink, testNames());
  if (byteByByte) {
    // The view covers a single local char, so the renderer must keep a begun code in a buffer of
    // its own between calls.
    for (char c : input) renderer.feed(std::string_view(&c, 1));
  } else {
    renderer.feed(input);
  }
  // Without this a last row that has no line end would not reach the sink, nor would a cut code
  // such as "@0E".
  renderer.finish();
  EXPECT_EQ(sink.ends, 1);
  return sink.events;
}

struct Case {
  const char* name;
  std::string input;
  std::vector<std::string> events;
};

// GoogleTest prints a parameter with this operator, so a failing case appears under its name.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class RendererCases : public ::testing::TestWithParam<Case> {};

TEST_P(RendererCases, RendersWholeAndSplitInput) {
  const Case& c = GetParam();
  EXPECT_EQ(rendered(c.input), c.events) << "fed at once";
  // A code split between two reads must render as the whole one does.
  EXPECT_EQ(rendered(c.input, true), c.events) << "fed byte by byte";
}

// Exactly one full row. The 80th glyph already ends it, so five more glyphs begin a second row,
// and a line end right after it leaves an empty one.
const std::string k80(80, 'x');

// In a picture "[4E]" marks the colours from there on, and "" is a row without cells. In
// "@C@0E@x", "@C" might still become "@CLS@" until the next "@" breaks it; "@C" is then shown and
// that "@" begins "@0E@", which gives "[07]@C[0E]x". In the wrapping name, 75 dashes leave five
// columns, enough for "Alice". The last input is given its length because it ends in a NUL, which
// a plain literal would lose.
INSTANTIATE_TEST_SUITE_P(
    Codes, RendererCases,
    ::testing::Values(
        Case{"plain text starts light grey on black", "Hi\r\n", {"[07]Hi"}},
        Case{"nothing gives no row", "", {}},
        Case{"colour code: background then foreground", "@4E@MORVIDAN@0C@\r\n", {"[4E]MORVIDAN"}},
        Case{"colour changes inside a row", "a@0F@b@1A@c", {"[07]a[0F]b[1A]c"}},
        Case{"lower-case hex digits", "@1f@x", {"[1F]x"}},
        Case{"bright background", "@E4@x", {"[E4]x"}},
        Case{"colour carries over line ends", "@0B@a\r\nb\r\n", {"[0B]a", "[0B]b"}},
        Case{"colour code alone on a line", "@0E@\r\nx", {"", "[0E]x"}},
        Case{"unknown code stands as it is", "@ZZ@x", {"[07]@ZZ@x"}},
        Case{"lone at sign", "a@b", {"[07]a@b"}},
        Case{"at sign at the end", "mail@", {"[07]mail@"}},
        Case{"two at signs before a code", "@@0E@x", {"[07]@[0E]x"}},
        Case{"code cut by the end", "x@PREV", {"[07]x@PREV"}},
        Case{"colour code cut by the end", "@0E", {"[07]@0E"}},
        Case{"colour code cut by a line end", "@0E\r\nx", {"[07]@0E", "[07]x"}},
        Case{"broken macro followed by a code", "@C@0E@x", {"[07]@C[0E]x"}},
        Case{"three hex digits", "@0EE@x", {"[07]@0EE@x"}},
        Case{"macros are upper case only", "@cls@@User@", {"[07]@cls@@User@"}},
        Case{"user and previous caller in the current colour",
             "@0F@@USER@@0B@ met @PREVON@\r\n",
             {"[0F]Alice Ames[0B] met Bob Byrd"}},
        Case{"clear at the start", "@CLS@Hi\r\n", {"<cls>", "[07]Hi"}},
        Case{"clear inside a row ends the row", "ab@CLS@cd", {"[07]ab", "<cls>", "[07]cd"}},
        Case{"colour carries over a clear", "@1E@a@CLS@b", {"[1E]a", "<cls>", "[1E]b"}},
        Case{"pause on a line of its own", "a\r\n@PAUSE@\r\nb\r\n", {"[07]a", "<pause>", "[07]b"}},
        Case{"pause as the last line", "a\r\n\r\n@PAUSE@\r\n", {"[07]a", "", "<pause>"}},
        Case{"pause after text ends its row", "ab@PAUSE@\r\n", {"[07]ab", "<pause>"}},
        Case{"text after a pause goes on in its row",
             "@PAUSE@x\r\ny",
             {"<pause>", "[07]x", "[07]y"}},
        Case{"empty lines stay", "a\r\n\r\nb", {"[07]a", "", "[07]b"}},
        Case{"LF alone ends a line", "a\nb\n", {"[07]a", "[07]b"}},
        Case{"CR goes back to the row's start", "abcd\rXY\r\n", {"[07]XYcd"}},
        Case{"a long line wraps at column 80", k80 + "yyyyy\r\n", {"[07]" + k80, "[07]yyyyy"}},
        Case{"80 columns and a line end give an empty row",
             k80 + "\r\nz",
             {"[07]" + k80, "", "[07]z"}},
        Case{"a name wraps too",
             std::string(75, '-') + "@USER@",
             {"[07]" + std::string(75, '-') + "Alice", "[07] Ames"}},
        Case{"code page 437 glyphs", "\xC4\xC4\xB3\x80\xE1\xFE", {"[07]──│Çß■"}},
        Case{"graphics below 32 are glyphs",
             std::string("\x01\x1A\x1B\t\x7F\x00", 6),
             {"[07]☺→←○⌂ "}}));

TEST(Renderer, PausePromptIsTheBoardsPrompt) {
  RecordingSink sink;
  Renderer renderer(sink, testNames());
  renderer.feed("@4E@x@PAUSE@");
  renderer.finish();
  // The prompt is the board's own, in its own colours, whatever colour the bulletin set.
  std::string expected = "[07]" + promptText();
  ASSERT_EQ(sink.prompts.size(), 1u);
  EXPECT_EQ(sink.prompts[0], expected);
}

TEST(Renderer, NamesAreNotReadForCodes) {
  RecordingSink sink;
  // The first name holds a colour code and a clear. Names go to the row as glyphs and not through
  // take(), so no "<cls>" is recorded and the colour stays 07. The empty second name adds no cell,
  // which leaves the two bars side by side.
  Renderer renderer(sink, MacroNames{U"@0C@ @CLS@", U""});
  renderer.feed("@USER@|@PREVON@|");
  renderer.finish();
  EXPECT_EQ(sink.events, std::vector<std::string>{"[07]@0C@ @CLS@||"});
}

TEST(Renderer, CountsNulBytes) {
  RecordingSink sink;
  Renderer renderer(sink, testNames());
  // The length 5 keeps the string from ending at its first NUL. The bytes are a, NUL, b, NUL, NUL,
  // hence a count of 3.
  renderer.feed(std::string("a\0b\0\0", 5));
  renderer.finish();
  EXPECT_EQ(renderer.nulBytes(), 3u);
}

TEST(Renderer, LineOfHundredThousandBytesWrapsIntoFullRows) {
  RecordingSink sink;
  Renderer renderer(sink, testNames());
  std::string line(100000, '\xDB');
  line += "\r\n";
  renderer.feed(line);
  renderer.finish();
  // 100,000 cells fill 1,250 rows exactly; the line end then leaves one empty row.
  ASSERT_EQ(sink.events.size(), 1251u);
  std::string full = "[07]";
  for (int i = 0; i < kScreenColumns; ++i) appendUtf8(full, U'█');
  EXPECT_EQ(sink.events.front(), full);
  // Index 1249 is the last full row: wrapping must not lose or shift a cell even after 1,249 rows
  // before it.
  EXPECT_EQ(sink.events[1249], full);
  EXPECT_EQ(sink.events.back(), "");
}

}  // namespace
}  // namespace morvidan::preview
