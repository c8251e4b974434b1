/*
 * Sets the forecasts of checkWriteOpen against what LinuxHost then really does, and requires the
 * same result under the same operation name. The look comes before the real open, which may create
 * or replace the file and so change the answer. These comparisons run through runUnprivileged,
 * since root passes most permission checks; those that need another user's file are skipped unless
 * the test starts as root. The last two tests cover names that differ in case and the owner of a
 * file.
 */
#include "platform/access_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/linux_host.h"
#include "testsupport/host_test_support.h"
#include "testsupport/process_support.h"
#include "testsupport/unprivileged.h"

namespace morvidan {
namespace {

using hosttest::entriesOf;
using hosttest::TempDir;
using hosttest::writeHostFile;

// What an open did: nothing (it succeeded) or the failure it threw.
struct Refusal {
  SystemResult result;
  std::string operation;
  // Compares the operation as well as the result, so a right refusal under the wrong name still
  // fails; two opens that both succeed compare equal as empty optionals.
  bool operator==(const Refusal&) const = default;
};

// Catches HostError only; any other exception goes on up and fails the test.
std::optional<Refusal> refusalOf(const std::function<void()>& open) {
  try {
    open();
    return std::nullopt;
  } catch (const HostError& error) {
    return Refusal{error.result, error.operation};
  }
}

std::string shown(const std::optional<Refusal>& refusal) {
  if (!refusal) return "opened";
  return refusal->operation + " failed with result " +
         std::to_string(static_cast<int>(refusal->result));
}

// Everything under the directory: names, sizes, modes and times (some files may not be read).
std::string contentsOf(const std::string& directory) {
  std::string listing;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    struct stat info;
    // lstat describes a link itself and not its target, so a changed link would show too.
    EXPECT_EQ(lstat(entry.path().c_str(), &info), 0);
    // The nanoseconds reveal a file touched within the same second.
    listing += entry.path().string() + " " + std::to_string(info.st_size) + " " +
               std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_nsec) + " " +
               std::to_string(info.st_mtim.tv_sec) + "\n";
  }
  return listing;
}

// `make` lays out a fresh directory, and `target` is the path that is then looked at and opened
// there.
struct Case {
  const char* name;
  std::function<void(const TempDir&)> make;
  std::string target;  // inside the directory
};

