#include "platform/mount_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testsupport/temp_dir.h"

namespace morvidan {
namespace {

using hosttest::TempDir;

constexpr std::string_view kTable =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
    "40 28 0:40 / /srv/my\\040board rw,nosuid master:7 propagate_from:2 - nfs4 "
    "files:/export/bbs rw,vers=4.2,hard,local_lock=none\n"
    "41 28 0:41 / /srv rw - tmpfs tmpfs rw,size=1024k\n"
    "not a mount line\n"
    "42 41 0:42 / /srv/bbs rw,relatime - fuse.glusterfs 10.0.0.1:board "
    "rw,user_id=0,group_id=0,allow_other";

TEST(MountInfoTest, ReadsEachFieldAndUndoesEscapes) {
  std::vector<MountRecord> records = parseMountInfo(kTable);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[1],
            (MountRecord{"/", "ext4", "/dev/sda1", "rw,relatime", "rw,errors=remount-ro", "8:1"}));
  // Optional fields before the dash are skipped; an escaped space is a space.
  EXPECT_EQ(records[2], (MountRecord{"/srv/my board", "nfs4", "files:/export/bbs", "rw,nosuid",
                                     "rw,vers=4.2,hard,local_lock=none", "0:40"}));
  // The last line has no newline.
  EXPECT_EQ(records[4].type, "fuse.glusterfs");
  EXPECT_EQ(records[4].superOptions, "rw,user_id=0,group_id=0,allow_other");
}

TEST(MountInfoTest, APathIsOnTheLastMountAboveIt) {
  std::vector<MountRecord> records = parseMountInfo(kTable);
  const struct {
    const char* path;
    const char* device;
    const char* mountPoint;
  } cases[] = {
      {"/", "", "/"},
      {"/home/bbs/morvidan.dat", "", "/"},
      {"/srv/bbs/morvidan.dat", "", "/srv/bbs"},
      {"/srv/bbs", "", "/srv/bbs"},
      {"/srv/bbsx/morvidan.dat", "", "/srv"},  // a name that only begins like a mount point
      {"/srv/my board/morvidan.dat", "", "/srv/my board"},
      // /srv was mounted over /srv/my board, which its files' device shows.
      {"/srv/my board/morvidan.dat", "0:41", "/srv"},
      {"/srv/bbs/morvidan.dat", "0:99", "/srv/bbs"},  // a device no line has counts for nothing
      {"/proc/1", "", "/proc"},                       // /proc is listed before /, which is above it
  };
  for (const auto& c : cases) {
    const MountRecord* found = mountOfPath(records, c.path, c.device);
    ASSERT_NE(found, nullptr) << c.path;
    EXPECT_EQ(found->mountPoint, c.mountPoint) << c.path << " " << c.device;
  }
  EXPECT_EQ(mountOfPath(parseMountInfo(""), "/srv"), nullptr);
}

TEST(MountInfoTest, FindsTheFileSystemOfARealFileThroughLinks) {
  TempDir dir;
  std::ofstream(dir.host("morvidan.dat")) << "x";
  std::filesystem::create_symlink(dir.host("morvidan.dat"), dir.host("link"));
  FileSystemOf found = fileSystemOf(dir.host("link"));
  EXPECT_EQ(found.path, std::filesystem::canonical(dir.host("morvidan.dat")).string());
  ASSERT_TRUE(found.mount);
  EXPECT_TRUE(found.path.starts_with(found.mount->mountPoint));
  EXPECT_NE(found.magic, 0u);
  FileSystemOf proc = fileSystemOf("/proc/self");
  ASSERT_TRUE(proc.mount);
  EXPECT_EQ(proc.mount->type, "proc");
  EXPECT_EQ(fileSystemOf(dir.host("missing")).path, "");
}

}  // namespace
}  // namespace morvidan
