/*
 * Checks how a channel's bytes become text fields, number fields, whole lines and marked lines,
 * and which failure code a read that cannot succeed gives. A test puts bytes into a fake host,
 * opens a channel on them and reads through the public functions, so block reading and end marks
 * take part as well. The table tests read the expected pieces and then look at what is left,
 * because a terminator taken once too often or too seldom is as wrong as a bad value. The scan for
 * marked lines is compared with line-by-line reading of the same bytes, and so relies on the line
 * tests for what a line is.
 */
#include "textfile/reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testsupport/failure_of.h"
#include "testsupport/fake_host.h"
#include "testsupport/faulty_host.h"
#include "textfile/failure_code.h"

namespace morvidan {
namespace {

// The longest text a field or line may hold.
constexpr std::size_t kLongestText = 32767;

// What follows a read: the next line, or "<end>" when no data is left.
constexpr const char* kEnd = "<end>";

// Reads go from the channels through a host that can be told to fail, down to a fake host that
// holds the files. Channel 1 is the one the helpers use; tests that need another open it
// themselves.
class ReaderTest : public ::testing::Test {
 protected:
  // Opens a file with `content` for input on channel 1.
  void open(const std::string& content) {
    // Table tests call this once per case, so the channel of the case before must be closed before
    // its file is replaced and opened again. On the first call nothing is open yet, and closing
    // has to put up with that.
    channels.closeChannel(1);
    host.setFile("IN.TXT", content);
    channels.openChannel("IN.TXT", 1, OpenMode::input);
  }

  std::string textField() {
    // The start value tells a field that was read as empty from a variable that was never
    // assigned.
    std::string value = "unset";
    readFields(channels, 1, {&value});
    return value;
  }

  float numberField() {
    // An empty number field reads as 0, so the start value must be something else for a missing
    // assignment to show.
    float value = -99;
    readFields(channels, 1, {&value});
    return value;
  }

  // Asks for the end of data first, since a line read there would throw 62 instead of giving a
  // value to compare.
  std::string restOfData() {
    if (channels.atEnd(1)) return kEnd;
    return readLine(channels, 1);
  }