TEST(AccessCheckTest, SaysWhatTheRealOpenDoesAndChangesNothing) {
  const Case cases[] = {
      {"a writable file", [](const TempDir& d) { writeHostFile(d.host("f"), "x"); }, "f"},
      {"a read-only file",
       [](const TempDir& d) {
         writeHostFile(d.host("f"), "x");
         chmod(d.host("f").c_str(), 0444);
       },
       "f"},
      {"a write-only file",
       [](const TempDir& d) {
         writeHostFile(d.host("f"), "x");
         // Tells the opens apart: a replacement asks only for writing, an append and a lock for
         // reading as well.
         chmod(d.host("f").c_str(), 0222);
       },
       "f"},
      {"a missing file", [](const TempDir&) {}, "f"},
      {"a missing file in a read-only directory",
       [](const TempDir& d) {
         std::filesystem::create_directory(d.host("ro"));
         chmod(d.host("ro").c_str(), 0555);
       },
       "ro/f"},
      {"a writable file in a read-only directory",
       [](const TempDir& d) {
         // The file has to be written before the directory loses its write bit. Afterwards a
         // replacement is refused, as it needs a new file there, while an append in place still
         // works.
         std::filesystem::create_directory(d.host("ro"));
         writeHostFile(d.host("ro/f"), "x");
         chmod(d.host("ro").c_str(), 0555);
       },
       "ro/f"},
      {"a directory", [](const TempDir& d) { std::filesystem::create_directory(d.host("f")); },
       "f"},
      {"a missing directory on the way", [](const TempDir&) {}, "no/f"},
      {"a link to a read-only file",
       [](const TempDir& d) {
         writeHostFile(d.host("f"), "x");
         chmod(d.host("f").c_str(), 0444);
         // The look must judge the read-only file behind the link, not the link's own mode.
         std::filesystem::create_symlink(d.host("f"), d.host("l"));
       },
       "l"},
  };
  const struct {
    WriteOpen how;
    std::function<void(LinuxHost&, const std::string&)> open;
  } opens[] = {
      {WriteOpen::replace, [](LinuxHost& h, const std::string& n) { h.abandon(h.openOutput(n)); }},
      {WriteOpen::append, [](LinuxHost& h, const std::string& n) { h.abandon(h.openAppend(n)); }},
      {WriteOpen::lock,
       [](LinuxHost& h, const std::string& n) {
         // Nobody else holds the lock in a fresh directory, so a false here would be a failure and
         // not a refusal to compare.
         EXPECT_TRUE(h.tryLock(n));
         h.unlock();
       }},
  };
  for (const Case& c : cases) {
    for (const auto& open : opens) {
      SCOPED_TRACE(std::string(c.name) + ", open " + std::to_string(static_cast<int>(open.how)));
      // New for each pair, because a real open may create the file and turn the case of a missing
      // file into another one for the next open.
      TempDir dir;
      c.make(dir);
      // Permission bits bind only a user without root's powers.
      hosttest::runUnprivileged(dir.path(), [&] {
        // Taken around the look alone; the real open further down may change the directory.
        const std::string before = contentsOf(dir.path());
        std::optional<Refusal> looked =
            refusalOf([&] { checkWriteOpen(dir.dos(c.target), open.how); });
        EXPECT_EQ(contentsOf(dir.path()), before) << "the look changed the directory";
        LinuxHost host;
        std::optional<Refusal> real = refusalOf([&] { open.open(host, dir.dos(c.target)); });
        EXPECT_EQ(looked, real) << "looked: " << shown(looked) << ", real: " << shown(real);
      });
    }
  }
}

// A file of root's that the unprivileged user may write through its group, in a directory that
// user may write in, with the directory's mode given.
struct OthersFile {
  TempDir board;
  TempDir handed;  // the unprivileged user's own, so that the board stays root's
  // The checks are EXPECT and not ASSERT because ASSERT returns from the function, which a
  // constructor does not allow.
  OthersFile(mode_t directoryMode, mode_t fileMode) {
    writeHostFile(board.host("f"), "x");
    EXPECT_EQ(chown(board.host("f").c_str(), 0, process::kUnprivilegedId), 0);
    EXPECT_EQ(chmod(board.host("f").c_str(), fileMode), 0);
    EXPECT_EQ(chmod(board.path().c_str(), directoryMode), 0);
  }
};

TEST(AccessCheckTest, InAStickyDirectoryOnlyAFileOfThisUsersMayBeReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a file that another user may write";
  // The modes let everyone write both the file and the directory, so only the sticky bit is left
  // to refuse the rename.
  OthersFile others(01777, 0666);
  hosttest::runUnprivileged(others.handed.path(), [&] {
    LinuxHost host;
    const std::string theirs = others.board.dos("f");
    EXPECT_FALSE(mayReplace(others.board.host("f")));
    std::optional<Refusal> looked = refusalOf([&] { checkWriteOpen(theirs, WriteOpen::rename); });
    // The open succeeds: only the rename at the commit is refused.
    EXPECT_EQ(refusalOf([&] { checkWriteOpen(theirs, WriteOpen::replace); }), std::nullopt);
    FileHandle out = host.openOutput(theirs);
    std::optional<Refusal> real = refusalOf([&] { host.commit(out); });
    // The refused commit leaves the replacement unfinished, and this gives it up.
    host.abandon(out);
    // Without this, two empty results would compare equal and the test would pass although nothing
    // was refused.
    ASSERT_TRUE(real) << "the rename over another user's file was let through";
    EXPECT_EQ(looked, real) << "looked: " << shown(looked) << ", real: " << shown(real);
    // A file of this user's own in the same directory is replaced.
    const std::string mine = others.board.dos("mine");
    // The first commit creates the file as this user's own; the commit at the end of the test then
    // replaces it.
    host.commit(host.openOutput(mine));
    EXPECT_TRUE(mayReplace(others.board.host("mine")));
    EXPECT_EQ(refusalOf([&] { checkWriteOpen(mine, WriteOpen::rename); }), std::nullopt);
    EXPECT_EQ(refusalOf([&] { host.commit(host.openOutput(mine)); }), std::nullopt);
  });
}

