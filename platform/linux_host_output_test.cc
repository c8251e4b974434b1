/*
 * Checks how LinuxHost treats a file opened for output: what is written stays apart from the
 * target until commit puts it in place, and abandon, or the end of the host, drops it. Tests go
 * through openOutput, writeAt and then commit or abandon, and look at the result from outside the
 * host, often listing the directory to catch leftovers. Paths come in two forms, dir.dos for what
 * the host is given and dir.host for the same file as the system sees it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_temporary.h"
#include "platform/linux_host.h"
#include "testsupport/host_test_support.h"
#include "testsupport/unprivileged.h"

namespace morvidan {
namespace {

using hosttest::entriesOf;
using hosttest::readHostFile;
using hosttest::TempDir;
using hosttest::writeHostFile;

// The length is given because the bytes include a NUL at which a plain C string would end;
// counting it, there are eight.
const std::string kOldContent("old\0\x1A\xC4\r\n", 8);

class HostOutputTest : public ::testing::Test {
 protected:
  // ASSERT_EQ leaves just this helper when it fails, so the calling test carries on after a short
  // write.
  void write(FileHandle file, std::uint64_t offset, std::string_view bytes) {
    ASSERT_EQ(host.writeAt(file, offset, bytes.data(), bytes.size()), bytes.size());
  }
  mode_t modeOf(const std::string& path) {
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  }

  // Declared before the host, so destroyed after it: the host can still drop its open outputs
  // while the directory exists.
  TempDir dir;
  LinuxHost host;
};

TEST_F(HostOutputTest, KeepsTheOldFileByteForByteUntilCommit) {
  writeHostFile(dir.host("store.dat"), kOldContent);
  FileHandle file = host.openOutput(dir.dos("store.dat"));
  write(file, 0, "new content");
  EXPECT_EQ(readHostFile(dir.host("store.dat")), kOldContent);
  // The new content waits beside the target, without a name where the file system allows it,
  // else under one that says it is this process's.
  std::vector<std::string> during = entriesOf(dir.path());
  // One entry means the new content has no name yet, two that it has a temporary one, which the
  // check below expects to be listed ahead of store.dat.
  ASSERT_LE(during.size(), 2u);
  if (during.size() == 2) {
    EXPECT_EQ(temporaryOwner(during[0], machineTag()), getpid());
  }
  host.commit(file);
  EXPECT_EQ(readHostFile(dir.host("store.dat")), "new content");
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"store.dat"});
}

TEST_F(HostOutputTest, AbandonLeavesTheTargetAsItWas) {
  writeHostFile(dir.host("store.dat"), kOldContent);
  FileHandle replacing = host.openOutput(dir.dos("store.dat"));
  write(replacing, 0, "lost");
  host.abandon(replacing);
  FileHandle creating = host.openOutput(dir.dos("new.dat"));
  write(creating, 0, "lost");
  host.abandon(creating);
  EXPECT_EQ(readHostFile(dir.host("store.dat")), kOldContent);
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"store.dat"});
}

TEST_F(HostOutputTest, CommitCreatesAMissingTargetEvenWhenNothingWasWritten) {
  host.commit(host.openOutput(dir.dos("empty.dat")));
  EXPECT_EQ(readHostFile(dir.host("empty.dat")), "");
}

TEST_F(HostOutputTest, SizeIsWhatWasWrittenNotTheOldFile) {
  writeHostFile(dir.host("store.dat"), std::string(100, 'o'));
  FileHandle file = host.openOutput(dir.dos("store.dat"));
  EXPECT_EQ(host.sizeOf(file), 0u);
  write(file, 0, "12345");
  // Leaves a gap at offsets 5 to 9: five bytes, five of gap that read back as zeros, and three
  // more give a size of 13, though the old file had 100.
  write(file, 10, "abc");
  EXPECT_EQ(host.sizeOf(file), 13u);
  host.commit(file);
  EXPECT_EQ(readHostFile(dir.host("store.dat")), std::string("12345\0\0\0\0\0abc", 13));
}

TEST_F(HostOutputTest, KeepsThePermissionBitsOfTheReplacedFile) {
  writeHostFile(dir.host("bulletin.txt"), "old");
  // 0604 lacks the group's read bit, so a replacement left with the usual 0644 of a 022 umask
  // would show up here.
  ASSERT_EQ(chmod(dir.host("bulletin.txt").c_str(), 0604), 0);
  FileHandle file = host.openOutput(dir.dos("bulletin.txt"));
  write(file, 0, "new");
  host.commit(file);
  EXPECT_EQ(modeOf(dir.host("bulletin.txt")), 0604u);
}

TEST_F(HostOutputTest, GivesANewFileTheUsualModeForTheUmask) {
  // The umask belongs to the whole process, so it is put back before the mode is checked. With
  // 027, a requested 0666 becomes 0640.
  mode_t former = umask(027);
  host.commit(host.openOutput(dir.dos("fresh.txt")));
  umask(former);
  EXPECT_EQ(modeOf(dir.host("fresh.txt")), 0640u);
}

TEST_F(HostOutputTest, WritesThroughSymbolicLinksWhichStayLinks) {
  std::filesystem::create_directory(dir.host("real"));
  writeHostFile(dir.host("real/data.txt"), "old");
  ASSERT_EQ(symlink("real/data.txt", dir.host("current.txt").c_str()), 0);
  // second.txt leads to real/data.txt through current.txt, so the host has to follow a chain, in
  // which a relative target counts from the link's own directory.
  ASSERT_EQ(symlink(dir.host("current.txt").c_str(), dir.host("second.txt").c_str()), 0);
  // Dangling for now: made.txt comes into being through the commit.
  ASSERT_EQ(symlink("made.txt", dir.host("future.txt").c_str()), 0);
  const std::pair<std::string, std::string> writes[] = {
      {"current.txt", "once"}, {"second.txt", "twice"}, {"future.txt", "made"}};
  for (const auto& [link, content] : writes) {
    FileHandle file = host.openOutput(dir.dos(link));
    write(file, 0, content);
    host.commit(file);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.host("current.txt")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.host("second.txt")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.host("future.txt")));
  EXPECT_EQ(readHostFile(dir.host("real/data.txt")), "twice");
  EXPECT_EQ(readHostFile(dir.host("made.txt")), "made");
  EXPECT_EQ(entriesOf(dir.host("real")), std::vector<std::string>{"data.txt"});
}

TEST_F(HostOutputTest, RefusesALoopOfLinks) {
  ASSERT_EQ(symlink("b", dir.host("a").c_str()), 0);
  ASSERT_EQ(symlink("a", dir.host("b").c_str()), 0);
  try {
    host.openOutput(dir.dos("a"));
    FAIL() << "opened a loop of links";
  } catch (const HostError& error) {
    EXPECT_EQ(error.result, SystemResult::other);
  }
}

TEST_F(HostOutputTest, RefusesATargetItMayNotWrite) {
  writeHostFile(dir.host("locked.txt"), "old");
  ASSERT_EQ(chmod(dir.host("locked.txt").c_str(), 0444), 0);
  // The superuser passes permission checks, so the refusal has to be provoked without those
  // rights.
  hosttest::runUnprivileged(dir.path(), [&] {
    try {
      host.openOutput(dir.dos("locked.txt"));
      FAIL() << "opened a read-only file for output";
    } catch (const HostError& error) {
      EXPECT_EQ(error.result, SystemResult::accessDenied);
    }
  });
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"locked.txt"});
}

TEST_F(HostOutputTest, CannotBeRead) {
  FileHandle file = host.openOutput(dir.dos("out.txt"));
  write(file, 0, "abc");
  char data[3];
  try {
    host.readAt(file, 0, data, sizeof data);
    FAIL() << "read an output";
  } catch (const HostError& error) {
    EXPECT_EQ(error.result, SystemResult::accessDenied);
    EXPECT_EQ(error.operation, "read");
  }
  host.abandon(file);
}

TEST_F(HostOutputTest, AHandleIsGoneAfterCommit) {
  FileHandle file = host.openOutput(dir.dos("out.txt"));
  host.commit(file);
  try {
    host.sizeOf(file);
    FAIL() << "a committed handle still works";
  } catch (const HostError& error) {
    EXPECT_EQ(error.result, SystemResult::other);
  }
  host.abandon(file);  // a handle that is gone is no failure
}

TEST_F(HostOutputTest, AHostThatEndsAbandonsWhatIsStillOpen) {
  writeHostFile(dir.host("store.dat"), kOldContent);
  {
    LinuxHost ending;
    FileHandle file = ending.openOutput(dir.dos("store.dat"));
    ending.writeAt(file, 0, "lost", 4);
    // Created by the open itself and not committed, so it has to vanish with the host.
    ending.openAppend(dir.dos("created.log"));
  }
  EXPECT_EQ(readHostFile(dir.host("store.dat")), kOldContent);
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"store.dat"});
}

}  // namespace
}  // namespace morvidan