  // The order of these three matters: each is built on the one before it, and members are
  // destroyed in reverse, so the channels go first while both hosts still exist.
  FakeHost host;
  FaultyHost faults{host};
  Channels channels{faults};
};

// --- Text fields ----------------------------------------------------------------------------

TEST_F(ReaderTest, TextFields) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> fields;  // one read statement each
    std::string rest;                 // the next line after them
  };
  // Contents with a NUL are given with their length, since a plain literal would end at the NUL.
  // Literals are split behind \x1a where a hex digit follows, as the escape would swallow it. For
  // "a\n\r\rb" the LF makes the first CR a dropped one, which also ends that state, so the second
  // CR ends the field: "a", then "b".
  const std::vector<Case> cases{
      {"plain", "abc\r\n", {"abc"}, kEnd},
      {"blanks around", "   abc  def   \r\n", {"abc  def"}, kEnd},
      {"quoted keeps blanks", "  \"  abc  \"  \r\nx\r\n", {"  abc  "}, "x"},
      {"two commas give three fields", "a,,b\r\n", {"a", "", "b"}, kEnd},
      {"blank fields between commas", "a, ,  ,b\r\n", {"a", "", "", "b"}, kEnd},
      {"empty lines are empty fields", "\r\n\r\nx\r\n", {"", "", "x"}, kEnd},
      {"blank line is an empty field", "   \r\nx\r\n", {""}, "x"},
      {"leading tab goes, trailing tab stays", "\t abc\t \r\n", {"abc\t"}, kEnd},
      {"tab only", "\t\r\n", {""}, kEnd},
      {"LF is dropped", "a\nb\r\n", {"ab"}, kEnd},
      {"leading LF is dropped", "\n\nab\r\n", {"ab"}, kEnd},
      {"CR after LF is dropped", "a\n\rb\r\n", {"ab"}, kEnd},
      {"CR after LFs is dropped", "a\n\n\rb\r\nc\r\n", {"ab"}, "c"},
      {"only the first CR after LFs", "a\n\r\rb\r\n", {"a", "b"}, kEnd},
      {"LF CR LF at the start", "\n\r\nab\r\nc\r\n", {"ab"}, "c"},
      {"NUL is dropped", std::string("a\0b\0\r\n", 6), {"ab"}, kEnd},
      {"CR alone ends the field", "a\rb\r\n", {"a", "b"}, kEnd},
      {"one LF after the CR is taken", "a\r\n\nb\r\n", {"a", "b"}, kEnd},
      {"quotes inside an unquoted field", "say \"hi\" now\r\n", {"say \"hi\" now"}, kEnd},
      {"quoted takes commas and line ends", "\"a,b\r\nc\"\r\nx\r\n", {"a,b\r\nc"}, "x"},
      {"quoted keeps LF and tab", "\"\ta\nb \"\r\n", {"\ta\nb "}, kEnd},
      {"quoted drops NUL", std::string("\"a\0b\"\r\n", 7), {"ab"}, kEnd},
      {"quoted empty", "\"\",x\r\n", {"", "x"}, kEnd},
      {"blanks and a comma after a quote", "\"ab\"   ,cd\r\n", {"ab", "cd"}, kEnd},
      {"blanks and a line end after a quote", "\"ab\"  \r\ncd\r\n", {"ab", "cd"}, kEnd},
      {"only one comma after a quote", "\"ab\",,cd\r\n", {"ab", "", "cd"}, kEnd},
      {"other byte after a quote starts the next field", "\"ab\"cd,e\r\n", {"ab", "cd", "e"}, kEnd},
      {"quote not first", "a\"b,c\"\r\n", {"a\"b", "c\""}, kEnd},
      {"quote after a leading tab is no quote", "\t\"ab\"\r\n", {"\"ab\""}, kEnd},
      {"unterminated quote ends at the end of data", "\"abc, def", {"abc, def"}, kEnd},
      {"last field without a line end", "a,bc", {"a", "bc"}, kEnd},
      {"end mark ends the data",
       "ab\x1a"
       "cd\r\n",
       {"ab"},
       kEnd},
      {"end mark ends a quoted field",
       "\"ab\x1a"
       "cd\"\r\n",
       {"ab"},
       kEnd},
      {"bytes above 127 and 0x1A-free control bytes",
       "\xC4\xC4\x01\x7F\r\n",
       {"\xC4\xC4\x01\x7F"},
       kEnd},
      {"more fields are left for the next statement", "a,b,c\r\nnext\r\n", {"a", "b"}, "c"},
      {"position is right behind the terminator", "a,  b\r\n", {"a"}, "  b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.content);
    for (const std::string& expected : c.fields) EXPECT_EQ(textField(), expected);
    // The line left over shows the exact place the last field stopped at: for "a,  b" it is "  b",
    // because the blanks behind a comma are skipped only when the next field starts.
    EXPECT_EQ(restOfData(), c.rest);
  }
}

// Blanks alone are no field: they are skipped before the check for data, so "   " fails like an
// empty file. The loop first reads the fields that do exist and stops at a blank, which leaves the
// failing read to the checks below it.
TEST_F(ReaderTest, FieldReadFindingNoDataFails) {
  for (const std::string content : {"", "   ", "\x1a",
                                    "  \x1a"
                                    "abc",
                                    "\"abc\"\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(content));
    open(content);
    while (!channels.atEnd(1) && channels.inputChannel(1).peek() != ' ') textField();
    EXPECT_EQ(failureOf([&] { textField(); }), 62);
    // The failed text read has already taken any blanks, so this one starts right at the end of
    // data and must fail the same way.
    EXPECT_EQ(failureOf([&] { numberField(); }), 62);
  }
}

// A line end separates fields just as a comma does, so one statement runs on over lines. It stops
// behind the terminator of its last field, which leaves "d" for the next read.
TEST_F(ReaderTest, StatementTakesFieldsFromFollowingLines) {
  open("a\r\nb,c\r\nd\r\n");
  std::string x, y, z;
  readFields(channels, 1, {&x, &y, &z});
  EXPECT_EQ(x, "a");
  EXPECT_EQ(y, "b");
  EXPECT_EQ(z, "c");
  EXPECT_EQ(restOfData(), "d");
}

TEST_F(ReaderTest, StatementForFiveFieldsOverFourLinesFailsAfterFour) {
  open("one\r\ntwo\r\n3\r\nfour\r\n");
  std::string a = "unset", b = "unset", d = "unset", e = "unset";
  float c = -1;
  // Each variable is assigned before the next field is looked for. The fifth finds no data and
  // throws, while the four before it keep their values and the fifth stays untouched.
  EXPECT_EQ(failureOf([&] { readFields(channels, 1, {&a, &b, &c, &d, &e}); }), 62);
  EXPECT_EQ(a, "one");
  EXPECT_EQ(b, "two");
  EXPECT_EQ(c, 3.0f);
  EXPECT_EQ(d, "four");
  EXPECT_EQ(e, "unset");
}

TEST_F(ReaderTest, MixedStatementReadsTextAndNumbers) {
  // The blank behind 1234 ends that number, and the separator step then takes the comma too. Were
  // the comma left, the label would come out empty and the fields behind it would shift by one.
  open("C:\\LOG\\CALLERS.LOG, 1234 ,\"node 1\", -2.5\r\n");
  std::string path, label;
  float position = 0, other = 0;
  readFields(channels, 1, {&path, &position, &label, &other});
  EXPECT_EQ(path, "C:\\LOG\\CALLERS.LOG");
  EXPECT_EQ(position, 1234.0f);
  EXPECT_EQ(label, "node 1");
  EXPECT_EQ(other, -2.5f);
  EXPECT_TRUE(channels.atEnd(1));
}

// The limit counts the characters that are kept. Leading blanks are skipped before the field
// starts, and LFs and the enclosing quotes are never added, so these may come on top of 32767
// characters.
TEST_F(ReaderTest, TextLimitIs32767Characters) {
  struct Case {
    const char* name;
    std::string content;
    int expected;
    std::size_t length;
  };
  const std::string limit(kLongestText, 'x');
  const std::vector<Case> cases{
      {"unquoted at the limit", "  " + limit + "\r\n", 0, kLongestText},
      {"unquoted above", limit + "x\r\n", 5, 0},
      {"unquoted with dropped LFs", limit + "\n\n\r\n", 0, kLongestText},
      {"quoted at the limit", "\"" + limit + "\"\r\n", 0, kLongestText},
      {"quoted above", "\"" + limit + "x\"\r\n", 5, 0},
      {"quoted above without its closing quote", "\"" + limit + "x", 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.content);
    std::string value;
    // A code of 0 stands for a read that did not fail.
    EXPECT_EQ(failureOf([&] { readFields(channels, 1, {&value}); }), c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(value.size(), c.length);
      EXPECT_EQ(value.find_first_not_of('x'), std::string::npos);
      EXPECT_TRUE(channels.atEnd(1));
    }
  }
}

// The first field and its comma end two bytes before the block does, so the y field starts in one
// block and ends in the next. The quoted field holds kInputBlockSize + 1 characters. The test
// therefore needs a block size of at least 32767, for that field to be too long, and of at most
// 32770, for the first one to fit.
TEST_F(ReaderTest, FieldsAcrossInputBlocksReadWhole) {
  const std::string first(kInputBlockSize - 3, 'a');
  open(first + "," + std::string(300, 'y') + "\r\n\"q" + std::string(kInputBlockSize, 'q') + "\"");
  EXPECT_EQ(textField(), first);
  EXPECT_EQ(textField(), std::string(300, 'y'));
  EXPECT_EQ(failureOf([&] { textField(); }), 5);
}

// --- Number fields --------------------------------------------------------------------------

TEST_F(ReaderTest, NumberFields) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<float> numbers;  // one read statement each
    std::string rest;
  };
  // Numbers also end at a blank, which text fields do not. In "\"12 34\"" the first field is thus
  // "\"12", which has no digit at its start and gives 0, and the second is "34\"", which gives 34.
  // In "12 ,,34" the blank takes one comma with it, and the second comma ends an empty field that
  // gives 0.
  const std::vector<Case> cases{
      {"blank separates numbers", "12 34\r\n", {12, 34}, kEnd},
      {"text after the digits is ignored", "12abc\r\n", {12}, kEnd},
      {"blank terminator, blanks and one comma", "12   ,34\r\n", {12, 34}, kEnd},
      {"only one comma after a blank terminator", "12 ,,34\r\n", {12, 0, 34}, kEnd},
      {"blank terminator and a line end", "12  \r\nnext\r\n", {12}, "next"},
      {"blank terminator leaves other bytes", "12  x\r\n", {12}, "x"},
      {"comma terminator", "5,6\r\n", {5, 6}, kEnd},
      {"leading blanks", "    7\r\n", {7}, kEnd},
      {"tab inside is ignored", "1\t2\r\n", {12}, kEnd},
      {"LF inside is ignored", "1\n2\r\n", {12}, kEnd},
      {"CR after LF is dropped", "1\n\r2\r\nnext\r\n", {12}, "next"},
      {"CR after LF and NUL is dropped", std::string("1\n\0\r2\r\n", 7), {12}, kEnd},
      {"NUL is dropped",
       std::string("1\0"
                   "2\r\n",
                   5),
       {12},
       kEnd},
      {"signs and points", "-2.5,+.25,1E3\r\n", {-2.5f, 0.25f, 1000}, kEnd},
      {"empty line gives 0", "\r\n5\r\n", {0, 5}, kEnd},
      {"empty between commas gives 0", "1,,3\r\n", {1, 0, 3}, kEnd},
      {"quotes have no special meaning", "\"12 34\"\r\n", {0, 34}, kEnd},
      {"last number without a line end", "42", {42}, kEnd},
      {"end mark ends the number",
       "42\x1a"
       "99",
       {42},
       kEnd},
      {"exponent form of a position", "1.234568E+07\r\n", {12345680.0f}, kEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.content);
    for (float expected : c.numbers) EXPECT_EQ(numberField(), expected);
    EXPECT_EQ(restOfData(), c.rest);
  }
}

