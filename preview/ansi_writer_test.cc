/*
 * Compares the exact bytes the terminal writer sends with expected strings, collecting them in a
 * StringOutput whose text also shows flushes. A table of small rows covers colour runs, bold for
 * bright and uncoloured output, and a loop goes through the sixteen colours. The remaining tests
 * cover pauses, with and without a wait for a key, and clearing the screen.
 */
#include "preview/ansi_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/screen_rows.h"

namespace morvidan::preview {
namespace {

struct AnsiCase {
  const char* name;
  AnsiStyle style;
  // Two hex digits in brackets set the colours of the text after them, background first: [4E] is
  // background 4 and foreground 14, written as 93;41.
  std::string row;  // its picture
  std::string bytes;
};

// Lets gtest print a failing case by its name.
std::ostream& operator<<(std::ostream& out, const AnsiCase& c) { return out << c.name; }

class AnsiRows : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiRows, WritesRow) {
  StringOutput out;
  AnsiWriter writer(out, GetParam().style);
  writer.row(rowOf(GetParam().row));
  EXPECT_EQ(out.text, GetParam().bytes);
}

// The fields are colour, brightAsBold and clearScreens, in that order.
constexpr AnsiStyle kColour{true, false, false};
constexpr AnsiStyle kBold{true, true, false};
constexpr AnsiStyle kPlain{false, false, false};

// In "bold for bright" both letters have the codes 37;40, so y needs the 22: without it the bold
// set for x would stay on.
INSTANTIATE_TEST_SUITE_P(
    Terminal, AnsiRows,
    ::testing::Values(
        AnsiCase{"light grey on black", kColour, "[07]Hi", "\x1b[37;40mHi\x1b[0m\n"},
        AnsiCase{"title yellow on red", kColour, "[4E]MORVIDAN", "\x1b[93;41mMORVIDAN\x1b[0m\n"},
        AnsiCase{"one escape a run", kColour, "[0F]Al[0A]ok",
                 "\x1b[97;40mAl\x1b[92;40mok\x1b[0m\n"},
        AnsiCase{"bright background", kColour, "[E4]x", "\x1b[31;103mx\x1b[0m\n"},
        AnsiCase{"bold for bright", kBold, "[0F]x[07]y", "\x1b[1;37;40mx\x1b[22;37;40my\x1b[0m\n"},
        AnsiCase{"bold leaves bright backgrounds dark", kBold, "[E4]x", "\x1b[22;31;43mx\x1b[0m\n"},
        AnsiCase{"no colour", kPlain, "[4E]MOR[07]x", "MORx\n"},
        AnsiCase{"empty row has no escapes", kColour, "", "\n"},
        AnsiCase{"box drawing in UTF-8", kPlain, "──", "\xE2\x94\x80\xE2\x94\x80\n"}));

TEST(AnsiWriter, SixteenColoursAsStandardCodes) {
  // Board colour order: black, blue, green, cyan, red, magenta, brown, grey, then bright.
  const int foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int background[16] = {40,  44,  42,  46,  41,  45,  43,  47,
                              100, 104, 102, 106, 101, 105, 103, 107};
  for (int colour = 0; colour < 16; ++colour) {
    StringOutput out;
    AnsiWriter writer(out, kColour);
    Row row;
    // The background runs opposite to the foreground, so sixteen steps reach each value of both:
    // colour 1 goes with background 14 and gives 34;103.
    row.cells[0] = Cell{U'x', static_cast<Colour>(colour), static_cast<Colour>(15 - colour)};
    row.width = 1;
    writer.row(row);
    std::string expected = "\x1b[" + std::to_string(foreground[colour]) + ";" +
                           std::to_string(background[15 - colour]) + "mx\x1b[0m\n";
    EXPECT_EQ(out.text, expected) << "colour " << colour;
  }
}

TEST(AnsiWriter, PauseWithoutWaitingIsAMarkedLine) {
  StringOutput coloured;
  AnsiWriter(coloured, kColour).pause(promptRow());
  EXPECT_EQ(coloured.text, "\x1b[7m" + promptText() + "\x1b[0m\n");
  StringOutput plain;
  AnsiWriter(plain, kPlain).pause(promptRow());
  EXPECT_EQ(plain.text, promptText() + "\n");
}

TEST(AnsiWriter, PauseWaitsAfterShowingThePromptThenBlanksIt) {
  StringOutput out;
  int waits = 0;
  // The callback adds to the same text as the writer, so the expected string also fixes the order:
  // prompt, flush, then wait.
  AnsiWriter writer(out, kPlain, [&] {
    out.text += "<key>";
    ++waits;
  });
  writer.pause(promptRow());
  writer.row(rowOf("after"));
  EXPECT_EQ(waits, 1);
  // No newline follows the prompt. Spaces of the prompt's width between two carriage returns blank
  // it, and the next row starts in the same line.
  EXPECT_EQ(out.text,
            promptText() + "<flush><key>\r" + std::string(kPausePrompt.size(), ' ') + "\rafter\n");
}

TEST(AnsiWriter, ClearsOnlyWhenAsked) {
  StringOutput cleared;
  AnsiWriter(cleared, AnsiStyle{true, false, true}).clearScreen();
  EXPECT_EQ(cleared.text, "\x1b[2J\x1b[H");
  StringOutput kept;
  AnsiWriter(kept, kColour).clearScreen();
  EXPECT_EQ(kept.text, "");
}

}  // namespace
}  // namespace morvidan::preview
