/*
 * Runs the node file readers against an in-memory host, where a test sets a file's text and then
 * compares what is read back. The look cases are a table of log text, position text and expected
 * result, built from a few shared log fragments so that lengths and positions come from the
 * fragments' own sizes. Other tests cover the configuration, the lines appended during a run and
 * the name in a history line. Several also count open handles, since the readers must release
 * their files on failure too.
 */
#include "watch/node_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/fake_host.h"
#include "textfile/failure_code.h"

namespace morvidan::watch {
namespace {

// Every line gets its CR LF, the last one too, so fragments can be joined with + and still begin
// on a fresh line.
std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A complete call: separator, caller's line, one activity line and the log-off line. A look over
// all of it must find both a caller line and an end line.
const std::string kCall =
    crlfLines({"-----", "14:02 JOHN DOE [1] 2400 bps", "14:05 JOHN DOE read message 12 in MAIN",
               "14:31 Time Logged: 29"});
// Holds none of the marks that lookAtLog searches for, so it must change nothing but the length.
const std::string kReady = crlfLines({"-----", "14:35 NODE 1 READY FOR CALLS"});

// The fields stand in the order of the configuration's lines. Only the log and the position file
// are ever given to the host in the look cases, as a look needs no others.
RunConfig nodeOne() { return {"NODE1.LOG", "BULLETIN.BBS", "HISTORY1.TXT", "NODE1.POS", "1"}; }

// An empty optional leaves the file out of the host altogether, which differs from a file with no
// text in it.
struct LookCase {
  std::string name;
  std::optional<std::string> log;       // nothing: no log
  std::optional<std::string> position;  // nothing: no position file
  LogLook expected;
};

void PrintTo(const LookCase& c, std::ostream* out) { *out << c.name; }

class LookTest : public ::testing::TestWithParam<LookCase> {};

TEST_P(LookTest, SeesWhatTheNextRunReads) {
  const LookCase& c = GetParam();
  FakeHost host;
  if (c.log) host.setFile("NODE1.LOG", *c.log);
  if (c.position) host.setFile("NODE1.POS", *c.position);
  EXPECT_EQ(lookAtLog(host, nodeOne()), c.expected) << c.name;
  // Counted for each row, so the rows without a log or a position file also prove that the failure
  // paths release their handles.
  EXPECT_EQ(host.openHandles(), 0u);
}

// The number has a space on either side, so the rows depend on the reader skipping such padding.
std::string position(std::size_t length) { return " " + std::to_string(length) + " \r\n"; }

const std::string kCallerOnly = crlfLines({"-----", "15:00 ANN LEE [3] 9600 bps"});
const std::string kIllegal = crlfLines({"-----", "15:00 ILLEGAL LOGIN ATTEMPT BY ANN"});

// The expected position is the one saved in the file, not the one sought to: for the log started
// anew it stays at kCall.size() although reading begins at 1. In the last row 13 is the length of
// "15:20 Time Lo", which breaks off before the whole mark is there, so the call still counts as
// under way. The float casts are needed because braces forbid narrowing from size_t.
INSTANTIATE_TEST_SUITE_P(
    Cases, LookTest,
    ::testing::Values(
        LookCase{
            "a whole call from the start", kCall, position(1), {true, kCall.size(), 1, true, true}},
        LookCase{"the call is behind the position: nothing new",
                 kCall,
                 position(kCall.size()),
                 {true, kCall.size(), float(kCall.size()), false, false}},
        LookCase{"an old call before the position, a new caller behind it",
                 kCall + kCallerOnly,
                 position(kCall.size()),
                 {true, (kCall + kCallerOnly).size(), float(kCall.size()), false, true}},
        LookCase{
            "the log-off line of the new call",
            kCall + kReady + kCallerOnly + kCall,
            position(kCall.size()),
            {true, (kCall + kReady + kCallerOnly + kCall).size(), float(kCall.size()), true, true}},
        LookCase{"an illegal log-in",
                 kCall + kIllegal,
                 position(kCall.size()),
                 {true, (kCall + kIllegal).size(), float(kCall.size()), true, false}},
        LookCase{"only the board's ready line behind the position",
                 kCall + kReady,
                 position(kCall.size()),
                 {true, (kCall + kReady).size(), float(kCall.size()), false, false}},
        LookCase{"a log started anew, shorter than the position, is read from its start",
                 kCallerOnly,
                 position(kCall.size()),
                 {true, kCallerOnly.size(), float(kCall.size()), false, true}},
        LookCase{"no caller log", std::nullopt, position(1), {false, 0, 1, false, false}},
        LookCase{"no position file: read from the start",
                 kCall,
                 std::nullopt,
                 {true, kCall.size(), 1, true, true}},
        LookCase{"a position of 0: read from the start",
                 kCall,
                 position(0),
                 {true, kCall.size(), 0, true, true}},
        LookCase{"a log-off line written only in part is no end",
                 kCall + kCallerOnly + "15:20 Time Lo",
                 position(kCall.size()),
                 {true, (kCall + kCallerOnly).size() + 13, float(kCall.size()), false, true}}),
    [](const ::testing::TestParamInfo<LookCase>& info) {
      return "Case" + std::to_string(info.index);
    });

// The quotes around the second value are dropped, the sixth line is never read, and the file is
// found although the argument is in lower case. The argument itself is kept as typed, since a run
// is started with it.
TEST(ReadNodeTest, ReadsTheFiveValuesAsARunDoes) {
  FakeHost host;
  host.setFile("NODE1.CFG", crlfLines({"LOGS\\node1.log", "\"BULLETIN.BBS\"", "HISTORY1.TXT",
                                       "NODE1.POS", "1", "ignored"}));
  WatchedNode node = readNode(host, "node1.cfg");
  EXPECT_EQ(node.configuration, "node1.cfg");
  EXPECT_EQ(node.config.callerLogPath, "LOGS\\node1.log");
  EXPECT_EQ(node.config.bulletinPath, "BULLETIN.BBS");
  EXPECT_EQ(node.config.nodeLabel, "1");
  EXPECT_EQ(node.errorLogPath, "1.err");
}

TEST(ReadNodeTest, FailsWithTheRunsCodes) {
  FakeHost host;
  host.setFile("NODE2.CFG", crlfLines({"NODE2.LOG", "BULLETIN.BBS"}));
  // Gives 0 when nothing is thrown, so a reader that wrongly succeeds shows up as a mismatch and
  // not as a passing test.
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
  // The second file was open when its third value was found missing, so this shows that an
  // exception leaves no handle behind.
  EXPECT_EQ(host.openHandles(), 0u);
}

TEST(LinesBehindTest, GivesTheLinesARunAppended) {
  FakeHost host;
  host.setFile("1.err", crlfLines({"general error # 62  at 14:31:07  12-22-2026"}));
  // The mark is taken before the new lines are added, in the same order as the watcher does around
  // a run.
  const std::uint64_t mark = lengthOf(host, "1.err");
  // setFile replaces the whole text, so the old content is put in front again to imitate an
  // append.
  host.setFile("1.err", *host.file("1.err") +
                            crlfLines({"file error # 53  at 09:12:44  12-23-2026", "x", "y"}));
  // Three lines lie behind the mark, and with a limit of 2 the last one, "y", is left out.
  EXPECT_EQ(linesBehind(host, "1.err", mark, 2),
            (std::vector<std::string>{"file error # 53  at 09:12:44  12-23-2026", "x"}));
  EXPECT_TRUE(linesBehind(host, "1.err", lengthOf(host, "1.err"), 8).empty());
  EXPECT_TRUE(linesBehind(host, "2.err", 0, 8).empty());
  EXPECT_EQ(lengthOf(host, "2.err"), 0u);
}

// The name ends at the next '@' and loses its padding. The second line has no @0F@ code, so all of
// it is returned without its display code.
TEST(CallerOfHistoryLineTest, TakesTheNameColumn) {
  EXPECT_EQ(callerOfHistoryLine("@0E@14:02 @0F@JOHN DOE                      @0E@14:31 @0A@    "
                                "                @0C@ node 1"),
            "JOHN DOE");
  EXPECT_EQ(callerOfHistoryLine("@0E@14:02 SOMETHING ELSE"), "14:02 SOMETHING ELSE");
}

}  // namespace
}  // namespace morvidan::watch
