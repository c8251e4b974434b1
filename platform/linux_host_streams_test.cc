// Standard streams that are closed or stuck, and the owner and mode of files the host makes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/linux_host.h"
#include "testsupport/host_test_support.h"

namespace morvidan {
namespace {

using namespace std::chrono_literals;
using hosttest::ChildProcess;
using hosttest::readHostFile;
using hosttest::TempDir;
using hosttest::writeHostFile;

TEST(HostStreamsTest, ConsoleTextNeverLandsInAFileWhenStandardOutputIsClosed) {
  TempDir dir;
  writeHostFile(dir.host("history.txt"), "EARLIER LINE\r\n");
  ChildProcess child([&](ChildProcess&) {
    // The next descriptor opened takes the lowest free number, so with 1 closed the history file
    // could become standard output. The child process keeps this change away from the test runner.
    close(STDOUT_FILENO);
    LinuxHost host;
    FileHandle file = host.openAppend(dir.dos("history.txt"));
    host.writeConsole("CONSOLE TEXT\r\n");
    host.abandon(file);
  });
  hosttest::ChildOutcome outcome = child.finish();
  EXPECT_TRUE(outcome.exitedNormally);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(readHostFile(dir.host("history.txt")), "EARLIER LINE\r\n");
}

TEST(HostStreamsTest, ConsoleWriteToAPipeNobodyReadsGivesUp) {
  ChildProcess child([](ChildProcess& self) {
    int stuck[2];
    if (pipe(stuck) != 0) return;
    // Fill the pipe to the brim, then make it standard output.
    fcntl(stuck[1], F_SETFL, O_NONBLOCK);
    std::string block(4096, 'x');
    // In non-blocking mode a write to a full pipe fails instead of waiting, which ends the loop.
    // The read end stays open, as writing without a reader would raise SIGPIPE.
    while (write(stuck[1], block.data(), block.size()) > 0) {
    }
    // Back in blocking mode, an ordinary write to this pipe would wait forever, which is the case
    // the host has to get out of.
    fcntl(stuck[1], F_SETFL, 0);
    dup2(stuck[1], STDOUT_FILENO);
    LinuxHost host;
    host.writeConsole("Morvidan 2.0\r\n");
    self.report("returned");
  });
  hosttest::ChildOutcome outcome = child.finish(20s);
  EXPECT_TRUE(outcome.exitedNormally);
  EXPECT_EQ(outcome.report, "returned");
}

TEST(HostStreamsTest, LockFileIsMadeLockableByEveryNodesUser) {
  TempDir dir;
  // This umask would turn 0666 into 0644, so the mode expected below cannot come from the creation
  // mode alone.
  mode_t former = umask(022);
  {
    LinuxHost host;
    ASSERT_TRUE(host.tryLock(dir.dos("morvidan.lck")));
    host.unlock();
  }
  umask(former);
  struct stat info;
  ASSERT_EQ(stat(dir.host("morvidan.lck").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666u);
}

TEST(HostStreamsTest, ReplacementKeepsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser may give a file to another user";
  TempDir dir;
  writeHostFile(dir.host("bulletin.bbs"), "OLD");
  ASSERT_EQ(chown(dir.host("bulletin.bbs").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(dir.host("bulletin.bbs").c_str(), 0640), 0);
  LinuxHost host;
  // The commit puts a new file in the old one's place, and a file made by the superuser normally
  // belongs to user 0; owner, group and mode must therefore be carried over.
  FileHandle file = host.openOutput(dir.dos("bulletin.bbs"));
  ASSERT_EQ(host.writeAt(file, 0, "NEW", 3), 3u);
  host.commit(file);
  struct stat info;
  ASSERT_EQ(stat(dir.host("bulletin.bbs").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(readHostFile(dir.host("bulletin.bbs")), "NEW");
}

}  // namespace
}  // namespace morvidan
