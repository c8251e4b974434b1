/*
 * Checks the bulletin from two sides: its raw CR LF lines, and the rows of glyphs the board would
 * show. Each test but the last fills a Summary by hand. The text made from it goes through
 * preview::Renderer into a ScreenCollector, where rowsAfter finds a section by its title and
 * barColumns or plain indexing looks at the graph. expectLayout does both sides at once and
 * compares their screen counts. The last test starts from stored journals instead and compares
 * whole files.
 */
#include "stats/bulletin_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "preview/renderer.h"
#include "stats/stats_program.h"

namespace morvidan::stats {
namespace {

constexpr char32_t kFull = U'\u2588';
constexpr char32_t kLowerHalf = U'\u2584';

// The screens as the board shows them: each a list of rows of glyphs.
class ScreenCollector : public preview::ScreenSink {
 public:
  // Keeps only the cells in use, so rows differ in length; code that looks at a column must
  // compare it with the row's size first.
  void row(const preview::Row& row) override {
    std::u32string glyphs;
    for (const preview::Cell& cell : row.used()) glyphs.push_back(cell.glyph);
    screens.back().push_back(glyphs);
  }
  // The pause takes a row of its own here, so that a screen's row count includes it, as
  // kScreenLines does.
  void pause(const preview::Row&) override {
    ++pauses;
    screens.back().push_back(U"[pause]");
  }
  // A clear before anything was shown opens no new screen; otherwise a bulletin that begins with
  // @CLS@ would count one empty screen too many.
  void clearScreen() override {
    if (!screens.back().empty()) screens.emplace_back();
  }
  void end() override {}
  // Starts with one empty screen, as row and pause write to back() before any clear may have come.
  std::vector<std::vector<std::u32string>> screens{1};
  int pauses = 0;
};

ScreenCollector shown(const std::string& bulletin) {
  ScreenCollector collector;
  preview::Renderer renderer(collector, {});
  renderer.feed(bulletin);
  renderer.finish();
  return collector;
}

// The bulletin's lines without their CR LF; a failure when a line end is not CR LF.
std::vector<std::string> crLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // For "AB\r\n" lf is 3, the line is the two bytes from 0, and start moves on to 4, the text's
  // size. The test lf > start comes first so that lf - 1 cannot run below zero.
  for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    EXPECT_TRUE(lf > start && text[lf - 1] == '\r') << "line " << lines.size() + 1;
    lines.push_back(text.substr(start, lf - start - 1));
    EXPECT_EQ(lines.back().find('\r'), std::string::npos) << lines.back();
  }
  EXPECT_EQ(start, text.size()) << "the last line has no line end";
  return lines;
}

// Takes upper-case hex digits only: a code written as @0c@ keeps its "@" signs after the
// replacement and so fails the check for stray ones.
const std::regex kCode("@[0-9A-F]{2}@|@CLS@|@PAUSE@");

// The checks every bulletin passes: CR LF lines of at most 79 columns (the 80th would move
// the board's cursor on a row by itself), every "@" part of a whole code, each line that
// shows something setting its colour first, screens of at most 23 lines each ended by
// @PAUSE@ and begun by @CLS@, and the board showing just as many rows.
void expectLayout(const std::string& text, const std::string& label) {
  SCOPED_TRACE(label);
  std::vector<std::string> lines = crLfLines(text);
  // Must stop the function here, as back() on an empty list is undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "@PAUSE@");
  // Lines so far on the current screen, the pause included; 0 means that the next line has to open
  // a screen.
  std::size_t screenLines = 0;
  std::size_t screens = 0;
  for (const std::string& line : lines) {
    std::string plain = std::regex_replace(line, kCode, "");
    EXPECT_LE(plain.size(), 79u) << line;
    EXPECT_EQ(plain.find('@'), std::string::npos) << line;
    if (screenLines == 0) {
      EXPECT_TRUE(line.starts_with("@CLS@")) << line;
      ++screens;
    }
    // The clear may stand before the colour, so its five bytes are taken off before the line is
    // checked for a colour at its start.
    std::string rest = line.starts_with("@CLS@") ? line.substr(5) : line;
    if (!plain.empty()) {
      EXPECT_TRUE(std::regex_search(rest, std::regex("^@[0-9A-F]{2}@"))) << line;
    }
    ++screenLines;
    EXPECT_LE(screenLines, kScreenLines) << line;
    if (line == "@PAUSE@") screenLines = 0;
  }
  // The same text once more through the renderer: were a line to wrap or a clear to go missing,
  // the rows or screens counted here would differ from the raw lines.
  ScreenCollector board = shown(text);
  EXPECT_EQ(board.screens.size(), screens);
  EXPECT_EQ(board.pauses, static_cast<int>(screens));
  for (const auto& screen : board.screens) EXPECT_LE(screen.size(), kScreenLines);
}