// The characters are collected before they are converted, so leading zeros use up the limit
// although they add nothing to the value. The zero after the 32767th fails with 5, not with an
// overflow.
TEST_F(ReaderTest, NumberFieldLimitIs32767Characters) {
  open(std::string(kLongestText, '0') + " 1\r\n");
  EXPECT_EQ(numberField(), 0.0f);
  EXPECT_EQ(numberField(), 1.0f);
  open(std::string(kLongestText + 1, '0') + "\r\n");
  EXPECT_EQ(failureOf([&] { numberField(); }), 5);
}

// --- Whole lines ----------------------------------------------------------------------------

TEST_F(ReaderTest, Lines) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
  };
  // Unlike in a field, LFs stay in a line, and so does one CR right behind them. In "a\r\r\n" the
  // first CR ends "a" with no LF to take, and the second ends an empty line together with its LF.
  // In the NUL case the last NUL lies behind the line end: it is still data, so one more line is
  // read, and it is empty.
  const std::vector<Case> cases{
      {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}},
      {"LF-only file is one line", "a\nb\nc\n", {"a\nb\nc\n"}},
      {"LF first stays", "\nx\r\n", {"\nx"}},
      {"CR after LF stays", "a\n\rb\r\n", {"a\n\rb"}},
      {"only the first CR after LFs stays", "a\n\r\rb\r\n", {"a\n\r", "b"}},
      {"CR followed by another byte ends the line", "one\rtwo", {"one", "two"}},
      {"CR CR LF", "a\r\r\n", {"a", ""}},
      {"one LF after the CR is taken", "a\r\n\nb\r\n", {"a", "\nb"}},
      {"last line without CR LF", "one\r\nlast", {"one", "last"}},
      {"empty lines", "\r\n\r\nx", {"", "", "x"}},
      {"NULs dropped", std::string("a\0b\0\r\n\0", 7), {"ab", ""}},
      {"blanks, tabs, quotes and commas are ordinary", "  a, \"b\"\t \r\n", {"  a, \"b\"\t "}},
      {"bytes above 127", "\xC4\xB3\xDA\r\n", {"\xC4\xB3\xDA"}},
      {"end mark after a line end", "line\r\n\x1a", {"line"}},
      {"end mark inside a line", "li\x1ane\r\nmore\r\n", {"li"}},
      {"empty file", "", {}},
      {"only an end mark", "\x1a", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.content);
    for (const std::string& expected : c.lines) EXPECT_EQ(readLine(channels, 1), expected);
    EXPECT_TRUE(channels.atEnd(1));
    // The end-of-data test and the failing read must agree, as callers loop on the first to avoid
    // the second.
    EXPECT_EQ(failureOf([&] { readLine(channels, 1); }), 62);
  }
}

