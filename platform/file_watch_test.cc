#include "platform/file_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/event_wait.h"
#include "platform/file_system_kind.h"
#include "platform/mount_info.h"
#include "platform/system_call.h"
#include "testsupport/temp_dir.h"

namespace morvidan {
namespace {

using namespace std::chrono_literals;
using hosttest::TempDir;
using hosttest::writeHostFile;

// Waits up to two seconds, then returns the names from a single take(), repeats included. A
// timeout gives an empty list, so a missing announcement fails the caller's check instead of
// hanging the test.
std::vector<std::string> namesChanged(DirectoryWatch& watch) {
  std::vector<std::string> names;
  const int descriptors[] = {watch.descriptor()};
  if (!waitUntilReadable(descriptors, 2000ms)[0]) return names;
  for (const DirectoryChange& change : watch.take()) names.push_back(change.name);
  return names;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(DirectoryWatchTest, AnnouncesWritesRotationsAndNewFiles) {
  TempDir board;
  writeHostFile(board.host("NODE1.LOG"), "one\r\n");
  DirectoryWatch watch;
  ASSERT_GE(watch.descriptor(), 0);
  ASSERT_TRUE(watch.watch(board.path()));
  EXPECT_TRUE(watch.watch(board.path()));

  // Appending to a file that already exists creates no name, so here the write itself has to be
  // announced.
  FILE* log = std::fopen(board.host("NODE1.LOG").c_str(), "ab");
  std::fputs("two\r\n", log);
  std::fclose(log);
  EXPECT_TRUE(holds(namesChanged(watch), "NODE1.LOG"));

  // Rotated: moved away, then made anew.
  std::filesystem::rename(board.host("NODE1.LOG"), board.host("NODE1.OLD"));
  // The name that went away must be announced, although no file has it at this point.
  EXPECT_TRUE(holds(namesChanged(watch), "NODE1.LOG"));
  writeHostFile(board.host("NODE1.LOG"), "three\r\n");
  EXPECT_TRUE(holds(namesChanged(watch), "NODE1.LOG"));
  // A log moved into place.
  writeHostFile(board.host("new"), "four\r\n");
  (void)namesChanged(watch);
  // Nothing is written under the target's name here, so only the rename can announce it.
  std::filesystem::rename(board.host("new"), board.host("NODE1.LOG"));
  std::vector<std::string> names = namesChanged(watch);
  EXPECT_TRUE(holds(names, "NODE1.LOG"));
  // Nothing more: the wait times out with nothing readable.
  const int descriptors[] = {watch.descriptor()};
  EXPECT_FALSE(waitUntilReadable(descriptors, 50ms)[0]);
  EXPECT_TRUE(watch.take().empty());

  watch.clear();
  // Removing a watch is announced too, as a change of nothing watched.
  waitUntilReadable(descriptors, 50ms);
  // Also drains the notice of the removal; left pending, it would make the descriptor readable and
  // fail the last check.
  EXPECT_TRUE(watch.take().empty());
  writeHostFile(board.host("NODE1.LOG"), "five\r\n");
  EXPECT_FALSE(waitUntilReadable(descriptors, 50ms)[0]);
}

// A directory removed and made again, or moved away and another put at its path: its loss is
// announced once, and a watch asked again by its path follows the new one.
TEST(DirectoryWatchTest, AnnouncesADirectoryLostOnceAndWatchesTheOneAtItsPathAgain) {
  for (bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "moved away" : "removed");
    TempDir board;
    const std::string logs = board.host("LOGS");
    std::filesystem::create_directory(logs);
    DirectoryWatch watch;
    ASSERT_TRUE(watch.watch(logs));
    if (moved) {
      std::filesystem::rename(logs, board.host("OLD"));
    } else {
      std::filesystem::remove(logs);
    }
    const int descriptors[] = {watch.descriptor()};
    std::vector<DirectoryChange> lost;
    while (waitUntilReadable(descriptors, 200ms)[0]) {
      for (const DirectoryChange& change : watch.take()) {
        if (change.lost) lost.push_back(change);
      }
    }
    EXPECT_EQ(lost, (std::vector<DirectoryChange>{{logs, "", true}}));
    EXPECT_EQ(watch.error(), 0);
    std::filesystem::create_directory(logs);
    ASSERT_TRUE(watch.watch(logs));
    writeHostFile(logs + "/NODE1.LOG", "one\r\n");
    EXPECT_TRUE(holds(namesChanged(watch), "NODE1.LOG"));
    // Nothing is announced for the directory moved away any more.
    if (moved) {
      writeHostFile(board.host("OLD") + "/NODE1.LOG", "two\r\n");
      EXPECT_FALSE(waitUntilReadable(descriptors, 50ms)[0]);
    }
  }
}

TEST(DirectoryWatchTest, EntersTheDirectoryAtAPathAgainWhenTheOneItWasInMovedAway) {
  TempDir board;
  const std::string here = board.host("BBS");
  std::filesystem::create_directory(here);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(here);
  EXPECT_TRUE(enterDirectoryAt(here));
  std::filesystem::rename(here, board.host("MOVED"));
  std::filesystem::create_directory(here);
  writeHostFile(here + "/NEW", "");
  EXPECT_FALSE(std::filesystem::exists("NEW"));
  EXPECT_TRUE(enterDirectoryAt(here));
  EXPECT_TRUE(std::filesystem::exists("NEW"));
  EXPECT_FALSE(enterDirectoryAt(board.host("missing")));
  std::filesystem::current_path(before);
}

TEST(DirectoryWatchTest, RefusesWhatIsNoDirectory) {
  TempDir board;
  writeHostFile(board.host("file"), "x");
  DirectoryWatch watch;
  EXPECT_FALSE(watch.watch(board.host("missing")));
  EXPECT_FALSE(watch.watch(board.host("file")));
}

TEST(FileSystemKindTest, ALocalDirectoryAnnouncesItsChanges) {
  TempDir board;
  EXPECT_FALSE(changesMayGoUnannounced(board.path()));
  EXPECT_FALSE(changesMayGoUnannounced(board.host("missing")));
  // /proc is neither FUSE nor a network file system.
  EXPECT_FALSE(changesMayGoUnannounced("/proc"));
}

// The directory as the file system of each type number says it is.
TEST(FileSystemKindTest, FuseAndNetworkFileSystemsMayLeaveChangesUnannounced) {
  TempDir board;
  // The checks that follow are EXPECTs, which carry on after a failure, so the restoring line at
  // the end is still reached.
  const SystemCalls saved = systemCalls();
  // Static, so that the lambda below can read it without a capture; the loop sets it before each
  // question.
  static std::uint64_t type = 0;
  systemCalls().fstatfs = [](int, struct statfs* info) {
    *info = {};
    // The integer type of f_type differs between platforms, hence the cast to the field's own
    // type.
    info->f_type = static_cast<decltype(info->f_type)>(type);
    return 0;
  };
  struct Case {
    std::uint64_t type;
    bool unannounced;
  };
  constexpr std::uint64_t kExt4 = 0xEF53;
  constexpr std::uint64_t kTmpfs = 0x01021994;
  for (Case c : {Case{kFuseMagic, true}, Case{kNfsMagic, true}, Case{kCifsMagic, true},
                 Case{kSmb2Magic, true}, Case{kSmbMagic, true}, Case{kCephMagic, true},
                 Case{kExt4, false}, Case{kTmpfs, false}}) {
    type = c.type;
    EXPECT_EQ(changesMayGoUnannounced(board.path()), c.unannounced) << std::hex << c.type;
  }
  // A file system that cannot be asked counts as local, as the store lock takes it.
  systemCalls().fstatfs = [](int, struct statfs*) {
    errno = EIO;
    return -1;
  };
  EXPECT_FALSE(changesMayGoUnannounced(board.path()));
  systemCalls() = saved;
}

TEST(EventWaitTest, SaysWhenTheWaitIsRefused) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  // A closed descriptor ends the wait at once, which is no time-out.
  const int closed[] = {pipeEnds[0]};
  ReadableWait waited = waitForReadable(closed, 1000ms);
  EXPECT_EQ(waited.error, EBADF);
  EXPECT_EQ(waited.readable, std::vector<bool>{false});
}

TEST(EventWaitTest, LeavesOutMissingDescriptorsAndKeepsItsTime) {
  // With no real descriptor the wait must still last its whole timeout and give one false for each
  // entry.
  const int none[] = {-1, -1};
  auto before = std::chrono::steady_clock::now();
  std::vector<bool> readable = waitUntilReadable(none, 30ms);
  EXPECT_EQ(readable, (std::vector<bool>{false, false}));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms);
}

}  // namespace
}  // namespace morvidan
