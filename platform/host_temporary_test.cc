/*
 * Tries the naming, clearing and replacing of temporary files on real directories and processes.
 * Names built by temporaryNameFor are read back by temporaryOwner, and short-lived children supply
 * the process ids of makers that are gone or ended but unreaped. The replacement tests write
 * through openOutputFile and list the directory around commitFile or abandonFile, for both kinds
 * of temporary. Each test that touches the disk uses a TempDir of its own, so that whole listings
 * can be compared.
 */
#include "platform/host_temporary.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host_file.h"
#include "platform/linux_host.h"
#include "testsupport/host_test_support.h"

namespace morvidan {
namespace {

using hosttest::entriesOf;
using hosttest::readHostFile;
using hosttest::TempDir;
using hosttest::writeHostFile;

// The id of a process that has ended and been reaped.
pid_t goneProcess() {
  pid_t child = fork();
  // _exit leaves out the exit handlers and output buffers inherited from the test program. Once
  // waitpid has reaped the child, kill(pid, 0) fails with ESRCH.
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// The id of a process that has ended but is not reaped yet, as a killed run whose parent has
// not waited for it; reap it with waitpid.
pid_t unreapedProcess() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  siginfo_t info{};
  // WNOWAIT waits for the end but leaves the child unreaped. kill(pid, 0) still succeeds for it,
  // so processIsGone has to find the state Z in /proc.
  waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
  return child;
}

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(TemporaryNameTest, SaysWhichMachineAndProcessMadeIt) {
  const std::string machine = machineTag();
  EXPECT_EQ(machine.find('.'), std::string::npos) << machine;
  EXPECT_EQ(machine.find('/'), std::string::npos) << machine;
  struct Case {
    std::string target;
    pid_t pid;
  };
  // The second target itself ends like a temporary, which does no harm because temporaryOwner
  // reads from the end. The third must be cut, and its seven-digit process id is within the nine
  // digits accepted. The last lies directly in the root.
  const std::vector<Case> cases{
      {"/board/MORVIDAN.DAT", 4321},
      {"/board/name.with.dots.7.tmp", 17},
      {"/board/" + std::string(250, 'L'), 4194304},
      {"/NODE1.POS", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::string path = temporaryNameFor(c.target, machine, c.pid, 123456);
    EXPECT_EQ(path.substr(0, c.target.rfind('/') + 1), c.target.substr(0, c.target.rfind('/') + 1));
    std::string name = nameOf(path);
    // The 250 letters meet the limit exactly: for a machine tag of m bytes the tail takes m + 20
    // and the leading dot 1, so 234 - m letters stay.
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.front(), '.');
    EXPECT_EQ(temporaryOwner(name, machine), c.pid);
    EXPECT_EQ(temporaryOwner(name, "other-machine"), std::nullopt);
  }
}

TEST(TemporaryNameTest, OnlyAnotherTemporaryOfTheSameMachineHasAnOwner) {
  // Parts come off the end in turn: ".STORE.DAT.m1.42.0.tmp" loses ".tmp", "0", ".", "42", ".",
  // "m1" and ".", which leaves ".STORE.DAT". With "xm1" the tag matches, but an "x" stands where a
  // dot must be. With "4x2" only the 2 is taken as the number, and the x then fails the test for a
  // dot.
  const std::vector<std::pair<std::string, std::optional<pid_t>>> cases{
      {".STORE.DAT.m1.42.0.tmp", 42},
      {".A.m1.7.3.tmp", 7},
      {".STORE.DAT.xm1.42.0.tmp", std::nullopt},  // machine "xm1"
      {".STORE.DAT.m1x.42.0.tmp", std::nullopt},  // machine "m1x"
      {".STORE.DAT.42.0.tmp", std::nullopt},      // no machine in it
      {".m1.42.0.tmp", std::nullopt},             // no target name
      {"STORE.DAT.m1.42.0.tmp", std::nullopt},    // no leading dot
      {".STORE.DAT.m1.42.0.tmpx", std::nullopt},  // not a temporary
      {".STORE.DAT.m1.4x2.0.tmp", std::nullopt},  // no process id
      {".STORE.DAT.m1..0.tmp", std::nullopt},     // no process id
      {".STORE.DAT.m1.42..tmp", std::nullopt},    // no number
      {"STORE.DAT", std::nullopt},
  };
  for (const auto& [name, owner] : cases) {
    EXPECT_EQ(temporaryOwner(name, "m1"), owner) << name;
  }
}

TEST(LeftoverTemporaryTest, OnlyThoseOfThisMachineWhoseProcessIsGoneAreRemoved) {
  TempDir dir;
  const std::string machine = machineTag();
  const pid_t gone = goneProcess();
  const pid_t unreaped = unreapedProcess();
  const std::string target = dir.host("MORVIDAN.DAT");
  struct Case {
    const char* why;
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases{
      {"this machine, process gone", nameOf(temporaryNameFor(target, machine, gone, 0)), true},
      {"this machine, other target, process gone",
       nameOf(temporaryNameFor(dir.host("BULLETIN.BBS"), machine, gone, 5)), true},
      {"this machine, process ended but not reaped",
       nameOf(temporaryNameFor(target, machine, unreaped, 6)), true},
      {"this machine, live process", nameOf(temporaryNameFor(target, machine, getpid(), 1)), false},
      {"this machine, live parent", nameOf(temporaryNameFor(target, machine, getppid(), 2)), false},
      {"another machine, same process id gone",
       nameOf(temporaryNameFor(target, "other-machine", gone, 3)), false},
      {"an unknown maker", ".MORVIDAN.DAT." + std::to_string(gone) + ".4.tmp", false},
      {"a file of the board", "MORVIDAN.DAT", false},
  };
  for (const Case& c : cases) writeHostFile(dir.host(c.name), "partial");
  // A directory under a leftover's name is nothing a run wrote.
  const std::string directory = nameOf(temporaryNameFor(target, machine, gone, 9));
  // Its maker is gone, so it passes the owner checks and is kept by the file type check.
  ASSERT_EQ(mkdir(dir.host(directory).c_str(), 0755), 0);

  removeLeftoverTemporaries(dir.path(), machine);
  // Reaping comes after the clearing; done earlier, it would turn this maker into one that is
  // simply gone.
  waitpid(unreaped, nullptr, 0);

  std::vector<std::string> left = entriesOf(dir.path());
  for (const Case& c : cases) {
    bool kept = std::find(left.begin(), left.end(), c.name) != left.end();
    EXPECT_EQ(kept, !c.removed) << c.why;
  }
  EXPECT_NE(std::find(left.begin(), left.end(), directory), left.end());
}

TEST(LeftoverTemporaryTest, AReplacementOpenedInADirectoryFirstClearsItsLeftovers) {
  TempDir dir;
  const std::string leftover =
      nameOf(temporaryNameFor(dir.host("BULLETIN.BBS"), machineTag(), goneProcess(), 0));
  // Written before openOutput, because removeLeftoverTemporariesOnce goes through a directory a
  // single time per process. It belongs to another target, as clearing goes by directory.
  writeHostFile(dir.host(leftover), "half a bulletin");
  LinuxHost host;
  FileHandle file = host.openOutput(dir.dos("MORVIDAN.DAT"));
  host.commit(file);
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"MORVIDAN.DAT"});
}

bool offersUnnamedFiles(const std::string& directory) {
  // The unnamed file disappears on close, since nothing linked it. Any failure to open counts as
  // not offered.
  int descriptor = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  close(descriptor);
  return true;
}

TEST(ReplacementTest, WhileWrittenHasNoNameOrOneThatSaysWhoMadeIt) {
  for (Temporary kind : {Temporary::unnamedWhereOffered, Temporary::named}) {
    for (bool targetExists : {true, false}) {
      TempDir dir;
      SCOPED_TRACE(std::string(kind == Temporary::named ? "named" : "unnamed where offered") +
                   (targetExists ? ", replacing" : ", creating"));
      if (targetExists) writeHostFile(dir.host("STORE.DAT"), "old");
      HostFile file = openOutputFile(dir.dos("STORE.DAT"), kind);
      ASSERT_EQ(write(file.descriptor, "new", 3), 3);
      std::vector<std::string> during = entriesOf(dir.path());
      std::vector<std::string> before;
      if (targetExists) before.push_back("STORE.DAT");
      // Where the file system has no unnamed files, the first kind is expected to fall back to a
      // named temporary.
      if (kind == Temporary::unnamedWhereOffered && offersUnnamedFiles(dir.path())) {
        EXPECT_EQ(during, before);
      } else {
        // The assertion also keeps front() off an empty list. Beside an existing target, front()
        // is the temporary only if the listing puts its leading dot ahead of the S.
        ASSERT_EQ(during.size(), before.size() + 1);
        EXPECT_EQ(temporaryOwner(during.front(), machineTag()), getpid()) << during.front();
      }
      UnflushedDirectories unflushed;
      commitFile(file, unflushed, false);
      EXPECT_EQ(readHostFile(dir.host("STORE.DAT")), "new");
      EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"STORE.DAT"});
    }
  }
}

TEST(ReplacementTest, AbandonedLeavesNothingOfItself) {
  for (Temporary kind : {Temporary::unnamedWhereOffered, Temporary::named}) {
    TempDir dir;
    writeHostFile(dir.host("STORE.DAT"), "old");
    HostFile file = openOutputFile(dir.dos("STORE.DAT"), kind);
    ASSERT_EQ(write(file.descriptor, "new", 3), 3);
    abandonFile(file);
    EXPECT_EQ(readHostFile(dir.host("STORE.DAT")), "old");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"STORE.DAT"});
  }
}

}  // namespace
}  // namespace morvidan
