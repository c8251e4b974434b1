/*
 * Checks the reading of a node's configuration, log and history lines against a FakeHost, whose
 * files are plain strings set by each test. The log cases are glued together from a few CRLF
 * blocks, so the size of a prefix of blocks is the byte offset where a call is expected to end.
 * One parameterized test turns a LookCase into a log, a position file and a complete expected
 * LogLook, and compares the two as wholes. The shorter tests after it cover the configuration's
 * failure codes, the lines appended behind a mark, and the name column of a history line.
 */
#include "watch/node_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/fake_host.h"
#include "textfile/failure_code.h"

namespace morvidan::watch {
namespace {

// The last line gets its CR and LF too, so every block is made of whole lines and blocks can be
// joined with + without running into each other. The single line "-----" gives 7 bytes.
std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Four lines of 7, 29, 40 and 23 bytes, 99 in all. The positions and ends expected below are taken
// from size(), so a change of this text moves them along.
const std::string kCall =
    crlfLines({"-----", "14:02 JOHN DOE [1] 2400 bps", "14:05 JOHN DOE read message 12 in MAIN",
               "14:31 Time Logged: 29"});
// The separator and the board's ready line together, 37 bytes. The cases that need a ready line
// without its separator write that line out themselves.
const std::string kReady = crlfLines({"-----", "14:35 NODE 1 READY FOR CALLS"});

// A look uses just the log name and the position name of these five, so they must stay the names
// under which the test sets its two files.
RunConfig nodeOne() { return {"NODE1.LOG", "BULLETIN.BBS", "HISTORY1.TXT", "NODE1.POS", "1"}; }

// What a look finds, but for the log's presence, length and the saved position, which each
// case gives by its files.
struct Found {
  // False for an illegal log-in, which has an end line but no caller's line.
  bool callerLine = false;
  // True for a log-off line or an illegal log-in. A dropped call leaves it false even when its end
  // is known.
  bool endLine = false;
  // Counted from the start of the log, not from where the look began to read; 0 when no end was
  // found. A caller's block and a ready block behind kCall, with no log-off line, end at 99 + 35 +
  // 37 = 171.
  std::size_t callEnd = 0;
  // Set once something behind the call shows that it is finished. A log-off line standing last
  // gives an end but leaves this false.
  bool over = false;
  // Expected true where the look finds no end and the last line is a whole caller's line or ready
  // line. A separator, a line in part, or a CR still without its LF makes it false.
  bool lastLineSafe = false;
};

// The fields are filled by position in the cases below, so their order here must match the order
// there.
struct LookCase {
  // Appears in failure messages, through PrintTo and the text streamed into the comparison. The
  // test's registered name is made from the index instead.
  std::string name;
  std::optional<std::string> log;       // nothing: no log
  std::optional<std::string> position;  // nothing: no position file
  // Counted from 1, as the position file holds it. Without a position file the look takes 1.
  float saved;                          // the saved position the look takes
  // Counted from 0, so it is one less than the position sought: a saved 99 gives 98. It falls back
  // to 0 when the log is shorter than the position.
  std::size_t readFrom;                 // where the next run starts reading
  Found found;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LookCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const LookCase& c, std::ostream* out) { *out << c.name; }

class LookTest : public ::testing::TestWithParam<LookCase> {};

// Each field of the expected look is set here from the case, and the comparison covers the whole
// LogLook, so one wrong field fails the case.
TEST_P(LookTest, SeesWhatTheNextRunReadsAndWhereTheCallEnds) {
  const LookCase& c = GetParam();
  FakeHost host;
  if (c.log) host.setFile("NODE1.LOG", *c.log);
  if (c.position) host.setFile("NODE1.POS", *c.position);
  LogLook expected;
  // With no log the look returns before it asks for a length, so length and readFrom are expected
  // as 0. The saved position is still expected, as it is read before the log is opened.
  expected.present = c.log.has_value();
  expected.length = c.log ? c.log->size() : 0;
  expected.savedPosition = c.saved;
  expected.readFrom = c.readFrom;
  expected.callerLine = c.found.callerLine;
  expected.endLine = c.found.endLine;
  expected.callEnd = c.found.callEnd;
  expected.over = c.found.over;
  expected.lastLineSafe = c.found.lastLineSafe;
  EXPECT_EQ(lookAtLog(host, nodeOne()), expected) << c.name;
  // The look opens both the position file and the log; either one left open on some way out would
  // show here.
  EXPECT_EQ(host.openHandles(), 0u);
}

// Writes the number between two blanks and ends the line with CRLF, so that position(99) is " 99 "
// and a line end. The look has to read the number in spite of the blanks.
std::string position(std::size_t length) { return " " + std::to_string(length) + " \r\n"; }

// Has no log-off line, so that a case can leave the call open or add one of several ends to it. It
// is 35 bytes, shorter than kCall, which the case of a log started anew relies on.
const std::string kCallerOnly = crlfLines({"-----", "15:00 ANN LEE [3] 9600 bps"});
// This one entry is both start and end: the look expects an end line behind it and no caller's
// line.
const std::string kIllegal = crlfLines({"-----", "15:00 ILLEGAL LOGIN ATTEMPT BY ANN"});
// Without a separator before it, so that it can follow a caller's line directly, as part of the
// same call.
const std::string kLogOff = crlfLines({"15:20 Time Logged: 20"});
// Belongs to the board and to no caller. Behind a log-off line it moves the end of the call past
// itself without making the call over.
const std::string kEvent = crlfLines({"-----", "15:21 EVENT NIGHTLY RAN"});
// Two calls after the example's call, the second under way: where the first ends.
const std::string kTwo = kCall + kReady + kCallerOnly + kLogOff + kReady + kCallerOnly;
// Computed from kCall when the program starts. Constants of one file are set up in the order they
// are declared, so this and the next one must stay below kCall.
const float kAfterCall = float(kCall.size());
// Byte 98 is the LF that closes kCall, as position 99 is that byte counted from 1. The scan thus
// begins in the middle of a CRLF: the first line it hands on is "\n-----", with the LF in front,
// and with nothing new in the log it is the LF alone.
const std::size_t kFromCall = kCall.size() - 1;

// Most cases put kCall in front and save its size, so that the old call must not be seen again.
// Where a 0x1A byte is added, the expected end counts it as well: 99 + 1 + 35 + 23 = 158.
INSTANTIATE_TEST_SUITE_P(
    Cases, LookTest,
    ::testing::Values(
        LookCase{"a whole call from the start, its log-off line last",
                 kCall,
                 position(1),
                 1,
                 0,
                 {true, true, kCall.size(), false, false}},
        LookCase{"the call is behind the position: nothing new",
                 kCall,
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {}},
        LookCase{"an old call before the position, a new caller behind it",
                 kCall + kCallerOnly,
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {true, false, 0, false, true}},
        LookCase{"the call ends at the log-off line after its caller's line",
                 kCall + kReady + kCallerOnly + kLogOff,
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {true, true, (kCall + kReady + kCallerOnly + kLogOff).size(), false, false}},
        LookCase{"the log-off line's CR without its LF: not yet whole",
                 kCall + kCallerOnly + "15:20 Time Logged: 20\r",
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {true, false, 0, false, false}},
        LookCase{"a log-off line written only in part is no end",
                 kCall + kCallerOnly + "15:20 Time Lo",
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {true, false, 0, false, false}},
        LookCase{"a separator after the log-off line: the call ends at the line, not yet over",
                 kCall + kCallerOnly + kLogOff + "-----\r\n",
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {true, true, (kCall + kCallerOnly + kLogOff).size(), false, false}},
        LookCase{"the separator and the ready line: over, ending behind them",
                 kCall + kCallerOnly + kLogOff + kReady,
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {true, true, (kCall + kCallerOnly + kLogOff + kReady).size(), true, false}},
        LookCase{"the ready line written in part is not yet over",
                 kCall + kCallerOnly + kLogOff + "-----\r\n14:35 NODE 1 READY",
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {true, true, (kCall + kCallerOnly + kLogOff).size(), false, false}},
        LookCase{
            "the next call under way: the first ends behind its ready line",
            kTwo,
            position(kCall.size()),
            kAfterCall,
            kFromCall,
            {true, true, (kCall + kReady + kCallerOnly + kLogOff + kReady).size(), true, false}},
        LookCase{"the next call right behind the log-off line ends the first at the line",
                 kCall + kCallerOnly + kLogOff + kCallerOnly,
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {true, true, (kCall + kCallerOnly + kLogOff).size(), true, false}},
        LookCase{"a ready line right behind the log-off line: over, ending at the line",
                 kCall + kCallerOnly + kLogOff + crlfLines({"14:35 NODE 1 READY FOR CALLS"}) +
                     kCallerOnly,
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {true, true, (kCall + kCallerOnly + kLogOff).size(), true, false}},
        LookCase{"a board event after the call is passed over, the call not yet over",
                 kCall + kCallerOnly + kLogOff + kEvent,
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {true, true, (kCall + kCallerOnly + kLogOff + kEvent).size(), false, false}},
        LookCase{"a line after the log-off line that the board writes in calls: it has gone on",
                 kCall + kCallerOnly + kLogOff + crlfLines({"-----", "15:22 ANN LEE UPLOAD X"}),
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {true, true, (kCall + kCallerOnly + kLogOff).size(), true, false}},
        LookCase{
            "a line with an upload note ends the passing over after the log-off line",
            kCall + kCallerOnly + kLogOff + crlfLines({"15:22 ANN LEE UPLOAD X", "15:23 EVENT X"}),
            position(kCall.size()),
            kAfterCall,
            kFromCall,
            {true, true, (kCall + kCallerOnly + kLogOff).size(), true, false}},
        LookCase{
            "a dropped call, then the next call's separator and caller's line",
            kCall + kCallerOnly + crlfLines({"15:01 ANN LEE read mail"}) + kCallerOnly,
            position(kCall.size()),
            kAfterCall,
            kFromCall,
            {true, false, (kCall + kCallerOnly + crlfLines({"15:01 ANN LEE read mail"})).size(),
             true, false}},
        LookCase{"an entry without a name ends at the ready line after it",
                 kCall + crlfLines({"-----", "15:01 NO NAME HERE"}) + kReady,
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {true, false, (kCall + crlfLines({"-----", "15:01 NO NAME HERE"}) + kReady).size(),
                  true, false}},
        LookCase{"a dropped call ends behind the board's ready line",
                 kCall + kCallerOnly + kReady,
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {true, false, (kCall + kCallerOnly + kReady).size(), true, false}},
        LookCase{"a 0x1A mark before the call does not hide where the call ends",
                 kCall + "\x1a" + kCallerOnly + kLogOff,
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {true, true, (kCall + kCallerOnly + kLogOff).size() + 1, false, false}},
        LookCase{"a 0x1A mark right behind the log-off line ends the call, nothing after it",
                 kCall + kCallerOnly + kLogOff + "\x1a" + kReady,
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {true, true, (kCall + kCallerOnly + kLogOff).size() + 1, true, false}},
        LookCase{"an illegal log-in",
                 kCall + kIllegal,
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {false, true, (kCall + kIllegal).size(), false, false}},
        LookCase{"only the board's ready line behind the position",
                 kCall + kReady,
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {false, false, 0, false, true}},
        LookCase{"a separator last is no safe end",
                 kCall + kCallerOnly + "-----\r\n",
                 position(kCall.size()),
                 kAfterCall,
                 kFromCall,
                 {true, false, 0, false, false}},
        LookCase{"a log started anew, shorter than the position, is read from its start",
                 kCallerOnly,
                 position(kCall.size()),
                 kAfterCall,
                 0,
                 {true, false, 0, false, true}},
        LookCase{"no caller log", std::nullopt, position(1), 1, 0, {}},
        LookCase{"no position file: read from the start",
                 kCall,
                 std::nullopt,
                 1,
                 0,
                 {true, true, kCall.size(), false, false}},
        LookCase{"a position of 0: read from the start",
                 kCall,
                 position(0),
                 0,
                 0,
                 {true, true, kCall.size(), false, false}}),
    [](const ::testing::TestParamInfo<LookCase>& info) {
      // The names of the cases hold blanks and punctuation, which GoogleTest does not allow in a
      // test's name. A case inserted in the middle therefore renumbers those after it.
      return "Case" + std::to_string(info.index);
    });

// The file is set under an upper-case name and asked for in lower case: it must be found, while
// the argument is kept as it was given.
TEST(ReadNodeTest, ReadsTheFiveValuesAsARunDoes) {
  FakeHost host;
  // The quotes around the second value must be dropped and the sixth line must not disturb the
  // five values. The backslash and the lower-case letters of the first stay as they are.
  host.setFile("NODE1.CFG", crlfLines({"LOGS\\node1.log", "\"BULLETIN.BBS\"", "HISTORY1.TXT",
                                       "NODE1.POS", "1", "ignored"}));
  WatchedNode node = readNode(host, "node1.cfg");
  EXPECT_EQ(node.configuration, "node1.cfg");
  EXPECT_EQ(node.config.callerLogPath, "LOGS\\node1.log");
  EXPECT_EQ(node.config.bulletinPath, "BULLETIN.BBS");
  EXPECT_EQ(node.config.nodeLabel, "1");
  EXPECT_EQ(node.errorLogPath, "1.err");
}

// NODE9.CFG does not exist and gives 53. NODE2.CFG holds two of the five values and gives 62.
TEST(ReadNodeTest, FailsWithTheRunsCodes) {
  FakeHost host;
  host.setFile("NODE2.CFG", crlfLines({"NODE2.LOG", "BULLETIN.BBS"}));
  // Returns 0 when nothing is thrown, which matches neither expected code, so a missing failure
  // fails the test as a wrong one does.
  auto codeOf = [&](const std::string& argument) {
    try {
      readNode(host, argument);
    } catch (const FailureCode& failed) {
      return static_cast<int>(failed.code());
    }
    return 0;
  };
  EXPECT_EQ(codeOf("NODE9.CFG"), 53);
  EXPECT_EQ(codeOf("NODE2.CFG"), 62);
  EXPECT_EQ(host.openHandles(), 0u);
}

TEST(LinesBehindTest, GivesTheLinesARunAppended) {
  FakeHost host;
  host.setFile("1.err", crlfLines({"general error # 62  at 14:31:07  12-22-2026"}));
  // Taken before the file grows, as a watcher would before a run. The first line is 43 characters
  // and its CRLF, so the mark is 45 and the reading starts at position 46, the first byte of the
  // next line.
  const std::uint64_t mark = lengthOf(host, "1.err");
  // setFile replaces the whole content, so the old text is put in front again to act as an append.
  host.setFile("1.err", *host.file("1.err") +
                            crlfLines({"file error # 53  at 09:12:44  12-23-2026", "x", "y"}));
  // Three lines stand behind the mark and two are asked for, so "y", the last one, is left out.
  EXPECT_EQ(linesBehind(host, "1.err", mark, 2),
            (std::vector<std::string>{"file error # 53  at 09:12:44  12-23-2026", "x"}));
  // A mark equal to the length means nothing was added, and no seek is made.
  EXPECT_TRUE(linesBehind(host, "1.err", lengthOf(host, "1.err"), 8).empty());
  // A file that is not there gives no lines and a length of 0 instead of a failure.
  EXPECT_TRUE(linesBehind(host, "2.err", 0, 8).empty());
  EXPECT_EQ(lengthOf(host, "2.err"), 0u);
}

// The first line has the code @0F@: the name runs from behind it to the next @, and its padding is
// cut off.
TEST(CallerOfHistoryLineTest, TakesTheNameColumn) {
  EXPECT_EQ(callerOfHistoryLine("@0E@14:02 @0F@JOHN DOE                      @0E@14:31 @0A@    "
                                "                @0C@ node 1"),
            "JOHN DOE");
  // Without @0F@ the whole line is the answer, less its codes: @0E@ is dropped as four characters,
  // and the time stays.
  EXPECT_EQ(callerOfHistoryLine("@0E@14:02 SOMETHING ELSE"), "14:02 SOMETHING ELSE");
}

}  // namespace
}  // namespace morvidan::watch
