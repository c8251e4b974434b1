/*
 * Checks the caller line, its reading back, and the bulletin and history files that whole runs
 * produce. Some tests call callerLine and readCallerLine directly. The others log calls on a
 * FakeBoard, run it and compare the files it then holds, with file faults or lock refusals set up
 * before the run where a failure is wanted. A board keeps its files between runs, so several tests
 * run one board repeatedly to follow a caller from the log through the store.
 */
#include "app/bulletin.h"

#include <gtest/gtest.h>

#include "testsupport/fake_board.h"

namespace morvidan {
namespace {

// The greeting, heading and column titles, one CR LF line each.
std::string bulletinHead() {
  std::string text;
  for (const std::string& line : process::bulletinHead()) text += line + "\r\n";
  return text;
}

// The line as the caller sees it once the board has taken the display codes out.
std::string withoutCodes(std::string line) {
  for (std::string_view code : {"@0E@", "@0F@", "@0A@", "@0C@"}) {
    // The fixed 4 holds because the four codes are four characters each. Each erasure shortens the
    // line, so the loop ends.
    for (std::size_t at; (at = line.find(code)) != std::string::npos;) line.erase(at, 4);
  }
  return line;
}

TEST(BulletinTest, BulletinByteForByte) {
  FakeBoard board;
  board.logCall("14:02 JOHN DOE [1] 2400", {"14:30 Time Logged: 28"});
  board.run();
  std::string expected = bulletinHead();
  // The bulletin has ten caller lines: the caller just logged, then the nine the store held before
  // the run, newest first.
  expected +=
      "@0E@14:02 @0F@JOHN DOE                      @0E@14:30 @0A@                    @0C@ node "
      "1\r\n";
  expected +=
      "@0E@09:01 @0F@STORED 1                      @0E@09:11 @0A@                    @0C@ node "
      "2\r\n";
  expected +=
      "@0E@09:02 @0F@STORED 2                      @0E@09:12 @0A@Welcome new user    @0C@ node "
      "2\r\n";
  // Single-digit numbers keep these names at eight characters, so the 22 blanks written out fill
  // the column of 30.
  for (int i = 3; i <= 9; ++i) {
    std::string n = std::to_string(i);
    expected += "@0E@09:0" + n + " @0F@STORED " + n + "                      @0E@09:1" + n +
                " @0A@                    @0C@ node 2\r\n";
  }
  expected += "\r\n@PAUSE@\r\n";
  EXPECT_EQ(board.bulletin(), expected);
}

TEST(BulletinTest, CallerLineColumns) {
  std::string line =
      withoutCodes(callerLine({"14:02", "JOHN DOE ", "14:30", "Uploaded new files!!", "12"}));
  // Without codes the columns follow from the widths: 5 + 1 = 6 for the name, 6 + 30 = 36 for the
  // log-off time, 36 + 5 + 1 = 42 for the comment and 42 + 20 = 62 for the node.
  EXPECT_EQ(line.substr(0, 5), "14:02");
  EXPECT_EQ(line.substr(6, 30), "JOHN DOE                      ");
  EXPECT_EQ(line.substr(36, 5), "14:30");
  EXPECT_EQ(line.substr(42, 20), "Uploaded new files!!");
  EXPECT_EQ(line.substr(62), " node 12");
}

TEST(BulletinTest, EmptySlotIsCodesBlanksAndNode) {
  EXPECT_EQ(callerLine({}),
            "@0E@ @0F@" + std::string(30, ' ') + "@0E@ @0A@" + std::string(20, ' ') + "@0C@ node ");
}

TEST(BulletinTest, FieldsOfExactWidthPadWithNothingAndLongerOnesFail) {
  EXPECT_EQ(callerLine({"", std::string(30, 'N'), "", std::string(20, 'C'), ""}),
            "@0E@ @0F@" + std::string(30, 'N') + "@0E@ @0A@" + std::string(20, 'C') + "@0C@ node ");
  for (const CallerRecord& tooLong : {CallerRecord{"", std::string(31, 'N'), "", "", ""},
                                      CallerRecord{"", "", "", std::string(21, 'C'), ""}}) {
    try {
      callerLine(tooLong);
      // Without this line a call that throws nothing would pass the test unnoticed.
      ADD_FAILURE() << "no failure";
    } catch (const FailureCode& failed) {
      EXPECT_EQ(failed.code(), failure::kIllegalFunctionCall);
    }
  }
}

TEST(BulletinTest, ThirtyCharacterNameFailsOnlyInTheRunThatFindsIt) {
  FakeBoard board;
  // The name taken from the log includes the blank before " [", which makes 31 characters and a
  // padding of -1. Read back from the store it has lost that blank and fits exactly, so the second
  // run succeeds.
  const std::string name(30, 'N');
  board.logCall("14:02 " + name + " [1]");
  board.run();
  EXPECT_EQ(board.errorLog(), logLine("general error #", 5));
  EXPECT_EQ(board.bulletin(), "<none>");
  EXPECT_EQ(board.history(), "<none>");
  EXPECT_NE(board.store().find(name + " \r\n"), std::string::npos);
  board.logCall("15:02 JANE ROE [1]");
  board.run();
  EXPECT_EQ(board.errorLog(), logLine("general error #", 5));
  EXPECT_NE(board.bulletin().find("@0F@" + name + "@0E@"), std::string::npos);
}

TEST(BulletinTest, LongerNameFailsForTenRunsWhileTheStoreGoesOn) {
  FakeBoard board;
  // This name is too long even without its trailing blank. Each later caller moves it down one
  // slot: it is first in run 1, tenth in run 10, and out of the nine stored records by run 11.
  const std::string name(31, 'N');
  board.logCall("14:00 " + name + " [1]");
  for (int run = 1; run <= 11; ++run) {
    SCOPED_TRACE(run);
    if (run > 1)
      board.logCall("15:" + std::string(run < 10 ? "0" : "") + std::to_string(run) + " CALLER " +
                    std::to_string(run) + " [1]");
    // Removing the log first makes what is read afterwards the result of this run alone.
    board.host.removeFile("1.ERR");
    board.run();
    EXPECT_EQ(board.errorLog(), run <= 10 ? logLine("general error #", 5) : "<none>");
    EXPECT_EQ(board.bulletin() != "<none>", run == 11);
    if (run > 1) {
      EXPECT_NE(board.store().find("CALLER " + std::to_string(run)), std::string::npos);
    }
  }
}

TEST(BulletinTest, HistoryLineIsTheFirstCallerLineAppendedOverAnEndMark) {
  FakeBoard board;
  board.host.setFile("HISTORY.TXT", "EARLIER\r\n\x1a");
  board.logCall("14:02 JOHN DOE [1]");
  board.run();
  std::string bulletin = board.bulletin();
  std::size_t first = bulletinHead().size();
  // The 2 takes the CR LF into the copied line, as the history holds it too.
  std::string firstCallerLine = bulletin.substr(first, bulletin.find("\r\n", first) + 2 - first);
  EXPECT_EQ(board.history(), "EARLIER\r\n" + firstCallerLine);
  board.logCall("15:02 JANE ROE [1]");
  board.run();
  // A result of 0 means that the history begins with this text, so the second call was added
  // behind the first.
  EXPECT_EQ(board.history().find("EARLIER\r\n" + firstCallerLine + "@0E@15:02 @0F@JANE ROE "), 0u);
}

TEST(BulletinTest, FailedBulletinLeavesTheOldOneWhole) {
  FakeBoard board;
  board.host.setFile("BULLETIN.TXT", "OLD BULLETIN\r\n");
  board.logCall("14:02 JOHN DOE [1]");
  // The first write-out, at 512 bytes, fails for good.
  board.faults.addFault({FileOp::write, "BULLETIN.TXT", 1, -1, SystemResult::other});
  board.run();
  EXPECT_EQ(board.bulletin(), "OLD BULLETIN\r\n");
  EXPECT_EQ(board.errorLog(), logLine("file error #", 75));
  EXPECT_EQ(board.history(), "<none>");
  // The position is saved even though the bulletin failed, so the next run does not take up this
  // call again.
  EXPECT_EQ(board.position(), " 68 \r\n");
}

TEST(BulletinTest, BulletinGivenUpPartWayIsNotHalfWritten) {
  // The store step uses up the run's retries; the bulletin's first write-out then fails once
  // and is logged at once, with half the bulletin written.
  FakeBoard board;
  board.host.setFile("BULLETIN.TXT", "OLD BULLETIN\r\n");
  board.host.lockRefusals = 5;
  board.logCall("14:02 JOHN DOE [1]");
  board.faults.addFault({FileOp::write, "BULLETIN.TXT", 1, 1, SystemResult::other});
  board.run();
  EXPECT_EQ(board.errorLog(), logLine("file error #", 75));
  EXPECT_EQ(board.bulletin(), "OLD BULLETIN\r\n");
  EXPECT_EQ(board.history(), "<none>");
}

TEST(BulletinTest, HistoryWriteAcceptedInPartLeavesNoPartialLineAndIsRetriedFromItsLength) {
  FakeBoard clean;
  clean.host.setFile("HISTORY.TXT", "EARLIER\r\n");
  clean.logCall("14:02 JOHN DOE [1]");
  clean.run();
  // The same partial write fails once or for good. After a single failure the history must equal
  // that of the undisturbed board; otherwise it must be back at its old content.
  for (int count : {1, -1}) {
    SCOPED_TRACE(count < 0 ? "for good" : "once");
    FakeBoard board;
    board.host.setFile("HISTORY.TXT", "EARLIER\r\n");
    board.logCall("14:02 JOHN DOE [1]");
    board.faults.addFault({FileOp::write, "HISTORY.TXT", 1, count, std::nullopt, 10});
    board.run();
    if (count < 0) {
      EXPECT_EQ(board.history(), "EARLIER\r\n");
      EXPECT_EQ(board.errorLog(), logLine("file error #", 61));
    } else {
      EXPECT_EQ(board.history(), clean.history());
      EXPECT_EQ(board.errorLog(), "<none>");
    }
  }
}

TEST(BulletinTest, CallerLineReadsBackIntoItsFields) {
  // Fields that look like the line's own codes and marks, times of every length, full widths.
  const CallerRecord cases[] = {
      {"14:02", "JOHN DOE", "14:31", "Uploaded new files!!", "1"},
      {"", "", "", "", ""},
      {"1", std::string(30, 'N'), "", std::string(20, 'C'), "12"},
      {"@0F@", "A @0E@12:00 @0A@ B", "@0C@", "@0C@ node 9", "@0C@ node 3"},
      {"1 @0F", "X", "2 @0A", "Y", " node "},
      {"\x01\r\x7f", "\xc4\xdb\xb0 ART \xb2", "\xff", "\t", "N\x1a"},
  };
  // No name or comment in the table ends in a blank, since that would be read as padding. For the
  // log-on time "1 @0F" the split at length 1 finds "@0F " where "@0F@" belongs, so the search
  // goes on to length 5.
  for (const CallerRecord& caller : cases) {
    std::optional<CallerRecord> read = readCallerLine(callerLine(caller));
    ASSERT_TRUE(read.has_value()) << callerLine(caller);
    EXPECT_EQ(read->onTime, caller.onTime);
    EXPECT_EQ(read->name, caller.name);
    EXPECT_EQ(read->offTime, caller.offTime);
    EXPECT_EQ(read->comment, caller.comment);
    EXPECT_EQ(read->node, caller.node);
  }
}

TEST(BulletinTest, CallerLineReadBackDropsPaddingAndRefusesOtherLines) {
  // The run's name keeps the blank before " [": the padding and that blank read back alike.
  std::optional<CallerRecord> read =
      readCallerLine(callerLine({"14:02", "JOHN DOE ", "", "", "1"}));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->name, "JOHN DOE");
  const std::string whole = callerLine({"14:02", "JOHN DOE", "14:31", "", "1"});
  // The first 14 characters are "@0E@14:02 @0F@". The altered lines lack the first code, the
  // name's code or the end from column 60 on, which is inside the comment, or have a log-on time
  // of six characters.
  for (const std::string& other :
       {std::string(), std::string("14:02 JOHN DOE"), whole.substr(4), whole.substr(0, 60),
        "@0E@14:02 " + whole.substr(14), std::string("@0E@123456 @0F@") + whole.substr(14)}) {
    EXPECT_FALSE(readCallerLine(other).has_value()) << other;
  }
}

}  // namespace
}  // namespace morvidan
