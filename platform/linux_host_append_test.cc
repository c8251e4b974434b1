/*
 * Tests files opened for append on a real LinuxHost in a temporary directory: a test writes at
 * chosen offsets, ends the file with commit or abandon, then looks at the disk without the host.
 * Commit must keep the writes, and abandon must bring back what was there before the open, be it
 * content, an empty file or no file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux_host.h"
#include "testsupport/host_test_support.h"

namespace morvidan {
namespace {

using hosttest::entriesOf;
using hosttest::readHostFile;
using hosttest::TempDir;
using hosttest::writeHostFile;

class HostAppendTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves only this helper, so the calling test still runs on.
  void write(FileHandle file, std::uint64_t offset, std::string_view bytes) {
    ASSERT_EQ(host.writeAt(file, offset, bytes.data(), bytes.size()), bytes.size());
  }

  TempDir dir;
  LinuxHost host;
};

TEST_F(HostAppendTest, WritesAtTheOffsetsGivenAndReadsTheTail) {
  writeHostFile(dir.host("history.txt"), "abc\x1A");
  FileHandle file = host.openAppend(dir.dos("history.txt"));
  EXPECT_EQ(host.sizeOf(file), 4u);
  char tail[8];
  // Asks for 8 bytes from offset 1 of a 4-byte file, so 3 are left to read.
  ASSERT_EQ(host.readAt(file, 1, tail, sizeof tail), 3u);
  EXPECT_EQ(std::string(tail, 3), "bc\x1A");
  // The end-of-file mark is written over, not written behind.
  write(file, 3, "de");
  EXPECT_EQ(host.sizeOf(file), 5u);
  host.commit(file);
  EXPECT_EQ(readHostFile(dir.host("history.txt")), "abcde");
}

TEST_F(HostAppendTest, AbandonCutsBackToTheOpenedLength) {
  writeHostFile(dir.host("history.txt"), "line1\r\n");
  FileHandle file = host.openAppend(dir.dos("history.txt"));
  write(file, 7, "line2\r\n");
  // Leaves a gap after the second line; the file reaches byte 4003 before abandon cuts it back to
  // 7.
  write(file, 4000, "far");
  host.abandon(file);
  EXPECT_EQ(readHostFile(dir.host("history.txt")), "line1\r\n");
}

TEST_F(HostAppendTest, AbandonRemovesAFileThisOpenCreated) {
  FileHandle file = host.openAppend(dir.dos("New.log"));
  write(file, 0, "entry");
  host.abandon(file);
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
}

TEST_F(HostAppendTest, AbandonKeepsAnEmptyFileThatExistedBefore) {
  writeHostFile(dir.host("empty.log"), "");
  FileHandle file = host.openAppend(dir.dos("empty.log"));
  write(file, 0, "entry");
  host.abandon(file);
  // A new file also starts with length 0, so the opened length alone cannot tell abandon whether
  // to remove the file.
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"empty.log"});
  EXPECT_EQ(readHostFile(dir.host("empty.log")), "");
}

TEST_F(HostAppendTest, CommitKeepsACreatedFile) {
  FileHandle file = host.openAppend(dir.dos("New.log"));
  write(file, 0, "entry");
  host.commit(file);
  EXPECT_EQ(readHostFile(dir.host("New.log")), "entry");
}

TEST_F(HostAppendTest, AppendsThroughASymbolicLink) {
  writeHostFile(dir.host("real.log"), "one ");
  ASSERT_EQ(symlink("real.log", dir.host("link.log").c_str()), 0);
  FileHandle file = host.openAppend(dir.dos("link.log"));
  EXPECT_EQ(host.sizeOf(file), 4u);
  write(file, 4, "two");
  host.commit(file);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.host("link.log")));
  EXPECT_EQ(readHostFile(dir.host("real.log")), "one two");
}

}  // namespace
}  // namespace morvidan