// With 0464 the group may write, so the first replacement goes through; the new file belongs to
// this user, whose owner bits allow only reading, and the second one is refused. With 0664 and
// 0666 the owner may write, and replacing goes on working.
TEST(AccessCheckTest, AReplacementIsJudgedByTheBitsItKeepsForItsNewOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a file that another user may write";
  struct {
    mode_t mode;
    bool writableAgain;
  } const cases[] = {{0464, false}, {0664, true}, {0666, true}};
  for (const auto& c : cases) {
    // The mode is printed in decimal: 0464 appears as 308.
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    // A directory without the sticky bit, so that the file's own bits alone decide.
    OthersFile others(0777, c.mode);
    hosttest::runUnprivileged(others.handed.path(), [&] {
      const std::string name = others.board.dos("f");
      // Told before the first replacement, of the second one.
      std::optional<Refusal> foretold =
          refusalOf([&] { checkWriteOpen(name, WriteOpen::replace, WriteTarget::replaced); });
      LinuxHost host;
      // The file passes from root to this user here, so the forecast above had to be made earlier.
      host.commit(host.openOutput(name));
      struct stat info;
      ASSERT_EQ(stat(others.board.host("f").c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, geteuid()) << "the replacement kept another user as its owner";
      std::optional<Refusal> real = refusalOf([&] { host.abandon(host.openOutput(name)); });
      EXPECT_EQ(foretold, real) << "foretold: " << shown(foretold) << ", real: " << shown(real);
      // Holds the outcome to the table too, since a forecast and an open that were wrong in the
      // same way would still agree.
      EXPECT_EQ(!real, c.writableAgain) << shown(real);
      // Once replaced, the file as it is and the replacement are one.
      EXPECT_EQ(refusalOf([&] { checkWriteOpen(name, WriteOpen::append, WriteTarget::replaced); }),
                refusalOf([&] { host.abandon(host.openAppend(name)); }));
    });
  }
}

TEST(AccessCheckTest, FindsTheNamesThatDifferInCaseOnly) {
  TempDir dir;
  for (const char* name : {"NODE1.LOG", "node1.log", "Node1.Log", "node1.logx", "NODE2.LOG"}) {
    writeHostFile(dir.host(name), "");
  }
  // Byte order puts NODE1.LOG first, as a capital O sorts before a small one. node1.logx is longer
  // and NODE2.LOG has another digit, so neither is a twin.
  EXPECT_EQ(caseTwinsOf(dir.host("node1.log")),
            (std::vector<std::string>{"NODE1.LOG", "Node1.Log"}));
  EXPECT_EQ(caseTwinsOf(dir.host("NODE2.LOG")), std::vector<std::string>{});
  // A missing name has twins too: the files a new one would stand beside.
  EXPECT_EQ(caseTwinsOf(dir.host("node2.log")), std::vector<std::string>{"NODE2.LOG"});
  // The directory cannot be listed, which gives an empty list and no error.
  EXPECT_EQ(caseTwinsOf(dir.host("missing/f")), std::vector<std::string>{});
}

TEST(AccessCheckTest, TellsTheOwnerOfAFile) {
  TempDir dir;
  writeHostFile(dir.host("f"), "x");
  FileOwner owner = ownerOf(dir.host("f"));
  EXPECT_TRUE(owner.isThisUser);
  EXPECT_TRUE(owner.inThisGroup);
  // Both sides fall back on the number when the user has no name, so this holds for such a user
  // too.
  EXPECT_EQ(owner.user, thisUserName());
  EXPECT_FALSE(owner.group.empty());
  // A file that cannot be looked at leaves the fields at their defaults.
  EXPECT_EQ(ownerOf(dir.host("missing")).user, "");
}

}  // namespace
}  // namespace morvidan