// Positions count from 1, so in "one\r\n" the CR is at 4 and the LF at 5. An LF is taken as part
// of a line end only behind a CR that the same read has just consumed. Starting on the LF makes it
// the first byte of the next line, while starting on the CR gives an empty line first.
TEST_F(ReaderTest, LineAfterAPositionOnTheLfOfALineEnd) {
  open("one\r\ntwo\r\nthree\r\n");
  channels.seekTo(1, 5);
  EXPECT_EQ(readLine(channels, 1), "\ntwo");
  EXPECT_EQ(readLine(channels, 1), "three");
  channels.seekTo(1, 4);
  EXPECT_EQ(readLine(channels, 1), "");
  EXPECT_EQ(readLine(channels, 1), "two");
}

// The end mark counts as the end of data as soon as it is the next byte, before a read has run
// into it. A failed read changes nothing, so repeating it gives 62 again.
TEST_F(ReaderTest, FileEndingCrLfEndMarkIsAtItsEndBeforeTheFailingRead) {
  open("first\r\nlast\r\n\x1a");
  EXPECT_EQ(readLine(channels, 1), "first");
  EXPECT_FALSE(channels.atEnd(1));
  EXPECT_EQ(readLine(channels, 1), "last");
  EXPECT_TRUE(channels.atEnd(1));
  EXPECT_EQ(failureOf([&] { readLine(channels, 1); }), 62);
  EXPECT_EQ(failureOf([&] { readLine(channels, 1); }), 62);
  EXPECT_TRUE(channels.atEnd(1));
}

