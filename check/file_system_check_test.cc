/*
 * Feeds mount-table lines, statfs type numbers and FUSE command lines to judgeFileSystem and
 * checks the sentence and the unsafe flag it gives back. Each line in the table goes through
 * parseMountInfo first, so the parser and the judge are tested together. The other tests build the
 * file system by hand without a mount record, or run reportFileSystem with a probe that never
 * looks at the machine. The tests share only constant tables, so their order does not matter.
 */
#include "check/file_system_check.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace morvidan::check {
namespace {

// One mount-table line, the statfs number and the FUSE server's command line, and what the
// checker must say of a store there.
struct Case {
  const char* name;
  const char* line;
  // The FUSE cases all carry 0x65735546, whichever program serves them, so there the type field of
  // the line has to tell ceph-fuse, GlusterFS, sshfs and rclone apart.
  std::uint64_t magic;
  // One string for each argument, the program's name first. Empty for kernel mounts, and for a
  // FUSE mount whose client's command line is not known.
  std::vector<std::string> server;
  // Looked for anywhere in the sentence, so it may be a fragment; the longer texts also pin down
  // how the source and the mount point are written.
  const char* says;  // a part of the sentence that only this verdict has
  // False also covers the cases where the checker is unsure: an unknown type, or a GlusterFS
  // client it cannot see, gets a cautious sentence but no flag.
  bool unsafe;
};

// Names no timeout at all, so the judge has to fall back on 1 s for both, as the case that uses it
// expects.
const std::vector<std::string> kGlusterDefault = {
    "/usr/sbin/glusterfs", "--volfile-server=10.0.0.1", "--volfile-id=board", "/srv/bbs"};
// Gives timeouts in both spellings, "--name=0" in one argument and "--name" followed by "0" in the
// next, so that the reading of each form is covered.
const std::vector<std::string> kGlusterTuned = {"/usr/sbin/glusterfs",  "--volfile-server=10.0.0.1",
                                                "--volfile-id=board",   "--entry-timeout=0",
                                                "--attribute-timeout",  "0",
                                                "--negative-timeout=0", "/srv/bbs"};
// One timeout at 0 is not enough: the attribute timeout still counts as 1 s, and the verdict stays
// unsafe.
const std::vector<std::string> kGlusterEntryOnly = {"glusterfs", "--entry-timeout=0", "/srv/bbs"};

// The lines have the layout of /proc/self/mountinfo. The type, source and superblock options
// follow a lone "-", and the number of fields before it varies: the ext4 line has the extra field
// shared:1, the others have none. A parser that counted fields from the left would fail on one
// kind or the other.
const Case kCases[] = {
    {"ext4",
     "28 1 8:1 / /srv/bbs rw,relatime shared:1 - ext4 /dev/sda1 rw",
     0xef53,
     {},
     "is on ext4 (/dev/sda1, mounted at /srv/bbs), a file system of this machine: fine for "
     "nodes on this machine.",
     false},
    {"tmpfs",
     "30 1 0:30 / /srv/bbs rw - tmpfs tmpfs rw,size=65536k",
     0x01021994,
     {},
     "is on tmpfs (tmpfs, mounted at /srv/bbs), a file system of this machine: fine for nodes "
     "on this machine.",
     false},
    {"ceph kernel",
     "31 1 0:31 / /srv/bbs rw - ceph 10.0.0.1:6789:/ rw,name=admin",
     0x00c36400,
     {},
     "is on CephFS through the kernel's client (10.0.0.1:6789:/, mounted at /srv/bbs): fine "
     "for nodes on this machine and on other machines, with Ceph's default settings.",
     false},
    {"ceph-fuse",
     "32 1 0:32 / /srv/bbs rw,relatime - fuse.ceph-fuse ceph-fuse rw,user_id=0,group_id=0",
     0x65735546,
     {},
     "is on CephFS through ceph-fuse (ceph-fuse, mounted at /srv/bbs): fine",
     false},
    {"gluster, client unseen",
     "33 1 0:33 / /srv/bbs rw - fuse.glusterfs 10.0.0.1:board rw,user_id=0,allow_other",
     0x65735546,
     {},
     "fine for nodes on other machines only with its caches off",
     false},
    {"gluster default timeouts",
     "33 1 0:33 / /srv/bbs rw - fuse.glusterfs 10.0.0.1:board rw,user_id=0,allow_other", 0x65735546,
     kGlusterDefault,
     "its client's entry timeout 1 s and attribute timeout 1 s: unsafe if nodes run on other "
     "machines",
     true},
    {"gluster only the entry timeout 0",
     "33 1 0:33 / /srv/bbs rw - fuse.glusterfs 10.0.0.1:board rw,user_id=0,allow_other", 0x65735546,
     kGlusterEntryOnly, "entry timeout 0 s and attribute timeout 1 s: unsafe", true},
    {"gluster tuned",
     "33 1 0:33 / /srv/bbs rw - fuse.glusterfs 10.0.0.1:board rw,user_id=0,allow_other", 0x65735546,
     kGlusterTuned,
     "its client's entry and attribute timeouts 0: fine for nodes on other machines only if the "
     "volume's performance translators are off too",
     false},
    {"nfs4 with locks",
     "40 1 0:40 / /srv/bbs rw,relatime - nfs4 files:/bbs rw,vers=4.2,hard,local_lock=none",
     0x6969,
     {},
     "with record locks and close-to-open: expected to be fine",
     false},
    {"nfs nolock",
     "41 1 0:41 / /srv/bbs rw - nfs files:/bbs rw,vers=3,nolock,proto=tcp",
     0x6969,
     {},
     "with nolock: unsafe if nodes run on other machines: its record locks stay on this client",
     true},
    {"nfs local_lock=posix",
     "42 1 0:42 / /srv/bbs rw - nfs files:/bbs rw,vers=3,local_lock=posix",
     0x6969,
     {},
     "with local_lock=posix: unsafe if nodes run on other machines",
     true},
    {"nfs local_lock=flock leaves record locks shared",
     "42 1 0:42 / /srv/bbs rw - nfs files:/bbs rw,vers=3,local_lock=flock",
     0x6969,
     {},
     "with record locks and close-to-open",
     false},
    {"nfs nocto",
     "43 1 0:43 / /srv/bbs rw - nfs4 files:/bbs rw,vers=4.1,nocto",
     0x6969,
     {},
     "with nocto: unsafe if nodes run on other machines: a node can read the store from its cache",
     true},
    {"cifs",
     "44 1 0:44 / /srv/bbs rw - cifs //files/bbs rw,vers=3.1.1,cache=strict",
     0xff534d42,
     {},
     "is on SMB (//files/bbs, mounted at /srv/bbs) with byte-range locks: expected",
     false},
    {"cifs nobrl",
     "45 1 0:45 / /srv/bbs rw - cifs //files/bbs rw,vers=3.1.1,nobrl",
     0xff534d42,
     {},
     "with nobrl: unsafe if nodes run on other machines: its byte-range locks stay",
     true},
    {"sshfs",
     "46 1 0:46 / /srv/bbs rw - fuse.sshfs bbs@files:/bbs rw,user_id=0",
     0x65735546,
     {},
     "is on sshfs (bbs@files:/bbs, mounted at /srv/bbs): unsafe if nodes run on other machines",
     true},
    {"rclone",
     "47 1 0:47 / /srv/bbs rw - fuse.rclone remote:bbs rw,user_id=0",
     0x65735546,
     {},
     "is on rclone (remote:bbs, mounted at /srv/bbs): unsafe",
     true},
    {"another fuse",
     "48 1 0:48 / /srv/bbs rw - fuse.mystery mystery rw,user_id=0",
     0x65735546,
     {},
     "is on the FUSE file system fuse.mystery",
     false},
    {"unknown type",
     "49 1 0:49 / /srv/bbs rw - weirdfs /dev/x rw",
     0x1234,
     {},
     "is on weirdfs (/dev/x, mounted at /srv/bbs): fine for nodes on this machine; the checker "
     "does not know",
     false},
};

TEST(FileSystemCheckTest, EachMountHasItsSentenceAndVerdict) {
  for (const Case& c : kCases) {
    // Adds the case's name to a failure message; without it a failure in the loop would not tell
    // which mount it was about.
    SCOPED_TRACE(c.name);
    std::vector<MountRecord> records = parseMountInfo(c.line);
    // An assertion and not an expectation, because records[0] is read next and would be out of
    // range if the line gave no record.
    ASSERT_EQ(records.size(), 1u);
    // The store's path lies under /srv/bbs, the mount point in each line of the table.
    FileSystemOf fileSystem{"/srv/bbs/morvidan.dat", records[0], c.magic, c.server};
    FileSystemVerdict verdict = judgeFileSystem(fileSystem);
    EXPECT_NE(verdict.sentence.find(c.says), std::string::npos) << verdict.sentence;
    EXPECT_EQ(verdict.unsafe, c.unsafe) << verdict.sentence;
    // One sentence: no line break, ending in a full stop.
    EXPECT_EQ(verdict.sentence.find('\n'), std::string::npos);
    EXPECT_EQ(verdict.sentence.back(), '.');
  }
}

// With no mount record the statfs number is all there is to go by: the one for Ceph still names
// CephFS, and 0 leads to a sentence that says nothing was found.
TEST(FileSystemCheckTest, WithoutAMountLineTheTypeNumberNamesCephFs) {
  FileSystemOf ceph{"/srv/bbs/morvidan.dat", std::nullopt, kCephMagic, {}};
  // Searching backwards from position 0 can match only at the front, so the result is 0 exactly
  // when the sentence begins with these words. The colon straight after "CephFS" shows that no
  // source or mount point is given.
  EXPECT_EQ(judgeFileSystem(ceph).sentence.rfind("is on CephFS: fine", 0), 0u);
  FileSystemOf unknown{"/srv/bbs/morvidan.dat", std::nullopt, 0, {}};
  EXPECT_NE(judgeFileSystem(unknown).sentence.find("could not find"), std::string::npos);
}

TEST(FileSystemCheckTest, AFitFileSystemIsReportedOnOutputAnUnfitOneOnErrors) {
  for (bool nolock : {false, true}) {
    // Gives the same NFS mount both times; only the nolock option differs, so it alone decides
    // which stream gets the line.
    FileSystemProbe probe = [nolock](const std::string& path) {
      std::string line = std::string("41 1 0:41 / /srv/bbs rw - nfs files:/bbs rw,vers=3") +
                         (nolock ? ",nolock" : "");
      // Answers "." with the full directory and anything else with "?". The line expected below
      // starts with /srv/bbs, which proves both that the path was handed on unchanged and that the
      // path printed is the probe's, not the caller's.
      return FileSystemOf{path == "." ? "/srv/bbs" : "?", parseMountInfo(line)[0], kNfsMagic, {}};
    };
    std::ostringstream out;
    std::ostringstream err;
    bool fit = reportFileSystem(probe, ".", out, err);
    EXPECT_EQ(fit, !nolock);
    std::string line = (nolock ? err : out).str();
    EXPECT_EQ(line.rfind("/srv/bbs: is on NFS (files:/bbs, mounted at /srv/bbs)", 0), 0u) << line;
    EXPECT_EQ(line.back(), '\n');
    // The other stream must stay empty, so a verdict is never written to both.
    EXPECT_EQ((nolock ? out : err).str(), "");
  }
}

}  // namespace
}  // namespace morvidan::check
