// Files that hold what they should not: every run still ends, logs a clear code and leaves the
// store whole.

#include <gtest/gtest.h>

#include <random>

#include "testsupport/fake_board.h"

namespace morvidan {
namespace {

TEST(HostileInputTest, PositionFileContents) {
  struct Case {
    const char* position;
    int code;
  };
  const std::vector<Case> cases{
      {"&HFFFF\r\n", 63},  {"-0\r\n", 63},         {"1E+40\r\n", 6},
      {"1D+309\r\n", 6},   {"HELLO\r\n", 63},      {",,,\r\n", 63},
      {"\x1a 10\r\n", 62}, {"&H7FFFFFFFF\r\n", 6}, {"-3E+09\r\n", 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    FakeBoard board;
    board.host.setFile("NODE1.POS", c.position);
    board.logCall("14:02 JOHN DOE [1]");
    std::string storeBefore = board.store();
    board.run();
    EXPECT_EQ(board.errorLog(), logLine("general error #", c.code));
    EXPECT_EQ(board.store(), storeBefore);
    EXPECT_EQ(board.host.console, kRunOutput);
  }
}

TEST(HostileInputTest, CallerLogContents) {
  struct Case {
    const char* name;
    std::string log;
    std::string errorLog;
  };
  const std::vector<Case> cases{
      {"LF-only line ends read as one line",
       "OLD LINE\n----\n14:02 JOHN DOE [1]\n14:30 Time Logged: 28\n",
       logLine("general error #", 62)},
      {"line over the text limit", "OLD LINE\r\n----\r\n" + std::string(40000, 'A') + " [1]\r\n",
       logLine("general error #", 5)},
      {"discarded line over the text limit", "OLD LINE\r\n" + std::string(40000, 'A') + "\r\n",
       logLine("general error #", 5)},
      {"nothing but NULs", "OLD LINE\r\n" + std::string(100000, '\0'),
       logLine("general error #", 62)},
      {"CR after LF keeps the line going", "OLD LINE\r\n----\n\r14:02 JOHN DOE [1]\r\n",
       logLine("general error #", 62)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBoard board;
    board.host.setFile("CALLERS.LOG", c.log);
    std::string storeBefore = board.store();
    board.run();
    EXPECT_EQ(board.errorLog(), c.errorLog);
    EXPECT_EQ(board.store(), storeBefore);
    EXPECT_EQ(board.position(), " " + std::to_string(c.log.size()) + " \r\n");
  }
}

TEST(HostileInputTest, PositionFileNamingTheCallerLogLeavesTheLogAlone) {
  // With nothing new, the caller log is still open at the position save, whose open of the
  // same file for output is refused.
  FakeBoard board;
  board.host.setFile("NODE1.CFG", "CALLERS.LOG\r\nB\r\nH\r\nCALLERS.LOG\r\n1\r\n");
  // The log's first line reads as position 7, its own line end.
  board.host.setFile("CALLERS.LOG", "7 OLD\r\n----\r\n13:00 EVENT 1 START \r\n");
  std::string log = board.file("CALLERS.LOG");
  board.run();
  EXPECT_EQ(board.file("CALLERS.LOG"), log);
  EXPECT_EQ(board.errorLog(), logLine("general error #", 55));
}

TEST(HostileInputTest, StoreWithAllFieldsOnOneLineIsReadAndWrittenBackInLines) {
  FakeBoard board;
  std::string oneLine;
  for (int i = 1; i <= 45; ++i) oneLine += "F" + std::to_string(i) + (i < 45 ? "," : "\r\n");
  board.host.setFile("MORVIDAN.DAT", oneLine);
  board.logCall("14:02 JOHN DOE [1]");
  board.run();
  EXPECT_EQ(board.errorLog(), "<none>");
  std::string expected = "14:02\r\nJOHN DOE \r\n\r\n\r\n1\r\n";
  for (int i = 1; i <= 40; ++i) expected += "F" + std::to_string(i) + "\r\n";
  EXPECT_EQ(board.store(), expected);
}

TEST(HostileInputTest, OverlongStoreFieldIsNeverReadInPart) {
  // The read fails at the text limit; every retry reads the store again from its first byte,
  // so no record is made from the rest of the field, and the failure is logged in the end.
  for (const std::string& before :
       {std::string(), storeText(std::vector<CallerRecord>{nineStoredCallers()[0]})}) {
    SCOPED_TRACE(before.size());
    FakeBoard board;
    std::string store = before + std::string(40000, 'Z') + "\r\n" + storeText(nineStoredCallers());
    board.host.setFile("MORVIDAN.DAT", store);
    board.logCall("14:02 JOHN DOE [1]");
    board.run();
    EXPECT_EQ(board.host.pausesAsked.size(), 5u);
    EXPECT_EQ(board.errorLog(), logLine("file error #", 5));
    EXPECT_EQ(board.store(), store);
    EXPECT_EQ(board.bulletin(), "<none>");
    EXPECT_EQ(board.history(), "<none>");
    EXPECT_FALSE(board.host.lockHeld);
  }
}

TEST(HostileInputTest, RandomBytesInEveryFileNeverStopTheRun) {
  std::mt19937 random(20261222);
  auto noise = [&](std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 256);
    return bytes;
  };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    FakeBoard board;
    board.host.setFile("CALLERS.LOG", noise(random() % 3000));
    board.host.setFile("NODE1.POS", noise(random() % 20));
    if (round % 2) board.host.setFile("MORVIDAN.DAT", noise(random() % 2000));
    board.run();
    EXPECT_EQ(board.host.openHandles(), 0u);
    EXPECT_FALSE(board.host.lockHeld);
    std::string store = board.store();
    int lines = 0;
    for (std::size_t at = 0; (at = store.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    if (round % 2 == 0) {
      EXPECT_EQ(lines, 45);
    }
  }
}

}  // namespace
}  // namespace morvidan