TEST_F(ReaderTest, LinesAcrossInputBlocks) {
  struct Case {
    const char* name;
    std::string tail;  // starts at the last byte of the first block
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases{
      {"CR at the block end, LF behind it", "\r\nnext\r\n", {"", "next"}},
      {"LF at the block end, CR behind it", "\n\rnext\r\n", {"\n\rnext"}},
      {"line across the block end", "abc\r\n", {"abc"}},
      {"end mark in the second block",
       "a\r\nb\x1a"
       "c\r\n",
       {"a", "b"}},
  };
  const std::string head = std::string(kInputBlockSize - 1 - 2, 'h') + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(head + "x" + c.tail);
    EXPECT_EQ(readLine(channels, 1), std::string(kInputBlockSize - 3, 'h'));
    // Reads on to the end of data instead of a fixed number of times, so that a line too many or
    // too few shows.
    std::vector<std::string> lines;
    while (!channels.atEnd(1)) lines.push_back(readLine(channels, 1));
    std::vector<std::string> expected = c.lines;
    // The x stands in front of the tail in the file, so it belongs to the first line expected.
    expected.front() = "x" + expected.front();
    EXPECT_EQ(lines, expected);
  }
}

TEST_F(ReaderTest, LineLimitIs32767Characters) {
  // The CR LF is not counted, so the first line just fits. The second has 32768 characters: the
  // failing read takes 32767 of them and leaves one.
  open(std::string(kLongestText, 'x') + "\r\n" + std::string(kLongestText + 1, 'y') + "\r\n");
  EXPECT_EQ(readLine(channels, 1).size(), kLongestText);
  EXPECT_EQ(failureOf([&] { readLine(channels, 1); }), 5);
  // What the failed read took stays read: the next read goes on inside the long line.
  EXPECT_EQ(readLine(channels, 1), "y");
  // Dropped NULs do not count.
  open(std::string(kLongestText, 'x') + std::string(10, '\0') + "\r\n");
  // The line is already full when the NULs arrive. They are passed over without asking for room,
  // so the read goes on to the CR.
  EXPECT_EQ(readLine(channels, 1).size(), kLongestText);
}

