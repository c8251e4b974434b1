/*
 * Exercises a dry-run host layered over a fake real host: writes, commits, locks, pauses and
 * console output go through the dry host, and the tests then compare what it reads back with what
 * the real one holds. An output handle is opened, written at explicit offsets and ended by either
 * commit or abandon; only a commit changes what later opens see. The fixture's write check can
 * refuse a name, which surfaces as a HostError and as a recorded event.
 */
#include "check/dry_run_host.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testsupport/fake_host.h"

namespace morvidan::check {
namespace {

class DryRunHostTest : public ::testing::Test {
 protected:
  DryRunHostTest() {
    real.setFile("C:\\STORE.DAT", "old store\r\n");
    real.setFile("C:\\HISTORY.TXT", "old line\r\n");
  }

  // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper, so the
  // calling test runs on. Offset 0 is the start of the file, so an append must pass its current
  // size.
  void write(FileHandle file, std::string_view bytes, std::uint64_t offset = 0) {
    ASSERT_EQ(dry.writeAt(file, offset, bytes.data(), bytes.size()), bytes.size());
  }
  // Sizes the buffer from the handle, then shrinks it to the count actually read, so a short read
  // shows up as missing bytes rather than trailing zeros. Abandoning the handle closes it without
  // a commit.
  std::string readAll(const std::string& name) {
    FileHandle file = dry.openInput(name);
    std::string data(dry.sizeOf(file), '\0');
    data.resize(dry.readAt(file, 0, data.data(), data.size()));
    dry.abandon(file);
    return data;
  }

