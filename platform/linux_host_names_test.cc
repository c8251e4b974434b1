/*
 * Tests how the host turns DOS names into Linux files: lookup without regard to case, separators
 * and drives, the case of new files, the errors for missing names, the working directory and file
 * identity. The tests lay out files with direct file system calls and then reach them through the
 * host by DOS names. readWhole shows by its content which file was found, and resultOf turns an
 * expected HostError into a value to compare. Tests of the working directory also put the process
 * back where it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux_host.h"
#include "testsupport/host_test_support.h"
#include "testsupport/unprivileged.h"

namespace morvidan {
namespace {

using hosttest::entriesOf;
using hosttest::readHostFile;
using hosttest::TempDir;
using hosttest::writeHostFile;

// Shrinks the buffer to the bytes really read, so a short read shows as shorter content and not as
// trailing zeros. A HostError from the open passes through to the test.
std::string readWhole(Host& host, const std::string& dosName) {
  FileHandle file = host.openInput(dosName);
  std::string content(host.sizeOf(file), '\0');
  content.resize(host.readAt(file, 0, content.data(), content.size()));
  host.abandon(file);
  return content;
}

SystemResult resultOf(const std::function<void()>& open) {
  try {
    open();
  } catch (const HostError& error) {
    return error.result;
  }
  // Records the failure before returning, so a test that expects SystemResult::other cannot pass
  // when nothing was thrown.
  ADD_FAILURE() << "no HostError thrown";
  return SystemResult::other;
}

class HostNamesTest : public ::testing::Test {
 protected:
  TempDir dir;
  LinuxHost host;
};

// Each of files is written with its own name as content, so found, the content expected, names the
// file that was chosen.
struct CaseLookup {
  std::vector<std::string> files;
  std::string asked;
  std::string found;
};

TEST_F(HostNamesTest, FindsEachFileCaseInsensitivelyPreferringExactCaseThenByteOrder) {
  // An exact match wins, as "Notes" does in the third row. Otherwise the first in byte order wins,
  // where capitals come before small letters: "nOTES" matches none of the three exactly and gets
  // "NOTES". The order in which the files are created changes between rows and must not matter.
  const CaseLookup cases[] = {
      {{"node1.cfg"}, "NODE1.CFG", "node1.cfg"},
      {{"NOTES", "Notes", "notes"}, "notes", "notes"},
      {{"NOTES", "Notes", "notes"}, "Notes", "Notes"},
      {{"notes", "Notes", "NOTES"}, "nOTES", "NOTES"},
      {{"b.dat", "B.dat"}, "b.DAT", "B.dat"},
      {{"a_b", "A_B"}, "A_b", "A_B"},
  };
  int number = 0;
  for (const CaseLookup& lookup : cases) {
    SCOPED_TRACE(lookup.asked);
    // Each case gets a directory of its own, or the "NOTES" files of one row would be candidates
    // in the next.
    std::string sub = "case" + std::to_string(number++);
    std::filesystem::create_directory(dir.host(sub));
    for (const std::string& name : lookup.files) writeHostFile(dir.host(sub + "/" + name), name);
    EXPECT_EQ(readWhole(host, dir.dos(sub + "/" + lookup.asked)), lookup.found);
  }
}

TEST_F(HostNamesTest, FoldsOnlyAsciiLetters) {
  // The bytes C9 and E9 differ by hex 20, just as an ASCII capital and its small letter do, so
  // folding by that bit alone would wrongly match them. The letters before them are folded, but
  // this byte must be equal.
  writeHostFile(dir.host("caf\xC9"), "latin");
  EXPECT_EQ(resultOf([&] { host.openInput(dir.dos("caf\xE9")); }), SystemResult::fileNotFound);
  EXPECT_EQ(readWhole(host, dir.dos("CAF\xC9")), "latin");
}

TEST_F(HostNamesTest, FindsDirectoriesOnTheWayCaseInsensitively) {
  std::filesystem::create_directories(dir.host("Data/Inner"));
  writeHostFile(dir.host("Data/Inner/file.txt"), "deep");
  std::filesystem::create_directory(dir.host("Logs"));
  std::filesystem::create_directory(dir.host("LOGS"));
  writeHostFile(dir.host("Logs/x"), "mixed");
  writeHostFile(dir.host("LOGS/x"), "upper");
  EXPECT_EQ(readWhole(host, dir.dos("DATA\\inner\\FILE.TXT")), "deep");
  // The exact "Logs" wins here; "logs" on the next line matches neither directory exactly and gets
  // "LOGS", the first in byte order.
  EXPECT_EQ(readWhole(host, dir.dos("Logs\\x")), "mixed");
  EXPECT_EQ(readWhole(host, dir.dos("logs\\x")), "upper");
}

TEST_F(HostNamesTest, AcceptsBothSeparatorsAndALowerCaseDrive) {
  std::filesystem::create_directory(dir.host("sub"));
  writeHostFile(dir.host("sub/f"), "here");
  // Put together by hand to mix both separators in one name and to leave the drive letter open to
  // change.
  std::string name = "C:" + dir.path() + "/SUB\\F";
  EXPECT_EQ(readWhole(host, name), "here");
  name[0] = 'c';
  EXPECT_EQ(readWhole(host, name), "here");
  // Doubled separators count as one.
  EXPECT_EQ(readWhole(host, "C:" + dir.path() + "//sub//f"), "here");
}

TEST_F(HostNamesTest, CreatesMissingFilesInTheCaseWritten) {
  std::filesystem::create_directory(dir.host("sub"));
  // The directory is found as the existing "sub", and only the new last component keeps the case
  // it was written in.
  FileHandle output = host.openOutput(dir.dos("SUB\\NewFile.Dat"));
  host.writeAt(output, 0, "x", 1);
  host.commit(output);
  FileHandle append = host.openAppend(dir.dos("Sub\\Hist.LOG"));
  // Nothing was written, yet the commit must keep the empty file that the open created.
  host.commit(append);
  EXPECT_EQ(entriesOf(dir.host("sub")), (std::vector<std::string>{"Hist.LOG", "NewFile.Dat"}));
}

TEST_F(HostNamesTest, WritesAnExistingFileUnderItsOwnName) {
  writeHostFile(dir.host("report.txt"), "old");
  writeHostFile(dir.host("hist.log"), "one ");
  FileHandle output = host.openOutput(dir.dos("REPORT.TXT"));
  host.writeAt(output, 0, "new", 3);
  host.commit(output);
  FileHandle append = host.openAppend(dir.dos("HIST.LOG"));
  // The old content "one " is 4 bytes long, so offset 4 is its end.
  host.writeAt(append, 4, "two", 3);
  host.commit(append);
  EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"hist.log", "report.txt"}));
  EXPECT_EQ(readHostFile(dir.host("report.txt")), "new");
  EXPECT_EQ(readHostFile(dir.host("hist.log")), "one two");
}

TEST_F(HostNamesTest, InADirectoryItMayNotListFindsExactNamesAndRefusesEveryOther) {
  std::filesystem::create_directory(dir.host("dropbox"));
  writeHostFile(dir.host("dropbox/Entry.txt"), "in");
  // Mode 0311 lets the owner enter the directory and create files in it but not list it.
  ASSERT_EQ(chmod(dir.host("dropbox").c_str(), 0311), 0);
  // Permission bits do not hold back root, so the checks need to run without its rights.
  hosttest::runUnprivileged(dir.path(), [&] {
    // Opening an exact name needs only the right to enter the directory, so no listing is
    // required.
    EXPECT_EQ(readWhole(host, dir.dos("dropbox\\Entry.txt")), "in");
    // A name in another case may be there: not knowing is a failure, never "no such file",
    // and nothing is created beside a name that could not be listed.
    EXPECT_EQ(resultOf([&] { host.openInput(dir.dos("dropbox\\ENTRY.TXT")); }),
              SystemResult::accessDenied);
    EXPECT_EQ(resultOf([&] { host.openAppend(dir.dos("dropbox\\entry.TXT")); }),
              SystemResult::accessDenied);
    EXPECT_EQ(resultOf([&] { host.openOutput(dir.dos("dropbox\\New.txt")); }),
              SystemResult::accessDenied);
  });
  // The directory must be readable again before entriesOf can list it.
  chmod(dir.host("dropbox").c_str(), 0755);
  EXPECT_EQ(entriesOf(dir.host("dropbox")), (std::vector<std::string>{"Entry.txt"}));
}

struct MissingName {
  std::string name;
  SystemResult forInput;
};

TEST_F(HostNamesTest, TellsAMissingFileFromAMissingPath) {
  writeHostFile(dir.host("plain.txt"), "p");
  std::filesystem::create_directory(dir.host("sub"));
  // A link to nothing used as a directory must count as a missing path, not as a missing file.
  symlink("nowhere", dir.host("broken").c_str());
  const MissingName cases[] = {
      {"missing.txt", SystemResult::fileNotFound},
      {"SUB\\missing.txt", SystemResult::fileNotFound},
      {"nodir\\file.txt", SystemResult::pathNotFound},
      {"nodir\\deeper\\file.txt", SystemResult::pathNotFound},
      {"plain.txt\\file.txt", SystemResult::pathNotFound},
      {"broken\\file.txt", SystemResult::pathNotFound},
  };
  for (const MissingName& missing : cases) {
    SCOPED_TRACE(missing.name);
    const std::string name = dir.dos(missing.name);
    EXPECT_EQ(resultOf([&] { host.openInput(name); }), missing.forInput);
    // When only the file itself is missing, an output or append would create it, so those opens
    // are tried just for the missing paths.
    if (missing.forInput != SystemResult::pathNotFound) continue;
    EXPECT_EQ(resultOf([&] { host.openOutput(name); }), SystemResult::pathNotFound);
    EXPECT_EQ(resultOf([&] { host.openAppend(name); }), SystemResult::pathNotFound);
    EXPECT_EQ(resultOf([&] { host.tryLock(name); }), SystemResult::pathNotFound);
  }
  // Only the three entries made above may be left: a failed open must create neither files nor
  // directories.
  EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"broken", "plain.txt", "sub"}));
}

TEST_F(HostNamesTest, NamesTheServiceThatFailed) {
  try {
    host.openInput(dir.dos("missing"));
    FAIL() << "opened a missing file";
  } catch (const HostError& error) {
    EXPECT_EQ(error.operation, "open");
  }
  try {
    host.tryLock(dir.dos("nodir\\x.lck"));
    FAIL() << "locked in a missing directory";
  } catch (const HostError& error) {
    // The lookup fails in a lock call here, so the error must name "lock" and not "open".
    EXPECT_EQ(error.operation, "lock");
  }
}

TEST_F(HostNamesTest, KnowsNoDriveButC) {
  writeHostFile(dir.host("plain.txt"), "p");
  for (char drive : {'A', 'D', 'z'}) {
    std::string name = dir.dos("plain.txt");
    // Only the drive letter changes, and the rest names a file that exists on C:, so the drive
    // alone causes the failure.
    name[0] = drive;
    SCOPED_TRACE(name);
    EXPECT_EQ(resultOf([&] { host.openInput(name); }), SystemResult::pathNotFound);
    EXPECT_EQ(resultOf([&] { host.openOutput(name); }), SystemResult::pathNotFound);
    EXPECT_EQ(resultOf([&] { host.openAppend(name); }), SystemResult::pathNotFound);
  }
}

// The working directory belongs to the whole process, so it is saved and put back for later tests.
// The destructor's body runs before the base class's dir is destroyed, so the process has left the
// temporary directory by then.
class WorkingDirectoryTest : public HostNamesTest {
 protected:
  WorkingDirectoryTest() : formerDirectory_(std::filesystem::current_path()) {}
  ~WorkingDirectoryTest() override { std::filesystem::current_path(formerDirectory_); }

 private:
  std::filesystem::path formerDirectory_;
};

TEST_F(WorkingDirectoryTest, GivesTheWorkingDirectoryInDosForm) {
  std::filesystem::create_directories(dir.host("Bbs/Node1"));
  ASSERT_EQ(chdir(dir.host("Bbs/Node1").c_str()), 0);
  std::string expected = "C:" + dir.path() + "/Bbs/Node1";
  std::replace(expected.begin(), expected.end(), '/', '\\');
  EXPECT_EQ(host.currentDirectory(), expected);
  ASSERT_EQ(chdir("/"), 0);
  // A second host is needed because the first keeps the directory it has already read.
  LinuxHost atRoot;
  // The root is the one case here whose result ends in a separator.
  EXPECT_EQ(atRoot.currentDirectory(), "C:\\");
}

TEST_F(WorkingDirectoryTest, KeepsTheDirectoryItFirstRead) {
  std::filesystem::create_directories(dir.host("Bbs/Node1"));
  ASSERT_EQ(chdir(dir.host("Bbs").c_str()), 0);
  std::string first = host.currentDirectory();
  ASSERT_EQ(chdir(dir.host("Bbs/Node1").c_str()), 0);
  EXPECT_EQ(host.currentDirectory(), first);
}

TEST_F(WorkingDirectoryTest, FailsForAWorkingDirectoryThatWasRemoved) {
  std::filesystem::create_directory(dir.host("gone"));
  ASSERT_EQ(chdir(dir.host("gone").c_str()), 0);
  // Linux lets a process remove its own empty working directory; after that, asking for its path
  // fails.
  ASSERT_EQ(rmdir(dir.host("gone").c_str()), 0);
  EXPECT_EQ(resultOf([&] { host.currentDirectory(); }), SystemResult::other);
  // The failure is not kept: once the directory can be read, it is.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  std::string expected = "C:" + dir.path();
  std::replace(expected.begin(), expected.end(), '/', '\\');
  EXPECT_EQ(host.currentDirectory(), expected);
}

TEST_F(HostNamesTest, IdentifyTellsTwoNamesOfOneFileFromTwoFiles) {
  writeHostFile(dir.host("NODE1.LOG"), "log");
  writeHostFile(dir.host("bulletin.bbs"), "bulletin");
  // A hard link is a second name for the same inode, so both names must give equal identities
  // although no link is followed.
  ASSERT_EQ(link(dir.host("bulletin.bbs").c_str(), dir.host("HISTORY1.TXT").c_str()), 0);
  ASSERT_EQ(symlink("NODE1.LOG", dir.host("posn").c_str()), 0);
  ASSERT_EQ(symlink("missing", dir.host("dangling").c_str()), 0);

  auto log = host.identify(dir.dos("NODE1.LOG"));
  ASSERT_TRUE(log.has_value());
  // A "." component and another case must still lead to the same file.
  EXPECT_EQ(host.identify(dir.dos("./node1.log")), log);
  EXPECT_EQ(host.identify(dir.dos("POSN")), log);
  EXPECT_EQ(host.identify(dir.dos("HISTORY1.TXT")), host.identify(dir.dos("BULLETIN.BBS")));
  EXPECT_NE(host.identify(dir.dos("BULLETIN.BBS")), log);
  EXPECT_EQ(host.identify(dir.dos("NODE2.LOG")), std::nullopt);
  // The link itself exists but its target does not, so it counts as missing. A missing directory
  // on the way, as in the last check, throws instead.
  EXPECT_EQ(host.identify(dir.dos("dangling")), std::nullopt);
  EXPECT_EQ(resultOf([&] { host.identify(dir.dos("nodir/x")); }), SystemResult::pathNotFound);
}

}  // namespace
}  // namespace morvidan