// --- Scanning for marked lines ----------------------------------------------------------------

// The lines holding the searched texts, with the mask of those they hold; the failure that
// ended the reading, and the line that a read after it gets.
struct MarkedScan {
  std::vector<std::pair<std::string, unsigned>> marked;
  int code = 0;
  std::string after;

  // Compares the failure code and the line behind it as well as the marked lines, so a scan that
  // finds the right lines but leaves the channel at another place still fails.
  bool operator==(const MarkedScan&) const = default;
};

// GoogleTest finds this by its name and argument type when a comparison fails. The lines go
// through PrintToString because they hold control bytes, which would be unreadable as they are.
void PrintTo(const MarkedScan& scan, std::ostream* out) {
  *out << scan.marked.size() << " marked lines, code " << scan.code << ", then "
       << testing::PrintToString(scan.after);
  for (const auto& [line, found] : scan.marked) {
    *out << "\n  " << found << ": " << testing::PrintToString(line);
  }
}

class MarkedLineScanTest : public ReaderTest {
 protected:
  // Bit i of a mask belongs to text i, so a line with both "ab" and " UPLOAD" has the mask 4 + 1 =
  // 5. Two texts begin with a blank and one also ends with one, which makes the search compare by
  // bytes further inside the text.
  static constexpr std::string_view kTexts[] = {" UPLOAD", " Time Logged: ", "ab"};

  // A plain search of the finished line, so that the expected mask owes nothing to the block
  // search under test.
  static unsigned foundIn(const std::string& line) {
    unsigned found = 0;
    for (std::size_t i = 0; i < std::size(kTexts); ++i) {
      if (line.find(kTexts[i]) != std::string::npos) found |= 1u << i;
    }
    return found;
  }

  // What line-by-line reading to the end of data finds.
  MarkedScan byLines(const std::string& content) {
    open(content);
    MarkedScan scan;
    while (!channels.atEnd(1)) {
      std::string line;
      scan.code = failureOf([&] { line = readLine(channels, 1); });
      // The scan ends at its first failure, so this loop must as well. The rest of the data is
      // then read from the same place in both.
      if (scan.code != 0) break;
      if (unsigned found = foundIn(line)) scan.marked.emplace_back(line, found);
    }
    scan.after = restOfData();
    return scan;
  }

