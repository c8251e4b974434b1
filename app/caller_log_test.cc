/*
 * Checks how a run finds its caller in the log and where it leaves the saved position. Most tests
 * prepare a FakeBoard, run it once or twice and read back its files; the last run's position file
 * is the next run's input, which is what the two-run tests rely on. Positions count from 1, so a
 * saved length points at the last byte already seen, normally the LF of the last line. That
 * leftover byte becomes part of the first, discarded line of the next pair.
 */
#include "app/caller_log.h"

#include <gtest/gtest.h>

#include "testsupport/fake_board.h"

namespace morvidan {
namespace {

// The first store line pair tells which caller a run pushed: its on-time and name.
std::string newestStored(const FakeBoard& board) {
  // Returns the first two lines with the CR LF between them but not the one behind, as in
  // "14:02\r\nJOHN DOE ".
  std::string store = board.store();
  std::size_t firstEnd = store.find("\r\n");
  std::size_t secondEnd = store.find("\r\n", firstEnd + 2);
  return store.substr(0, secondEnd);
}

// One log addition and what the run makes of it. The scan discards the first line of a pair and
// examines the second, so the order of the added lines decides the result.
struct ScanCase {
  const char* name;
  std::vector<std::string> added;
  std::string newest;  // "" when no caller is taken
  std::string errorLog;
};

// GoogleTest finds this overload by argument lookup and uses it to show the parameter by its name
// in failure messages.
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

class ScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, TakesTheFirstCallerBehindTheSavedPosition) {
  const ScanCase& c = GetParam();
  FakeBoard board;
  board.logLines(c.added);
  // Taken after the log lines are added and before the run, so a case without a caller can show
  // that the store stayed the same.
  std::string storeBefore = board.store();
  board.run();
  if (c.newest.empty()) {
    EXPECT_EQ(board.store(), storeBefore);
    EXPECT_EQ(board.bulletin(), "<none>");
    EXPECT_EQ(board.history(), "<none>");
  } else {
    EXPECT_EQ(newestStored(board), c.newest);
  }
  EXPECT_EQ(board.errorLog(), c.errorLog.empty() ? "<none>" : c.errorLog);
  // Whatever the scan found, the position moves to the log's end.
  EXPECT_EQ(board.position(), " " + std::to_string(board.file("CALLERS.LOG").size()) + " \r\n");
}

const std::string kNone;

// With nothing added, the leftover LF still counts as a first line, and the missing second one
// gives 62. When a pair of event lines ends exactly at the log's end, the scan stops before a new
// pair and logs nothing. In the discarded-half case JANE ROE is the first line of the second pair,
// so "----" is examined instead and fails for its missing " [".
INSTANTIATE_TEST_SUITE_P(
    CallerLog, ScanTest,
    testing::Values(
        ScanCase{"ordinary call", {"----", "14:02 JOHN DOE [1] 2400"}, "14:02\r\nJOHN DOE ", kNone},
        ScanCase{"log not grown", {}, "", logLine("general error #", 62)},
        ScanCase{"only one new line", {"14:02 JOHN DOE [1]"}, "", logLine("general error #", 62)},
        ScanCase{"events passed two lines at a time",
                 {"----", "13:00 EVENT 1 START ", "----", "13:05 NODE 1 READY FOR CALLS", "----",
                  "14:02 JANE ROE [2]"},
                 "14:02\r\nJANE ROE ",
                 kNone},
        ScanCase{"caller on the discarded half of a pass is not seen",
                 {"----", "13:00 EVENT 1 START ", "14:02 JANE ROE [2]", "----"},
                 "",
                 logLine("general error #", 5)},
        ScanCase{"only events", {"----", "13:00 EVENT 1 START "}, "", kNone},
        ScanCase{"illegal log-in", {"----", "14:02 X ILLEGAL LOGIN ATTEMPT [1]"}, "", kNone},
        ScanCase{"six blanks", {"----", "      JOHN [1]"}, "", kNone},
        ScanCase{
            "short line is no six blanks", {"----", "  [1"}, "", logLine("general error #", 5)},
        ScanCase{"no bracket gives code 5",
                 {"----", "14:02 JOHN DOE"},
                 "",
                 logLine("general error #", 5)},
        ScanCase{"bracket before column 6 gives code 5",
                 {"----", "AB [1] CD"},
                 "",
                 logLine("general error #", 5)},
        ScanCase{
            "bracket at column 7 gives an empty name", {"----", "14:02 [1]"}, "14:02\r\n", kNone}),
    [](const testing::TestParamInfo<ScanCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in parameter names, so blanks are
      // replaced. The cast is needed because isalnum is undefined for negative char values.
      std::string name = info.param.name;
      for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// The run takes one caller but searches the rest of the log for marks, past the entry of LATER
// CALLER. That is why 15:30 replaces 14:20, and the upload note replaces the welcome set from
// "[NEWUSER]".
TEST(CallerLogTest, NewUserUploadAndLastTimeLoggedWin) {
  FakeBoard board;
  board.logCall("14:02 NEW CALLER [NEWUSER] [1]",
                {"14:10 NEW CALLER UPLOAD FILE.ZIP", "14:20 Time Logged: 18", "----",
                 "15:00 LATER CALLER [2]", "15:30 Time Logged: 30"});
  board.run();
  std::string store = board.store();
  // "09:01" opens the first older record, so the text before it is the whole new record of five
  // lines.
  EXPECT_EQ(store.substr(0, store.find("09:01")),
            "14:02\r\nNEW CALLER \r\n15:30\r\nUploaded new files!!\r\n1\r\n");
}

TEST(CallerLogTest, NewUserWithoutUploadIsWelcomed) {
  FakeBoard board;
  board.logCall("14:02 NEW CALLER [NEWUSER]", {"14:20 Time Logged: 18"});
  // The five lines of the record take 7 + 13 + 7 + 18 + 3 = 48 bytes.
  board.run();
  EXPECT_EQ(board.store().substr(0, 48),
            "14:02\r\nNEW CALLER \r\n14:20\r\nWelcome new user\r\n1\r\n");
}

TEST(CallerLogTest, ShorterLogIsReadFromItsFirstByte) {
  FakeBoard board;
  board.host.setFile("NODE1.POS", " 5000 \r\n");
  board.logCall("14:02 JOHN DOE [1]");
  board.run();
  // From byte 1 the discarded line is the old one, then the separator is examined: its lack
  // of " [" fails the name rule.
  EXPECT_EQ(board.errorLog(), logLine("general error #", 5));
  board.host.setFile("NODE1.POS", " 5000 \r\n");
  // This log starts with the separator, so the pairs line up from byte 1 and the caller is the
  // examined line.
  board.host.setFile("CALLERS.LOG", "----\r\n14:02 JOHN DOE [1]\r\n");
  board.host.removeFile("1.ERR");
  board.run();
  EXPECT_EQ(board.errorLog(), "<none>");
  EXPECT_EQ(newestStored(board), "14:02\r\nJOHN DOE ");
}

TEST(CallerLogTest, EndMarkAtThePositionEndsTheScanWithoutFailure) {
  FakeBoard board;
  // The saved position is 10, the length of "OLD LINE\r\n", and here byte 10 is the end mark. The
  // scan is at the end before it starts a pair, so there is neither a 62 nor a caller.
  board.host.setFile("CALLERS.LOG", "OLD LINE\r\x1a----\r\n14:02 JOHN DOE [1]\r\n");
  std::string storeBefore = board.store();
  board.run();
  EXPECT_EQ(board.errorLog(), "<none>");
  EXPECT_EQ(board.store(), storeBefore);
}

TEST(CallerLogTest, PositionFileFailures) {
  struct Case {
    const char* name;
    std::optional<std::string> position;
    int code;
    std::string saved;
  };
  // Failures in reading the position come before the log is measured, so 0 is saved. A position of
  // 0 or -3 is read without trouble and fails at the seek, when the length of 68 is already known.
  const std::vector<Case> cases{
      {"missing", std::nullopt, 53, " 0 \r\n"},    {"empty", "", 62, " 0 \r\n"},
      {"zero", " 0 \r\n", 63, " 68 \r\n"},         {"negative", "-3\r\n", 63, " 68 \r\n"},
      {"out of range", "1E+40\r\n", 6, " 0 \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBoard board;
    board.logCall("14:02 JOHN DOE [1]");
    // No value means no file at all, which gives 53, while an empty string makes an empty file,
    // which gives 62.
    if (c.position) {
      board.host.setFile("NODE1.POS", *c.position);
    } else {
      board.host.removeFile("NODE1.POS");
    }
    board.run();
    EXPECT_EQ(board.errorLog(), logLine("general error #", c.code));
    EXPECT_EQ(board.position(), c.saved);
    // The next run goes on from there and is not stuck on the failed read.
    board.host.removeFile("1.ERR");
    board.run();
    EXPECT_EQ(board.position(), " 68 \r\n");
  }
}

TEST(CallerLogTest, MissingCallerLogSavesZero) {
  FakeBoard board;
  board.host.removeFile("CALLERS.LOG");
  board.run();
  EXPECT_EQ(board.errorLog(), logLine("general error #", 53));
  EXPECT_EQ(board.position(), " 0 \r\n");
}

TEST(CallerLogTest, EmptyLogSavesOneSoTheBoardsFirstCallIsRead) {
  struct Case {
    const char* position;
    std::string log;  // the error log of the run on the empty caller log
  };
  // For saved 5000 and length 0, startPosition returns 1, which can be sought. For saved 0 it
  // returns 0 and the seek fails with 63, but the length has been raised to 1 by then, so all
  // three cases save 1.
  const std::vector<Case> cases{
      {" 1 \r\n", "<none>"},
      {" 5000 \r\n", "<none>"},
      {" 0 \r\n", logLine("general error #", 63)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    FakeBoard board;
    board.host.setFile("CALLERS.LOG", "");
    board.host.setFile("NODE1.POS", c.position);
    board.run();
    EXPECT_EQ(board.errorLog(), c.log);
    EXPECT_EQ(board.position(), " 1 \r\n");
    board.host.removeFile("1.ERR");
    board.logCall("14:02 JOHN DOE [1]");
    board.run();
    EXPECT_EQ(board.errorLog(), "<none>");
    EXPECT_EQ(newestStored(board), "14:02\r\nJOHN DOE ");
  }
}

TEST(CallerLogTest, CallerNameRule) {
  // In the first name " [" begins at column 15, and 15 - 6 gives the 9 characters "JOHN DOE ". At
  // column 6 the length is 0, an empty name; "1234 [" has column 5 and gives -1, which fails.
  EXPECT_EQ(callerName("12:34 JOHN DOE [1]"), "JOHN DOE ");
  EXPECT_EQ(callerName("12:34 [1]"), "");
  EXPECT_EQ(callerName("12:34 A [B] [C]"), "A ");
  for (std::string_view line : {"12:34 JOHN", "", "1234 [", "12:34[1]"}) {
    SCOPED_TRACE(line);
    try {
      callerName(line);
      ADD_FAILURE() << "no failure";
    } catch (const FailureCode& failed) {
      EXPECT_EQ(failed.code(), failure::kIllegalFunctionCall);
    }
  }
}

TEST(CallerLogTest, StartPosition) {
  struct Case {
    float saved, length, start;
  };
  // For a length of 12345678 the rounding step is 10: a position 10 above it counts as the length,
  // one 11 above it starts over at 1. Below ten million there is no such tolerance, so a
  // difference of 1 already means a shorter log.
  const std::vector<Case> cases{
      {10, 10, 10},
      {10, 500, 10},
      {600, 500, 1},
      // Seven digits cannot hold every length from ten million on: a position just above the
      // length is the length itself, not a shorter log.
      {12345680, 12345678, 12345678},
      {12345688, 12345678, 12345678},
      {12345689, 12345678, 1},
      {9999999, 9999998, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    EXPECT_EQ(startPosition(c.saved, c.length), c.start);
  }
}

TEST(CallerLogTest, LargeLogThatHasNotGrownPushesNobody) {
  FakeBoard board;
  std::string log = "----\r\n12:00 OLDEST CALLER [1]\r\n";
  log += std::string(12345678 - log.size() - 2, 'x') + "\r\n";
  board.host.setFile("CALLERS.LOG", log);
  // The saved form stands for 12345680, two more than the log's length. Taken as a sign of a
  // shorter log, it would send the scan to byte 1, where the second line is OLDEST CALLER's entry,
  // and an old call would be pushed again.
  board.host.setFile("NODE1.POS", " 1.234568E+07 \r\n");
  std::string storeBefore = board.store();
  board.run();
  EXPECT_EQ(board.store(), storeBefore);
  EXPECT_EQ(board.errorLog(), logLine("general error #", 62));
  EXPECT_EQ(board.position(), " 1.234568E+07 \r\n");
}

}  // namespace
}  // namespace morvidan
