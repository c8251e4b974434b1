/*
 * Runs the whole program on a fake board and checks what each run leaves in the store, on the
 * bulletin and in the error log. A test arranges the board's files, caller log or faults, then
 * calls run() and compares the results. Where a test runs the same board twice, the second run
 * reads the store the first one wrote, so reading and writing are checked against each other. The
 * later tests make the lock, the open, the read or the write fail, and count the pauses between
 * retries.
 */
#include "app/store.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/bulletin.h"
#include "testsupport/fake_board.h"

namespace morvidan {
namespace {

// Splits at CR LF pairs only, so a lone CR or LF inside a field stays in its element: "a\r\nb\r\n"
// gives "a" and "b". Empty text gives no lines. A tail without CR LF is left out of the result and
// fails the expectation.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    result.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text does not end with CR LF";
  return result;
}

TEST(StoreTest, NewCallerPushesTheOldestOut) {
  FakeBoard board;
  board.logCall("14:02 JOHN DOE [1] 2400", {"14:30 Time Logged: 28"});
  board.run();
  // The new caller goes in front and the last record drops off, which keeps nine records of five
  // lines, 45 in all.
  std::vector<CallerRecord> expected = nineStoredCallers();
  expected.insert(expected.begin(), {"14:02", "JOHN DOE ", "14:30", "", "1"});
  expected.pop_back();
  EXPECT_EQ(board.store(), storeText(expected));
  EXPECT_EQ(lines(board.store()).size(), 45u);
  // The oldest record left the store but is still on this run's bulletin.
  EXPECT_NE(board.bulletin().find("STORED 9"), std::string::npos);
}

TEST(StoreTest, OnlyNineRecordsAreReadAndFortyFiveLinesWritten) {
  FakeBoard board;
  std::vector<CallerRecord> stored = nineStoredCallers();
  // A tenth record lies past the nine that loadStore reads, so it can reach neither the bulletin
  // nor the rewritten store.
  stored.push_back({"08:00", "BEYOND", "", "", "3"});
  board.host.setFile("MORVIDAN.DAT", storeText(stored));
  board.logCall("14:02 JOHN DOE [1]");
  board.run();
  EXPECT_EQ(lines(board.store()).size(), 45u);
  EXPECT_EQ(board.store().find("BEYOND"), std::string::npos);
  EXPECT_EQ(board.bulletin().find("BEYOND"), std::string::npos);
}

TEST(StoreTest, BlankStoreServesAndEmptyRecordsSurvive) {
  FakeBoard board;
  std::string blank;
  // Nine records of five empty fields: the read finds all its 45 fields, so no error is raised.
  for (int i = 0; i < 45; ++i) blank += "\r\n";
  board.host.setFile("MORVIDAN.DAT", blank);
  board.logCall("14:02 JOHN DOE [1]");
  board.run();
  EXPECT_EQ(board.errorLog(), "<none>");
  // The new record's five lines are followed by 40 empty ones of two bytes each, the eight older
  // records that remain.
  EXPECT_EQ(board.store(), "14:02\r\nJOHN DOE \r\n\r\n\r\n1\r\n" + blank.substr(0, 40 * 2));
}

TEST(StoreTest, FieldsComeBackTrimmedFromTheStore) {
  FakeBoard board;
  board.logCall("14:02 JOHN DOE [1]");
  board.run();
  board.logCall("15:02 JANE ROE [1]");
  board.run();
  // The second call moves the first caller to record 2, whose lines have indexes 5 to 9, so the
  // name is at 6.
  std::vector<std::string> stored = lines(board.store());
  EXPECT_EQ(stored[1], "JANE ROE ");
  // The first caller's trailing blank went with the round trip through the store.
  EXPECT_EQ(stored[6], "JOHN DOE");
}

TEST(StoreTest, FieldsWithCommasOrQuotesSurviveTheRoundTrip) {
  FakeBoard board;
  board.logCall("14:02 DOE, JOHN [1]");
  board.run();
  EXPECT_EQ(lines(board.store())[1], "\"DOE, JOHN\"");
  board.logCall("15:02 \"QUOTED\" NAME [1]");
  board.run();
  std::vector<std::string> stored = lines(board.store());
  // The inner double quotes are stored as single ones, leaving only the outer pair to mark the
  // field's ends.
  EXPECT_EQ(stored[1], "\"'QUOTED' NAME\"");
  EXPECT_EQ(stored[6], "\"DOE, JOHN\"");
  // Nothing shifted: every record still has its node in its fifth line.
  for (int record = 0; record < 9; ++record) {
    // A name split at its comma would push each later field down a line, and a node would no
    // longer be at index record * 5 + 4.
    EXPECT_TRUE(stored[record * 5 + 4] == "1" || stored[record * 5 + 4] == "2") << record;
  }
}

TEST(StoreTest, NamesWithLineBytesComeBackWholeOnTheNextBulletin) {
  struct Case {
    std::string entry, storeLine, shownName;
  };
  const std::vector<Case> cases{
      // The plain line reads back as one field: it is kept, and reading drops the LF and the CR.
      {"14:02 JOHN\n\rDOE [1]", "JOHN\n\rDOE ", "JOHNDOE"},
      {"14:02 JOHN\nDOE [1]", "JOHN\nDOE ", "JOHNDOE"},
      // Quoted for the comma, and holding no CR the plain line would have dropped.
      {"14:02 DOE,\n\rJOHN [1]", "\"DOE,JOHN\"", "DOE,JOHN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    FakeBoard board;
    board.logCall(c.entry);
    board.run();
    EXPECT_EQ(lines(board.store())[1], c.storeLine);
    board.logCall("15:02 JANE ROE [1]");
    board.run();
    EXPECT_EQ(board.errorLog(), "<none>");
    std::string bulletin = board.bulletin();
    // The name is padded to 30 columns, so JOHNDOE takes 23 blanks. With a code directly on each
    // side, a stray byte in the name breaks the match.
    std::string shown = std::string(kNameCode) + c.shownName +
                        std::string(30 - c.shownName.size(), ' ') + std::string(kTimeCode);
    EXPECT_NE(bulletin.find(shown), std::string::npos) << bulletin;
    // Every CR of the bulletin ends a line: none moves a caller's cursor back to column 1.
    for (std::size_t at = bulletin.find('\r'); at != std::string::npos;
         at = bulletin.find('\r', at + 1)) {
      EXPECT_EQ(bulletin.substr(at, 2), "\r\n") << at;
    }
  }
}

TEST(StoreTest, MissingStoreIsRetriedFiveTimesThenLogged) {
  FakeBoard board;
  board.host.removeFile("MORVIDAN.DAT");
  board.logCall("14:02 JOHN DOE [1]");
  board.run();
  // Parentheses make this five elements of 91, one for each retry; braces would make the two
  // elements 5 and 91.
  EXPECT_EQ(board.host.pausesAsked, std::vector<int>(5, 91));
  EXPECT_EQ(board.errorLog(), logLine("file error #", 53));
  EXPECT_EQ(board.store(), "<none>");
  EXPECT_EQ(board.bulletin(), "<none>");
  EXPECT_EQ(board.position(), " 68 \r\n");
  EXPECT_FALSE(board.host.lockHeld);
}

TEST(StoreTest, ShortStoreIsRetriedThenLoggedWith62) {
  FakeBoard board;
  // Three fields of the 45 needed: each attempt runs out at the fourth, and the store is never
  // rewritten.
  board.host.setFile("MORVIDAN.DAT", "A\r\nB\r\nC\r\n");
  std::string before = board.store();
  board.logCall("14:02 JOHN DOE [1]");
  board.run();
  EXPECT_EQ(board.host.pausesAsked.size(), 5u);
  EXPECT_EQ(board.errorLog(), logLine("file error #", 62));
  EXPECT_EQ(board.store(), before);
}

TEST(StoreTest, StoreHeldByAnotherRunIsTakenAfterThePause) {
  FakeBoard board;
  // The refused lock ends the first attempt before the store is opened; the retry takes it after
  // one pause.
  board.host.lockRefusals = 1;
  board.logCall("14:02 JOHN DOE [1]");
  board.run();
  EXPECT_EQ(board.host.pausesAsked.size(), 1u);
  EXPECT_EQ(board.errorLog(), "<none>");
  EXPECT_EQ(lines(board.store())[1], "JOHN DOE ");
  EXPECT_FALSE(board.host.lockHeld);
}

TEST(StoreTest, LockIsHeldFromTheLoadToTheRewrite) {
  FakeBoard board;
  board.logCall("14:02 JOHN DOE [1]");
  board.run();
  const auto& events = board.host.events;
  auto at = [&](const std::string& event) {
    // An event that never happened gives events.size(). The bound on unlock together with the
    // chain of comparisons below therefore proves that all four events took place.
    return std::find(events.begin(), events.end(), event) - events.begin();
  };
  auto lock = at("lock C:\\BBS\\MORVIDAN.LCK");
  auto load = at("open input C:\\BBS\\MORVIDAN.DAT");
  auto rewrite = at("commit C:\\BBS\\MORVIDAN.DAT");
  auto unlock = at("unlock");
  ASSERT_LT(unlock, static_cast<long>(events.size()));
  EXPECT_LT(lock, load);
  EXPECT_LT(load, rewrite);
  EXPECT_LT(rewrite, unlock);
}

TEST(StoreTest, StoreReadThatFailsLetsTheLockGoForThePause) {
  FakeBoard board;
  board.logCall("14:02 JOHN DOE [1]");
  board.faults.addFault({FileOp::read, "MORVIDAN.DAT", 1, 1});
  board.run();
  // The other nodes take the store while this one waits to read it again from its start.
  const auto& events = board.host.events;
  const std::string load = "open input C:\\BBS\\MORVIDAN.DAT";
  auto first = std::find(events.begin(), events.end(), load);
  ASSERT_NE(first, events.end());
  auto again = std::find(first + 1, events.end(), load);
  ASSERT_NE(again, events.end());
  // The search covers only the events between the two opens and returns its end, again, if no
  // unlock is among them.
  EXPECT_NE(std::find(first, again, "unlock"), again);
  EXPECT_EQ(board.host.pausesAsked.size(), 1u);
  EXPECT_EQ(board.errorLog(), "<none>");
  EXPECT_EQ(lines(board.store())[1], "JOHN DOE ");
}

TEST(StoreTest, WriteOutAcceptedInPartIsRetriedFromAFreshStoreOrLeavesTheOldOne) {
  // A count of 1 fails the write once, so the retry succeeds; -1 keeps it failing through all five
  // retries.
  for (int count : {1, -1}) {
    SCOPED_TRACE(count < 0 ? "for good" : "once");
    FakeBoard board;
    std::string before = board.store();
    board.logCall("14:02 JOHN DOE [1]");
    board.faults.addFault({FileOp::write, "MORVIDAN.DAT", 1, count, std::nullopt, 100});
    board.run();
    // Even after a partly accepted write the old store must remain byte for byte, and no bulletin
    // may appear.
    if (count < 0) {
      EXPECT_EQ(board.store(), before);
      // The full disk's code, not that of a channel lost to it.
      EXPECT_EQ(board.errorLog(), logLine("file error #", 61));
      EXPECT_EQ(board.host.pausesAsked.size(), 5u);
      EXPECT_EQ(board.bulletin(), "<none>");
    } else {
      // A full disk that has room again by the retry costs one pause and nothing else.
      EXPECT_EQ(board.store().rfind("14:02\r\nJOHN DOE \r\n", 0), 0u) << board.store();
      EXPECT_EQ(board.errorLog(), "<none>");
      EXPECT_EQ(board.host.pausesAsked.size(), 1u);
      EXPECT_NE(board.bulletin(), "<none>");
    }
  }
}

}  // namespace
}  // namespace morvidan