// The rows under the title that begins with `title`, on whichever screen it stands.
std::vector<std::u32string> rowsAfter(const ScreenCollector& board, std::u32string_view title,
                                      std::size_t count) {
  for (const auto& screen : board.screens) {
    for (std::size_t row = 0; row < screen.size(); ++row) {
      if (screen[row].find(title) == std::u32string::npos) continue;
      // The 2 skips the title and the row beneath it: with the title in row 3 and a count of 2,
      // rows 5 and 6 come back. The screen must hold that many rows below the title, since the
      // range is taken unchecked.
      std::vector<std::u32string> rows(screen.begin() + static_cast<long>(row) + 2,
                                       screen.begin() + static_cast<long>(row + 2 + count));
      return rows;
    }
  }
  ADD_FAILURE() << "no title";
  return {};
}

// The columns of `rows` that hold a bar's glyph.
std::vector<std::size_t> barColumns(const std::vector<std::u32string>& rows) {
  // Columns come out in rising order and once each, as the inner loop stops at the first row with
  // a bar there. A lower half block counts too, so a bar of half a row is found.
  std::vector<std::size_t> columns;
  for (std::size_t column = 0; column < 80; ++column) {
    for (const std::u32string& row : rows) {
      if (column < row.size() && (row[column] == kFull || row[column] == kLowerHalf)) {
        columns.push_back(column);
        break;
      }
    }
  }
  return columns;
}

// Every call made here has a date and lasts 20 minutes; a test that needs a call without a date
// must reset it afterwards.
Call call(const std::string& date, int hour, std::string name, std::string node = "1") {
  Call made;
  made.date = date;
  made.hour = hour;
  made.name = std::move(name);
  made.node = std::move(node);
  made.minutes = 20;
  return made;
}

struct LayoutCase {
  std::string label;
  std::function<void(Summary&)> calls;
  bool dated = true;
};

TEST(BulletinViewTest, EveryLayoutKeepsTheBoardsForm) {
  const LayoutCase cases[] = {
      {"no calls", [](Summary&) {}},
      {"one call", [](Summary& s) { s.add(call("2027-01-02", 14, "JOHN DOE")); }},
      {"a month on 4 nodes",
       [](Summary& s) {
         // Spreads the calls over 31 days, one more than the period's 30, over all 24 hours (7 and
         // 24 share no factor), 37 names and 4 nodes.
         for (int i = 0; i < 3000; ++i) {
           s.add(call(dateOf(*dayNumber("2027-01-02") - i % 31), (i * 7) % 24,
                      "CALLER " + std::to_string(i % 37), std::to_string(1 + i % 4)));
         }
       }},
      {"names of 30 characters",
       [](Summary& s) {
         // 29 letters and one that differs make twelve separate callers with names of exactly 30
         // characters.
         for (int i = 0; i < 12; ++i)
           s.add(call("2027-01-01", 3, std::string(29, 'W') + char('A' + i)));
       }},
      {"a day with 500 calls",
       [](Summary& s) {
         for (int i = 0; i < 500; ++i) s.add(call("2027-01-02", i % 24, "ONE"));
       }},
      {"a million calls on 40 nodes",
       [](Summary& s) {
         // One Call is reused with only its node changed. The total reaches seven digits and each
         // of the 40 long labels gets 25000 calls, which strains the width of the columns.
         Call many = call("2027-01-02", 5, "BUSY", "");
         for (int i = 0; i < 1000000; ++i) {
           many.node = std::to_string(i % 40) + "-A-LONG-NODE-LABEL";
           s.add(many);
         }
       }},
      {"history files, no dates",
       [](Summary& s) {
         Call undated = call("", 22, "NIGHT OWL");
         // An empty string would still be a date that is present; only reset makes the call one
         // without a date.
         undated.date.reset();
         s.add(undated);
       },
       false},
  };
  for (const LayoutCase& layout : cases) {
    Summary summary(Period{layout.dated, layout.dated ? "2027-01-02" : "", 30});
    layout.calls(summary);
    expectLayout(bulletinText(summary), layout.label);
  }
}

TEST(BulletinViewTest, OneCallsBarStandsAtItsHourFullHeight) {
  Summary summary(Period{true, "2027-01-02", 30});
  summary.add(call("2027-01-02", 14, "JOHN DOE"));
  ScreenCollector board = shown(bulletinText(summary));
  // The count label and the axis take columns 0 to 6, so hour 14 begins at 7 + 42 = 49 and fills
  // columns 49 and 50.
  std::vector<std::u32string> rows = rowsAfter(board, U"CALLS BY HOUR", 12);
  // Two columns a bar behind the axis, three columns an hour.
  EXPECT_EQ(barColumns(rows), (std::vector<std::size_t>{7 + 3 * 14, 8 + 3 * 14}));
  // The only call is also the busiest hour, so its bar fills all ten rows; row 10 is the axis and
  // row 11 holds the hours.
  for (std::size_t row = 0; row < 10; ++row) EXPECT_EQ(rows[row][7 + 3 * 14], kFull) << row;
  EXPECT_EQ(rows[0].substr(0, 7), U"     1\u2502");
  EXPECT_EQ(rows[10].substr(0, 8), U"     0\u2514\u2500");
  EXPECT_EQ(rows[11].substr(7 + 3 * 14, 2), U"14");
}

