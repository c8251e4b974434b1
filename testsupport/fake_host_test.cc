#include "testsupport/fake_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvidan {
namespace {

// Which of `attempts` opens of `name` for input fail, as a string of "x" (failed) and "." (opened).
std::string openPattern(FakeHost& host, const std::string& name, int attempts) {
  std::string pattern;
  for (int i = 0; i < attempts; ++i) {
    try {
      host.abandon(host.openInput(name));
      pattern += '.';
    } catch (const HostError&) {
      pattern += 'x';
    }
  }
  return pattern;
}

TEST(FakeHostFaultTest, RuleFailsFromItsFirstMatchForItsCount) {
  struct Case {
    int first;
    int count;
    std::string pattern;
  };
  const std::vector<Case> cases{
      {1, 1, "x....."}, {3, 1, "..x..."}, {2, 3, ".xxx.."}, {4, -1, "...xxx"}, {2, 0, "......"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.count));
    FakeHost host;
    host.setFile("A.TXT", "a");
    host.addFault({FileOp::open, "", c.first, c.count, SystemResult::sharingViolation});
    EXPECT_EQ(openPattern(host, "A.TXT", 6), c.pattern);
  }
}

TEST(FakeHostFaultTest, RuleCountsOnlyTheOperationsAndFilesItNames) {
  FakeHost host;
  host.setFile("A.TXT", "a");
  host.setFile("SUB\\B.TXT", "b");
  host.addFault({FileOp::open, "b.txt", 2, 1, SystemResult::accessDenied});
  host.addFault({FileOp::read, "", 1, 1, SystemResult::other});
  EXPECT_EQ(openPattern(host, "A.TXT", 3), "...");
  EXPECT_EQ(openPattern(host, "SUB\\B.TXT", 3), ".x.");
  FileHandle file = host.openInput("A.TXT");
  char byte = 0;
  EXPECT_THROW(host.readAt(file, 0, &byte, 1), HostError);
  EXPECT_EQ(host.readAt(file, 0, &byte, 1), 1u);
  EXPECT_EQ(byte, 'a');
}

TEST(FakeHostFaultTest, EveryMatchingRuleCountsEveryOperation) {
  FakeHost host;
  host.setFile("A.TXT", "a");
  host.addFault({FileOp::open, "", 1, 1, SystemResult::other});
  host.addFault({FileOp::any, "", 2, 1, SystemResult::other});
  host.addFault({FileOp::open, "A.TXT", 4, 1, SystemResult::other});
  EXPECT_EQ(openPattern(host, "A.TXT", 5), "xx.x.");
}

TEST(FakeHostFaultTest, FaultThrowsItsResult) {
  FakeHost host;
  host.setFile("A.TXT", "a");
  host.addFault({FileOp::open, "", 1, 1, SystemResult::pathNotFound});
  try {
    host.openInput("A.TXT");
    FAIL() << "the open passed";
  } catch (const HostError& error) {
    EXPECT_EQ(error.result, SystemResult::pathNotFound);
  }
}

TEST(FakeHostFaultTest, WriteFaultWithoutResultAcceptsPartOfTheBytes) {
  FakeHost host;
  host.addFault({FileOp::write, "", 2, 1, std::nullopt, 3});
  FileHandle file = host.openAppend("A.TXT");
  EXPECT_EQ(host.writeAt(file, 0, "abcdef", 6), 6u);
  EXPECT_EQ(host.writeAt(file, 6, "ghijkl", 6), 3u);
  EXPECT_EQ(host.writeAt(file, 9, "mn", 2), 2u);
  host.commit(file);
  EXPECT_EQ(host.file("A.TXT"), "abcdefghimn");
}

TEST(FakeHostFaultTest, CommitFaultLeavesTheFileOpenForAnotherCommit) {
  FakeHost host;
  host.setFile("A.TXT", "old");
  host.addFault({FileOp::commit, "", 1, 1, SystemResult::other});
  FileHandle file = host.openOutput("A.TXT");
  host.writeAt(file, 0, "new", 3);
  EXPECT_THROW(host.commit(file), HostError);
  EXPECT_EQ(host.file("A.TXT"), "old");
  EXPECT_EQ(host.openHandles(), 1u);
  host.commit(file);
  EXPECT_EQ(host.file("A.TXT"), "new");
  EXPECT_EQ(host.openHandles(), 0u);
}

TEST(FakeHostIdentityTest, NamesOfOneFileShareAnIdentityAndOthersDoNot) {
  FakeHost host;
  host.setFile("NODE1.LOG", "log");
  host.setFile("BULLETIN.BBS", "bulletin");
  host.setSameFile("POSN", "NODE1.LOG");
  auto log = host.identify("node1.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(host.identify("C:\\BBS\\NODE1.LOG"), log);
  EXPECT_EQ(host.identify("POSN"), log);
  host.setFile("A.NEW", "a file made after the others were identified");
  EXPECT_EQ(host.identify("NODE1.LOG"), log);
  EXPECT_NE(host.identify("BULLETIN.BBS"), log);
  EXPECT_NE(host.identify("A.NEW"), host.identify("BULLETIN.BBS"));
  EXPECT_EQ(host.identify("MISSING"), std::nullopt);
}

}  // namespace
}  // namespace morvidan