  MarkedScan byScan(const std::string& content) {
    open(content);
    MarkedScan scan;
    scan.code = failureOf([&] {
      scanMarkedLines(channels, 1, kTexts, [&](std::string_view line, unsigned found) {
        // The line may lie in the channel's block and is valid only during the call, so it is
        // copied.
        scan.marked.emplace_back(std::string(line), found);
      });
    });
    scan.after = restOfData();
    return scan;
  }
};

TEST_F(MarkedLineScanTest, FindsWhatReadingLineByLineFinds) {
  const std::string block(kInputBlockSize, 'h');
  const std::string longest(kLongestText, 'x');
  struct Case {
    const char* name;
    std::string content;
  };
  // Much here is about leaving the search inside the block. " UP\0LOAD" holds no text as it lies
  // there, but does once the NUL is dropped. In the last case 32765 characters, an LF and the CR
  // kept behind it fill the line to 32767, so the z is one too many and both readings fail with 5.
  // In "line one too long" the "ab" line must be handed over before that failure.
  const std::vector<Case> cases{
      {"CR LF lines", "14:02 A [1]\r\n14:30 Time Logged: 28\r\nab\r\n x UPLOAD\r\n"},
      {"texts at the line's start and end", " UPLOAD\r\nab\r\n Time Logged: \r\n"},
      {"a text cut by a line end", " UPL\r\nOAD\r\n Time Log\r\nged: \r\n"},
      {"a text cut by a NUL is found", std::string(" UP\0LOAD\r\na\0b\r\n", 15)},
      {"NUL right before the CR", std::string("ab\0\r\nab\r\n", 9)},
      {"LF before the CR keeps the CR", "ab\n\r UPLOAD\r\nab\r\n"},
      {"LF and NUL before the CR", std::string("ab\n\0\r\nab\r\n", 10)},
      {"CR without LF", "ab\r UPLOAD\rab"},
      {"CR CR LF", "ab\r\r\n\r\n"},
      {"last line without a line end", "x\r\n UPLOAD"},
      {"end mark inside a line", "ab\x1a UPLOAD\r\n"},
      {"empty", ""},
      {"only line ends", "\r\n\r\r\n\n\r\n"},
      {"line across the block end", std::string(kInputBlockSize - 3, 'h') + "\r\nab UPLOAD\r\n"},
      {"text across the block end", std::string(kInputBlockSize - 5, 'h') + " Time Logged: 1\r\n"},
      {"CR at the block end, LF behind it", std::string(kInputBlockSize - 1, 'a') + "\r\nab\r\n"},
      {"CR at the block end, no LF", std::string(kInputBlockSize - 1, 'a') + "\rab\r\n"},
      {"LF at the block end, CR behind it", std::string(kInputBlockSize - 1, 'a') + "\n\rab\r\n"},
      {"end mark in the second block", block + "ab\r\n\x1a UPLOAD\r\n"},
      {"longest line", longest + "\r\nab\r\n"},
      {"longest line with a text", " UPLOAD" + longest.substr(7) + "\r\nab\r\n"},
      {"line one too long", "ab\r\n" + longest + "y\r\n UPLOAD\r\n"},
      {"long line across the block end",
       std::string(kInputBlockSize - 10, 'h') + "\r\n" + longest + "yy\r\nab\r\n"},
      {"long line whose NULs do not count", longest + std::string(5, '\0') + "\r\nab\r\n"},
      {"long line with an LF before a CR", longest.substr(2) + "\n\rz\r\nab\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This shows only that both ways agree; what readLine itself should give is fixed by the line
    // tests above.
    EXPECT_EQ(byScan(c.content), byLines(c.content));
  }
}

TEST_F(MarkedLineScanTest, FindsWhatReadingLineByLineFindsInMixedBytes) {
  // Bytes that matter to the line rules and the texts, in runs long enough to cross blocks and
  // reach the line limit now and then.
  const std::vector<std::string> pieces{"a",
                                        "b",
                                        " ",
                                        "ab",
                                        "\r",
                                        "\n",
                                        "\r\n",
                                        "\0",
                                        "\x1a",
                                        " UPLOAD",
                                        " Time Logged: ",
                                        std::string(1000, 'q'),
                                        std::string(9000, 'w')};
  // The fixed seed makes a failing round come back on the next run. Taking remainders instead of
  // using a standard distribution keeps the contents the same with every library, as only the
  // generator's sequence is fixed by the standard.
  std::mt19937 random(20261223);
  for (int round = 0; round < 300; ++round) {
    // Every other round, NULs and LFs are rare, so that most blocks hold only plain lines.
    const bool plain = round % 2 == 1;
    std::string content;
    std::size_t length = random() % (3 * kInputBlockSize);
    while (content.size() < length) {
      const std::string& piece = pieces[random() % pieces.size()];
      // The end mark ends the data: rare, so that most rounds read on.
      if (piece == "\x1a" && random() % (plain ? 64 : 8) != 0) continue;
      // About one in 64 of these picks is kept, so a plain round can still send the scan to the
      // slow reading and back.
      if (plain && (piece == "\0" || piece == "\n") && random() % 64 != 0) continue;
      // The "\0" in the list becomes an empty string, as it is converted from a C string. The
      // comparison matches that empty piece, and a real NUL is added in its place.
      content += piece == "\0" ? std::string(1, '\0') : piece;
    }
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(byScan(content), byLines(content));
  }
}

// --- Channels a read cannot use --------------------------------------------------------------

TEST_F(ReaderTest, ReadingAChannelThatIsNotForInputFails) {
  channels.openChannel("OUT.TXT", 2, OpenMode::output);
  channels.openChannel("APP.TXT", 3, OpenMode::append);
  std::string text;
  float number = 0;
  // Channels 2 and 3 are open but not for input, which gives 62; the others were never opened,
  // which gives 52. The channel is checked before anything is read, so the kind of read makes no
  // difference.
  for (auto [channel, expected] : {std::pair{2, 62}, std::pair{3, 62}, std::pair{4, 52},
                                   std::pair{0, 52}, std::pair{256, 52}}) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(failureOf([&] { readFields(channels, channel, {&text}); }), expected);
    EXPECT_EQ(failureOf([&] { readFields(channels, channel, {&number}); }), expected);
    EXPECT_EQ(failureOf([&] { readLine(channels, channel); }), expected);
  }
}

