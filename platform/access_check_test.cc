/*
 * Holds the write look against real opens in a temporary directory, and checks the owner lookup on
 * a file just made. For each pair of a prepared target and a kind of open, the look runs first,
 * the directory listing is compared, and only then does LinuxHost do the open for real. Both
 * outcomes are reduced to an optional Refusal, so one comparison covers success, the result code
 * and the operation name.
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
  bool operator==(const Refusal&) const = default;
};

// Catches only HostError, so that another exception is not mistaken for a refusal.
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
    // lstat describes a link itself, not its target, so a link replaced by a file would show up.
    // The modification time, down to nanoseconds, can betray a write that leaves the size alone.
    struct stat info;
    EXPECT_EQ(lstat(entry.path().c_str(), &info), 0);
    listing += entry.path().string() + " " + std::to_string(info.st_size) + " " +
               std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_nsec) + " " +
               std::to_string(info.st_mtim.tv_sec) + "\n";
  }
  return listing;
}

struct Case {
  const char* name;
  std::function<void(const TempDir&)> make;
  std::string target;  // inside the directory
};

// Nine targets times three kinds of open make 27 rounds. No expected outcome is written down: the
// real open is the standard, so a change in how LinuxHost opens files must be matched in
// checkWriteOpen.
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
         // Tells a replacement, which needs no read right, from an append or a lock, which need
         // both rights.
         chmod(d.host("f").c_str(), 0222);
       },
       "f"},
      {"a missing file", [](const TempDir&) {}, "f"},
      {"a missing file in a read-only directory",
       [](const TempDir& d) {
         std::filesystem::create_directory(d.host("ro"));
         // 0555 still lets the directory be searched, so the file is found missing and the refusal
         // comes from the lack of a right to create.
         chmod(d.host("ro").c_str(), 0555);
       },
       "ro/f"},
      {"a writable file in a read-only directory",
       [](const TempDir& d) {
         std::filesystem::create_directory(d.host("ro"));
         // Written before the mode is changed, because the directory then takes no new file from
         // an ordinary user.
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
         EXPECT_TRUE(h.tryLock(n));
         h.unlock();
       }},
  };
  for (const Case& c : cases) {
    for (const auto& open : opens) {
      SCOPED_TRACE(std::string(c.name) + ", open " + std::to_string(static_cast<int>(open.how)));
      // Fresh for each pair, since a real append or lock may leave behind a file that the next
      // round would find.
      TempDir dir;
      c.make(dir);
      // Permission bits bind only a user without root's powers.
      hosttest::runUnprivileged(dir.path(), [&] {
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

TEST(AccessCheckTest, TellsTheOwnerOfAFile) {
  TempDir dir;
  writeHostFile(dir.host("f"), "x");
  FileOwner owner = ownerOf(dir.host("f"));
  EXPECT_TRUE(owner.isThisUser);
  EXPECT_TRUE(owner.inThisGroup);
  EXPECT_EQ(owner.user, thisUserName());
  EXPECT_FALSE(owner.group.empty());
  // A path that cannot be looked at leaves the owner empty instead of throwing, which is how a
  // caller can tell.
  EXPECT_EQ(ownerOf(dir.host("missing")).user, "");
}

}  // namespace
}  // namespace morvidan
