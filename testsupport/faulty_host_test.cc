/*
 * Checks which operations a fault plan fails and what the host below is left with. Most tests put
 * a FaultyHost over a fresh FakeHost, set files up on the fake directly so that this counts
 * against no rule, and then work through the faulty host. openPattern() turns a series of opens
 * into a string such as "..x", which shows at once where a rule starts and stops. The last test
 * repeats the partial write and the failed commit over the real file system.
 */
#include "testsupport/faulty_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux_host.h"
#include "testsupport/fake_host.h"
#include "testsupport/temp_dir.h"

namespace morvidan {
namespace {

// Which of `attempts` opens of `name` for input fail, as a string of "x" (failed) and "." (opened).
std::string openPattern(Host& host, const std::string& name, int attempts) {
  std::string pattern;
  for (int i = 0; i < attempts; ++i) {
    try {
      // The handle is given back at once, so attempts do not pile up open files; abandon() takes
      // no part in the rules' counting.
      host.abandon(host.openInput(name));
      pattern += '.';
    } catch (const HostError&) {
      pattern += 'x';
    }
  }
  return pattern;
}

TEST(FaultyHostTest, RuleFailsFromItsFirstMatchForItsCount) {
  struct Case {
    int first;
    int count;
    std::string pattern;
  };
  // The fourth rule has no end, so it fails from the fourth open on; the last has a count of 0 and
  // fails none.
  const std::vector<Case> cases{
      {1, 1, "x....."}, {3, 1, "..x..."}, {2, 3, ".xxx.."}, {4, -1, "...xxx"}, {2, 0, "......"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.count));
    // Rules keep their own count of matches, so each case needs a new host.
    FakeHost fake;
    FaultyHost host(fake);
    fake.setFile("A.TXT", "a");
    host.addFault({FileOp::open, "", c.first, c.count, SystemResult::sharingViolation});
    EXPECT_EQ(openPattern(host, "A.TXT", 6), c.pattern);
  }
}

TEST(FaultyHostTest, RuleCountsOnlyTheOperationsAndFilesItNames) {
  FakeHost fake;
  FaultyHost host(fake);
  fake.setFile("A.TXT", "a");
  fake.setFile("SUB\\B.TXT", "b");
  // The three opens of A.TXT do not count here, so the second open of B.TXT is the one that fails.
  host.addFault({FileOp::open, "b.txt", 2, 1, SystemResult::accessDenied});
  // None of the opens before it uses up this rule; the first read does.
  host.addFault({FileOp::read, "", 1, 1, SystemResult::other});
  EXPECT_EQ(openPattern(host, "A.TXT", 3), "...");
  EXPECT_EQ(openPattern(host, "SUB\\B.TXT", 3), ".x.");
  FileHandle file = host.openInput("A.TXT");
  char byte = 0;
  EXPECT_THROW(host.readAt(file, 0, &byte, 1), HostError);
  EXPECT_EQ(host.readAt(file, 0, &byte, 1), 1u);
  EXPECT_EQ(byte, 'a');
}

TEST(FaultyHostTest, ARuleNamesWholeComponents) {
  struct Case {
    const char* rule;
    const char* file;
    bool fails;
  };
  // A suffix must start where a component starts: ".LOG" follows the "1" of NODE1 and "LOGS" the
  // "D" of OLDLOGS, so neither matches. Case and the kind of slash make no difference.
  const Case cases[] = {
      {"1.LOG", "1.LOG", true},
      {"1.log", "C:\\BBS\\1.LOG", true},
      {"1.LOG", "NODE11.LOG", false},
      {"LOGS\\1.LOG", "C:\\LOGS\\1.LOG", true},
      {"LOGS\\1.LOG", "C:\\OLDLOGS\\1.LOG", false},
      {"LOGS/1.LOG", "C:\\LOGS\\1.LOG", true},
      {".LOG", "NODE1.LOG", false},
      {"NODE1.LOG", "NODE1.LOG.OLD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " on " + c.file);
    FakeHost fake;
    FaultyHost host(fake);
    fake.setFile(c.file, "x");
    host.addFault({FileOp::open, c.rule, 1, 1, SystemResult::other});
    EXPECT_EQ(openPattern(host, c.file, 1), c.fails ? "x" : ".");
  }
}

TEST(FaultyHostTest, FindingFilesAndTheDirectoryFailOnlyWhereARuleNamesThem) {
  FakeHost fake;
  FaultyHost host(fake);
  fake.setFile("A.TXT", "a");
  fake.setFile("B.TXT", "b");
  // This rule would fail every file service for good, yet the three calls below pass, since `any`
  // leaves them out.
  host.addFault({FileOp::any, "", 1, -1, SystemResult::other});
  EXPECT_EQ(host.identify("A.TXT"), fake.identify("A.TXT"));
  EXPECT_EQ(host.currentDirectory(), fake.currentDirectory());
  EXPECT_EQ(host.identifyAll({"A.TXT"}), fake.identifyAll({"A.TXT"}));
  EXPECT_EQ(host.fileOperations(), 0);

  host.clearFaults();
  // The identify() of B.TXT below is the first match and passes; its entry in identifyAll() is the
  // second and fails; the last identify() is the third and passes.
  host.addFault({FileOp::identify, "B.TXT", 2, 1, SystemResult::deviceIoError});
  host.addFault({FileOp::directory, "", 1, 1, SystemResult::other});
  EXPECT_THROW(host.currentDirectory(), HostError);
  EXPECT_EQ(host.currentDirectory(), fake.currentDirectory());
  EXPECT_EQ(host.identify("B.TXT"), fake.identify("B.TXT"));
  std::vector<NameIdentity> found = host.identifyAll({"A.TXT", "B.TXT", "MISSING"});
  EXPECT_EQ(found[0], fake.identifyAll({"A.TXT"})[0]);
  EXPECT_EQ(found[1], (NameIdentity{std::nullopt, SystemResult::deviceIoError, std::nullopt}));
  EXPECT_EQ(found[2], fake.identifyAll({"MISSING"})[0]);
  EXPECT_EQ(host.identify("B.TXT"), fake.identify("B.TXT"));
  // Clearing the faults does not reset the counts: 2 names before it and 5 after it make 7. Calls
  // made on the fake directly are not seen.
  EXPECT_EQ(host.operationsOf(FileOp::identify), 7);
}

TEST(FaultyHostTest, EveryMatchingRuleCountsEveryOperation) {
  FakeHost fake;
  FaultyHost host(fake);
  fake.setFile("A.TXT", "a");
  host.addFault({FileOp::open, "", 1, 1, SystemResult::other});
  host.addFault({FileOp::any, "", 2, 1, SystemResult::other});
  host.addFault({FileOp::open, "A.TXT", 4, 1, SystemResult::other});
  // The second rule fails the second open only because it also counted the first, which another
  // rule had failed. Had it not, its failure would come at the third open.
  EXPECT_EQ(openPattern(host, "A.TXT", 5), "xx.x.");
}

TEST(FaultyHostTest, FaultThrowsItsResult) {
  FakeHost fake;
  FaultyHost host(fake);
  fake.setFile("A.TXT", "a");
  host.addFault({FileOp::open, "", 1, 1, SystemResult::pathNotFound});
  // Caught by hand because the error's result is checked, not just its type.
  try {
    host.openInput("A.TXT");
    FAIL() << "the open passed";
  } catch (const HostError& error) {
    EXPECT_EQ(error.result, SystemResult::pathNotFound);
  }
}

TEST(FaultyHostTest, WriteFaultWithoutResultAcceptsPartOfTheBytes) {
  FakeHost fake;
  FaultyHost host(fake);
  // The fault has no result, so the second write is cut to 3 bytes instead of throwing.
  host.addFault({FileOp::write, "", 2, 1, std::nullopt, 3});
  FileHandle file = host.openAppend("A.TXT");
  EXPECT_EQ(host.writeAt(file, 0, "abcdef", 6), 6u);
  EXPECT_EQ(host.writeAt(file, 6, "ghijkl", 6), 3u);
  // The caller goes on at offset 9, which is 6 + 3: "jkl" was not accepted and is missing from the
  // file.
  EXPECT_EQ(host.writeAt(file, 9, "mn", 2), 2u);
  host.commit(file);
  EXPECT_EQ(fake.file("A.TXT"), "abcdefghimn");
}

TEST(FaultyHostTest, CommitFaultLeavesTheFileOpenForAnotherCommit) {
  FakeHost fake;
  FaultyHost host(fake);
  fake.setFile("A.TXT", "old");
  host.addFault({FileOp::commit, "", 1, 1, SystemResult::other});
  FileHandle file = host.openOutput("A.TXT");
  host.writeAt(file, 0, "new", 3);
  EXPECT_THROW(host.commit(file), HostError);
  // The fault came before the fake saw the commit, so the old content stands and the handle is
  // still open.
  EXPECT_EQ(fake.file("A.TXT"), "old");
  EXPECT_EQ(fake.openHandles(), 1u);
  host.commit(file);
  EXPECT_EQ(fake.file("A.TXT"), "new");
  EXPECT_EQ(fake.openHandles(), 0u);
}

TEST(FaultyHostTest, PlansTheSameFaultsOverTheLinuxHost) {
  hosttest::TempDir dir;
  LinuxHost linux;
  FaultyHost host(linux);
  // The rules match the DOS name given to openOutput(), whatever its case, not the host path.
  host.addFault({FileOp::write, "OUT.TXT", 2, 1, std::nullopt, 3});
  host.addFault({FileOp::commit, "out.txt", 1, 1, SystemResult::sharingViolation});
  FileHandle file = host.openOutput(dir.dos("out.txt"));
  EXPECT_EQ(host.writeAt(file, 0, "abcdef", 6), 6u);
  EXPECT_EQ(host.writeAt(file, 6, "ghijkl", 6), 3u);
  try {
    host.commit(file);
    ADD_FAILURE() << "the commit passed";
  } catch (const HostError& error) {
    EXPECT_EQ(error.result, SystemResult::sharingViolation);
  }
  // The output does not appear under its name until a commit gets through to the Linux host.
  EXPECT_FALSE(std::filesystem::exists(dir.host("out.txt")));
  host.commit(file);
  EXPECT_EQ(hosttest::readHostFile(dir.host("out.txt")), "abcdefghi");
  EXPECT_EQ(host.operationsOf(FileOp::write), 2);
  // One open, two writes and two commits: operations that fail are counted as well.
  EXPECT_EQ(host.fileOperations(), 5);
}

}  // namespace
}  // namespace morvidan