TEST_F(ReaderTest, FailingSystemReadGives75Or70) {
  for (auto [result, expected] :
       {std::pair{SystemResult::other, 75}, std::pair{SystemResult::accessDenied, 75},
        std::pair{SystemResult::sharingViolation, 70}}) {
    SCOPED_TRACE(expected);
    open("line\r\n");
    faults.clearFaults();
    // Added only once the file is open, so that it is the read that meets the fault.
    faults.addFault({FileOp::read, "", 1, 1, result});
    EXPECT_EQ(failureOf([&] { readLine(channels, 1); }), expected);
    // The failed read must lose nothing: the next one gets the whole line from its first byte.
    EXPECT_EQ(readLine(channels, 1), "line");
  }
}

// The keyboard follows the same rules as a file: lines and fields can be mixed on one channel,
// each read starting where the last one stopped, and using up the input gives 62.
TEST_F(ReaderTest, KeyboardReadsLinesAndFields) {
  host.keyboardInput = "first line\r\n12, two\r\n";
  channels.openChannel("KYBD:", 2, OpenMode::input);
  EXPECT_EQ(readLine(channels, 2), "first line");
  std::string text;
  float number = 0;
  readFields(channels, 2, {&number, &text});
  EXPECT_EQ(number, 12.0f);
  EXPECT_EQ(text, "two");
  EXPECT_EQ(failureOf([&] { readLine(channels, 2); }), 62);
}

}  // namespace
}  // namespace morvidan
