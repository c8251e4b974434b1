/*
 * Checks locking, reading, appending, cutting and replacing on real files, each test in its own
 * temporary directory. Two tests run a second thread against the same path, to show that a lock
 * makes it wait and that a replacement is seen whole. Atomic flags tell one thread how far the
 * other has got.
 */
#include "platform/shared_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "testsupport/temp_dir.h"

namespace morvidan {
namespace {

using hosttest::readHostFile;
using hosttest::TempDir;
using hosttest::writeHostFile;

// Both holders are in one process, so the lock must belong to the open file: a plain POSIX record
// lock belongs to the process, would not hold back the second thread and would go when the reader
// closes.
TEST(SharedFileTest, LockIsHeldUntilItsFileClosesWhateverOtherDescriptorsDo) {
  TempDir dir;
  const std::string path = dir.host("CALLERS.JSONL");
  std::atomic<bool> released{false};
  std::atomic<bool> taken{false};
  std::optional<SharedFile> first(SharedFile::openLocked(path));
  // A reader of the same file opens and closes it meanwhile.
  { SharedFile reader = SharedFile::openForReading(path); }
  std::thread other([&] {
    SharedFile second = SharedFile::openLocked(path);
    EXPECT_TRUE(released) << "the lock was taken while the first holder kept it";
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(taken);
  // Set before the first holder closes, as the other thread may get the lock and check this at
  // once.
  released = true;
  first.reset();
  other.join();
  EXPECT_TRUE(taken);
}

TEST(SharedFileTest, AppendsReadsAndCuts) {
  TempDir dir;
  const std::string path = dir.host("J");
  {
    SharedFile file = SharedFile::openLocked(path);
    EXPECT_EQ(file.size(), 0u);
    file.append("one\n");
    file.append("two\n");
    // The first line fills bytes 0 to 3, so offset 4 starts the second and offset 8 is the end.
    EXPECT_EQ(file.readAt(4, 100), "two\n");
    EXPECT_EQ(file.readAt(8, 10), "");
    // Leaves 4 bytes; the 6 appended next follow them, which makes the 10 checked below.
    file.truncate(4);
    file.append("three\n");
  }
  EXPECT_EQ(readHostFile(path), "one\nthree\n");
  std::optional<FileState> state = fileStateOf(path);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->size, 10u);
  EXPECT_FALSE(fileStateOf(dir.host("missing")).has_value());
  EXPECT_THROW(fileStateOf(dir.path()), std::system_error);
  EXPECT_THROW(SharedFile::openForReading(dir.host("missing")), std::system_error);
}

TEST(SharedFileTest, ReplacementTakesTheOldRightsAndLeavesNoTemporary) {
  TempDir dir;
  const std::string path = dir.host("callers.html");
  writeHostFile(path, "old");
  ::chmod(path.c_str(), 0640);
  replaceFile(path, "new page");
  EXPECT_EQ(readHostFile(path), "new page");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(hosttest::entriesOf(dir.path()), std::vector<std::string>{"callers.html"});
  EXPECT_THROW(replaceFile(dir.host("no/such/dir"), "x"), std::system_error);
  EXPECT_EQ(hosttest::entriesOf(dir.path()), std::vector<std::string>{"callers.html"});
}

TEST(SharedFileTest, ReaderSeesTheOldFileOrTheNewOneNeverPartOfEither) {
  TempDir dir;
  const std::string path = dir.host("callers.json");
  // Large enough that a write in place would be seen half done.
  const std::string pages[] = {std::string(1 << 20, 'a'), std::string(1 << 19, 'b')};
  replaceFile(path, pages[0]);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // The file starts as pages[0], so odd rounds write pages[1] and each round changes the length.
    for (int round = 1; round <= 100; ++round) replaceFile(path, pages[round % 2], false);
    done = true;
  });
  int reads = 0;
  // The second condition forces one read even when the writer finishes first.
  while (!done || reads == 0) {
    std::string seen = readHostFile(path);
    ASSERT_TRUE(seen == pages[0] || seen == pages[1]) << "a read of " << seen.size() << " bytes";
    ++reads;
  }
  writer.join();
}

}  // namespace
}  // namespace morvidan