  FakeHost real;
  // Declared, like `real`, before `dry`, whose check reads both. It is looked up at each call, so
  // a test may set it after construction.
  std::string refused;  // a name the write check refuses
  DryRunHost dry{real, [this](const std::string& name, WriteOpen, WriteTarget) {
                   // Full names are compared, so a spelling that differs in case can still match.
                   if (real.fullName(name) == real.fullName(refused)) {
                     throw HostError{SystemResult::accessDenied, "open"};
                   }
                 }};
};

TEST_F(DryRunHostTest, ACommittedReplacementIsReadBackButNeverReachesTheDisk) {
  // A snapshot of the whole fake disk, so a stray file would fail the test as well as a changed
  // one.
  const auto before = real.files();
  FileHandle out = dry.openOutput("C:\\STORE.DAT");
  write(out, "new store\r\n");
  EXPECT_EQ(readAll("C:\\STORE.DAT"), "old store\r\n");  // not yet in place
  dry.commit(out);
  EXPECT_EQ(readAll("C:\\store.dat"), "new store\r\n");
  EXPECT_EQ(*dry.written("C:\\STORE.DAT"), "new store\r\n");
  EXPECT_EQ(real.files(), before);
}

TEST_F(DryRunHostTest, AnAppendKeepsTheOldBytesAndAnAbandonedOneKeepsNothing) {
  FileHandle kept = dry.openAppend("C:\\HISTORY.TXT");
  // The old line is 10 bytes, so the new one is written at offset 10 and the file grows to 20;
  // offset 0 would overwrite the old line.
  write(kept, "new line\r\n", dry.sizeOf(kept));
  dry.commit(kept);
  EXPECT_EQ(readAll("C:\\HISTORY.TXT"), "old line\r\nnew line\r\n");
  FileHandle dropped = dry.openAppend("C:\\HISTORY.TXT");
  write(dropped, "lost\r\n", dry.sizeOf(dropped));
  dry.abandon(dropped);
  EXPECT_EQ(readAll("C:\\HISTORY.TXT"), "old line\r\nnew line\r\n");
  FileHandle created = dry.openAppend("C:\\NEW.ERR");
  write(created, "line\r\n");
  dry.commit(created);
  EXPECT_EQ(readAll("C:\\NEW.ERR"), "line\r\n");
  EXPECT_FALSE(real.file("C:\\NEW.ERR"));
  EXPECT_TRUE(dry.identify("C:\\NEW.ERR"));
}

TEST_F(DryRunHostTest, AReplacementIsANewFileThatOtherNamesOfTheOldOneDoNotSee) {
  real.setSameFile("C:\\BULLETIN.BBS", "C:\\HISTORY.TXT");
  real.setFile("C:\\BULLETIN.BBS", "old line\r\n");
  // The rest proves something only if both names start out as one file, hence the assertion.
  ASSERT_EQ(dry.identify("C:\\BULLETIN.BBS"), dry.identify("C:\\HISTORY.TXT"));
  FileHandle out = dry.openOutput("C:\\BULLETIN.BBS");
  write(out, "bulletin\r\n");
  dry.commit(out);
  EXPECT_NE(dry.identify("C:\\BULLETIN.BBS"), dry.identify("C:\\HISTORY.TXT"));
  // Identified together, as the run does: the replacement is still a file of its own.
  auto together = dry.identifyAll({"C:\\BULLETIN.BBS", "C:\\HISTORY.TXT", "C:\\MISSING"});
  EXPECT_EQ(together[0].file, dry.identify("C:\\BULLETIN.BBS"));
  EXPECT_EQ(together[1].file, dry.identify("C:\\HISTORY.TXT"));
  EXPECT_NE(together[0].file, together[1].file);
  EXPECT_FALSE(together[2].file || together[2].failure);
  EXPECT_EQ(together[2].missing, real.identifyAll({"C:\\MISSING"})[0].missing);
  // Equality with the real host's answer would also hold if both were unset, so this demands that
  // the name is reported missing.
  EXPECT_TRUE(together[2].missing);
  EXPECT_EQ(readAll("C:\\HISTORY.TXT"), "old line\r\n");
  EXPECT_EQ(readAll("C:\\BULLETIN.BBS"), "bulletin\r\n");
}

TEST_F(DryRunHostTest, AnOpenForWritingFailsAsTheWriteCheckSays) {
  refused = "C:\\STORE.DAT";
  try {
    dry.openOutput("C:\\store.dat");
    // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
    FAIL() << "opened a file the check refuses";
  } catch (const HostError& error) {
    EXPECT_EQ(error.result, SystemResult::accessDenied);
  }
  ASSERT_EQ(dry.events().size(), 1u);
  EXPECT_EQ(dry.events()[0].kind, DryRunHost::FileEvent::Kind::refused);
  EXPECT_EQ(dry.events()[0].name, "C:\\store.dat");
  // Opening for input succeeds on the refused name, but the handle it gives rejects writes.
  FileHandle input = dry.openInput("C:\\STORE.DAT");
  char byte;
  EXPECT_THROW(dry.writeAt(input, 0, &byte, 1), HostError);
  dry.abandon(input);
}

TEST_F(DryRunHostTest, AFileADryRunReplacedIsCheckedAsItsReplacementAndARefusedCommitStaysOpen) {
  std::vector<std::pair<WriteOpen, WriteTarget>> asked;
  bool refuseRename = false;
  DryRunHost checked{real, [&](const std::string&, WriteOpen how, WriteTarget target) {
                       // Recorded before the throw, so a refused request is listed too.
                       asked.emplace_back(how, target);
                       if (how == WriteOpen::rename && refuseRename) {
                         throw HostError{SystemResult::accessDenied, "commit"};
                       }
                     }};
  FileHandle first = checked.openOutput("C:\\STORE.DAT");
  checked.commit(first);
  FileHandle second = checked.openOutput("C:\\STORE.DAT");
  refuseRename = true;
  EXPECT_THROW(checked.commit(second), HostError);
  using P = std::pair<WriteOpen, WriteTarget>;
  // Each open asks about a replace and each commit about a rename. The target changes to replaced
  // once the first commit has succeeded.
  EXPECT_EQ(asked, (std::vector<P>{{WriteOpen::replace, WriteTarget::asItIs},
                                   {WriteOpen::rename, WriteTarget::asItIs},
                                   {WriteOpen::replace, WriteTarget::replaced},
                                   {WriteOpen::rename, WriteTarget::replaced}}));
  // The run is at the file whose commit was refused, and may still abandon it.
  ASSERT_FALSE(checked.events().empty());
  EXPECT_EQ(checked.events().back().kind, DryRunHost::FileEvent::Kind::refused);
  EXPECT_EQ(checked.events().back().name, "C:\\STORE.DAT");
  checked.abandon(second);
  EXPECT_EQ(checked.events().back().kind, DryRunHost::FileEvent::Kind::closed);
}

TEST_F(DryRunHostTest, TheBoardsAppendReachesARunOnlyWhereARunCouldOpenTheLog) {
  EXPECT_TRUE(dry.boardAppendReachesRuns("C:\\HISTORY.TXT"));
  // The board makes a missing log in a directory that exists, not in one that does not.
  EXPECT_TRUE(dry.boardAppendReachesRuns("C:\\NEW.LOG"));
  EXPECT_FALSE(dry.boardAppendReachesRuns("C:\\LOGS\\NEW.LOG"));
  // Placing the file in the dry run alone is enough to make its log reachable, though the real
  // host still lacks it.
  dry.setContent("C:\\LOGS\\NEW.LOG", "made in a dry run\r\n");
  EXPECT_TRUE(dry.boardAppendReachesRuns("C:\\LOGS\\NEW.LOG"));
}

TEST_F(DryRunHostTest, TheLockCreatesNoFileAndPausesAreCountedNotWaited) {
  const auto before = real.files();
  EXPECT_TRUE(dry.tryLock("C:\\MORVIDAN.LCK"));
  dry.unlock();
  dry.pause(91);
  dry.pause(91);
  dry.writeConsole("report\r\n");
  // Two pauses of 91 ticks add up to 182, while the real host is asked for none.
  EXPECT_EQ(dry.pausedTicks(), 182);
  EXPECT_EQ(dry.consoleWrites(), std::vector<std::string>{"report\r\n"});
  EXPECT_EQ(real.pausesAsked, std::vector<int>{});
  EXPECT_EQ(real.console, "");
  EXPECT_EQ(real.files(), before);
  dry.clearCounts();
  EXPECT_EQ(dry.pausedTicks(), 0);
  EXPECT_EQ(dry.consoleWrites(), std::vector<std::string>{});
}

}  // namespace
}  // namespace morvidan::check