TEST(BulletinViewTest, BarsScaleToTheBusiestInHalfRows) {
  Summary summary(Period{true, "2027-01-02", 30});
  // 20 calls at 01:00, 10 at 02:00, 1 at 03:00: full, half and the least of the ten rows.
  for (int i = 0; i < 20; ++i) summary.add(call("2027-01-02", 1, "A"));
  for (int i = 0; i < 10; ++i) summary.add(call("2027-01-02", 2, "A"));
  summary.add(call("2027-01-02", 3, "A"));
  std::vector<std::u32string> rows = rowsAfter(shown(bulletinText(summary)), U"CALLS BY HOUR", 10);
  // Adds up the bar's first column, a lower half block as 0.5. With 20 calls as ten rows, a half
  // row stands for one call: 10 calls give 5 and 1 call gives 0.5.
  auto height = [&](int hour) {
    double cells = 0;
    for (const std::u32string& row : rows) {
      char32_t glyph = row.size() > std::size_t(7 + 3 * hour) ? row[7 + 3 * hour] : U' ';
      cells += glyph == kFull ? 1 : glyph == kLowerHalf ? 0.5 : 0;
    }
    return cells;
  };
  EXPECT_EQ(height(1), 10);
  EXPECT_EQ(height(2), 5);
  EXPECT_EQ(height(3), 0.5);
  EXPECT_EQ(height(4), 0);
}

TEST(BulletinViewTest, ADayOf500CallsIsTheLastBarOfTheDays) {
  Summary summary(Period{true, "2027-01-02", 30});
  for (int i = 0; i < 500; ++i) summary.add(call("2027-01-02", 12, "ONE"));
  summary.add(call("2026-12-06", 12, "ONE"));
  std::vector<std::u32string> rows = rowsAfter(shown(bulletinText(summary)), U"CALLS PER DAY", 10);
  // 2026-12-06 lies 27 days before 2027-01-02. At two columns a day its bar stands in column 7 and
  // the last day's in 7 + 54 = 61, each one glyph wide.
  EXPECT_EQ(barColumns(rows), (std::vector<std::size_t>{7, 7 + 2 * 27}));
  EXPECT_EQ(rows[0].substr(0, 7), U"   500\u2502");
  // Row 7 is the foot of the bars in this graph; the dates stand in row 9, the first of them
  // starting under the first bar.
  EXPECT_EQ(rows[7][7 + 2 * 27], kFull);
  EXPECT_EQ(rows[9].substr(7, 5), U"12-06");
}

TEST(BulletinViewTest, NodesAndTopCallersAsCounted) {
  Summary summary(Period{true, "2027-01-02", 30});
  for (int i = 0; i < 4; ++i) summary.add(call("2027-01-02", 12, std::string(30, 'N'), "2"));
  summary.add(call("2027-01-02", 12, "SYSOP", "10"));
  ScreenCollector board = shown(bulletinText(summary));
  std::vector<std::u32string> nodes = rowsAfter(board, U"CALLS PER NODE", 2);
  // The busiest node gets 50 glyphs. One call against four is 12.5 of them, hence 12 full blocks
  // and a left half block. Node 2 stands before node 10, which plain text order would turn round.
  EXPECT_EQ(nodes[0], U"  Node 2                4 " + std::u32string(50, kFull));
  EXPECT_EQ(nodes[1], U"  Node 10               1 " + std::u32string(12, kFull) + U"\u258c");
  std::vector<std::u32string> top = rowsAfter(board, U"TOP CALLERS", 2);
  // Names are filled up to 30 columns, so the counts line up whether the name has 30 characters or
  // five.
  EXPECT_EQ(top[0], U"   1. " + std::u32string(30, U'N') + U"       4");
  EXPECT_EQ(top[1], U"   2. SYSOP" + std::u32string(25, U' ') + U"       1");
}

std::string fileText(const std::string& path) {
  // Binary mode keeps the CR LF bytes as they are on every platform, which a comparison byte for
  // byte needs.
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Two small journals and the bulletins they make, byte for byte: a quiet board with a new
// user, an upload and a hostile name, and a board of three nodes over a month.
TEST(BulletinViewTest, SmallJournalsMakeTheirBulletinsByteForByte) {
  for (const char* name : {"quiet", "three_nodes"}) {
    SCOPED_TRACE(name);
    StatsOptions options;
    options.journal = std::string(MORVIDAN_SOURCE_DIR) + "/stats/testdata/" + name + ".jsonl";
    // A fixed last day keeps the result from changing with the clock.
    options.today = "2027-01-02";
    std::string expected =
        fileText(std::string(MORVIDAN_SOURCE_DIR) + "/stats/testdata/" + name + ".bbs");
    std::string made = bulletinText(summarise(options));
    EXPECT_EQ(made, expected);
    expectLayout(made, name);
  }
}

}  // namespace
}  // namespace morvidan::stats
