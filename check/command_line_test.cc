/*
 * Drives runCheck() from its arguments to its exit status on an in-memory host, and pins which
 * stream each text reaches. A test puts files on a FakeHost, calls run(), which wires that host to
 * a platform granting every right, and compares the Outcome. The file system comes from an
 * injected probe, so results do not depend on the disk the tests run on.
 */
#include "check/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/fake_host.h"

namespace morvidan::check {
namespace {

// The two streams are kept apart so that a test can show a text went to one and left the other
// empty.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// A board on a local disk, or on NFS mounted with nolock.
FileSystemOf localDisk(const std::string&) {
  return {"/srv/bbs/morvidan.dat",
          parseMountInfo("28 1 8:1 / / rw - ext4 /dev/sda1 rw")[0],
          0xef53,
          {}};
}
// Differs from localDisk() in the mount the line describes; the nolock option is what turns a
// sound node into a problem.
FileSystemOf nfsWithoutLocks(const std::string&) {
  return {"/srv/bbs/morvidan.dat",
          parseMountInfo("41 1 0:41 / /srv rw - nfs files:/bbs rw,vers=3,nolock")[0],
          kNfsMagic,
          {}};
}
const std::string kLocalDiskLine =
    "/srv/bbs/morvidan.dat: is on ext4 (/dev/sda1, mounted at /), a file system of this "
    "machine: fine for nodes on this machine.\n";

// The platform's access check holds a reference to `host`, which is enough because the platform
// ends with this call.
Outcome run(const std::vector<std::string>& arguments, FakeHost& host,
            const FileSystemProbe& fileSystem = localDisk) {
  std::ostringstream out;
  std::ostringstream err;
  CheckPlatform platform;
  platform.access = [&host](const std::string& name) {
    FileAccess access;
    // Presence follows the fake host's files while rights are always granted, so a problem found
    // here comes from a missing file, its content or the probe.
    access.presence = host.file(name) ? Presence::file : Presence::missing;
    access.readable = access.writable = access.directoryWritable = true;
    // Each file its own, as on a real disk.
    access.inode = std::hash<std::string>{}(host.fullName(name));
    return access;
  };
  // Returning without a throw is how a write check says that the open would succeed.
  platform.writeOpen = [](const std::string&, WriteOpen, WriteTarget) {};
  platform.owner = [](const std::string&) { return FileOwner{"sysop", "sysop", true, true}; };
  platform.userName = "sysop";
  int status = runCheck(arguments, host, platform, out, err, fileSystem);
  return {status, out.str(), err.str()};
}

// The example board's files on the fake host.
void copyExampleBoard(FakeHost& host) {
  for (const char* name : {"MORVIDAN.DAT", "NODE1.CFG", "NODE1.LOG", "NODE1.POS"}) {
    // Binary mode keeps the CRLF line ends, which the checks look at byte by byte.
    std::ifstream in(std::filesystem::path(MORVIDAN_SOURCE_DIR) / "example" / "board" / name,
                     std::ios::binary);
    host.setFile(name, std::string(std::istreambuf_iterator<char>(in), {}));
  }
}

TEST(CommandLineTest, UsageErrorsGoToStandardErrorWithStatusTwo) {
  // No argument, an unknown option, two files, an option without its file, a blank name, and an
  // unknown option before a good name.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--frobnicate"}, {"A.CFG", "B.CFG"}, {"--explain"}, {"   "}, {"-x", "A.CFG"}};
  for (const auto& arguments : cases) {
    FakeHost host;
    Outcome outcome = run(arguments, host);
    EXPECT_EQ(outcome.status, kBadUsage);
    EXPECT_EQ(outcome.out, "");
    // Searched anywhere in the text, so a message of its own may stand before the usage.
    EXPECT_NE(outcome.err.find("Usage: morvidan-check NODE.CFG"), std::string::npos);
  }
}

TEST(CommandLineTest, HelpAndVersionGoToStandardOutput) {
  FakeHost host;
  Outcome help = run({"--help"}, host);
  EXPECT_EQ(help.status, kSound);
  EXPECT_NE(help.out.find("--explain ERROR.LOG"), std::string::npos);
  EXPECT_EQ(help.err, "");
  Outcome version = run({"--version"}, host);
  EXPECT_EQ(version.status, kSound);
  EXPECT_EQ(version.out, "morvidan-check " MORVIDAN_VERSION "\n");
}

TEST(CommandLineTest, TheVersionIsTheProgramsAndThePackagesOwn) {
  EXPECT_EQ(checkVersion(), MORVIDAN_VERSION);
}

TEST(CommandLineTest, ProblemsGoToStandardErrorWithStatusOne) {
  FakeHost host;
  Outcome outcome = run({"node1.cfg"}, host);
  EXPECT_EQ(outcome.status, kProblemFound);
  // The file system is named all the same, on standard output as it is fit.
  EXPECT_EQ(outcome.out, kLocalDiskLine);
  // rfind() with position 0 matches at the start only, so this tests a prefix; the name must
  // appear as typed, in lower case.
  EXPECT_EQ(outcome.err.rfind("node1.cfg: does not exist", 0), 0u) << outcome.err;
}

TEST(CommandLineTest, ASoundNodeNamesItsFileSystemThenSaysSo) {
  FakeHost host;
  copyExampleBoard(host);
  Outcome outcome = run({"NODE1.CFG"}, host);
  EXPECT_EQ(outcome.status, kSound) << outcome.err;
  // Comparing the whole text also pins the order: the file system first, the verdict last.
  EXPECT_EQ(outcome.out, kLocalDiskLine + "NODE1.CFG: the node is sound.\n");
  EXPECT_EQ(outcome.err, "");
}

TEST(CommandLineTest, AnUnfitFileSystemIsAProblemOfASoundNode) {
  FakeHost host;
  copyExampleBoard(host);
  // The files are those of the sound node above and only the probe differs, so status 1 can come
  // from the file system alone.
  Outcome outcome = run({"NODE1.CFG"}, host, nfsWithoutLocks);
  EXPECT_EQ(outcome.status, kProblemFound);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err.rfind("/srv/bbs/morvidan.dat: is on NFS (files:/bbs, mounted at /srv) "
                              "with nolock: unsafe if nodes run on other machines",
                              0),
            0u)
      << outcome.err;
}

TEST(CommandLineTest, ANameAfterDoubleDashIsAFileEvenWithADash) {
  FakeHost host;
  // Without the "--" this name would be taken for an option, as "-x" is in the usage cases.
  Outcome outcome = run({"--", "-N.CFG"}, host);
  EXPECT_EQ(outcome.status, kProblemFound);
  EXPECT_EQ(outcome.err.rfind("-N.CFG: does not exist", 0), 0u) << outcome.err;
}

TEST(CommandLineTest, ExplainPrintsTheLogAndAMissingLogIsStatusOne) {
  FakeHost host;
  host.setFile("1.err", "general error # 62  at 14:31:07  12-22-2026\r\n");
  Outcome explained = run({"--explain", "1.err"}, host);
  EXPECT_EQ(explained.status, kSound);
  // The log's line ends in CRLF but is expected back with a bare LF, followed by the indented
  // explanation.
  EXPECT_EQ(
      explained.out.rfind("general error # 62  at 14:31:07  12-22-2026\n    62 Input past", 0), 0u)
      << explained.out;
  Outcome missing = run({"--explain", "2.err"}, host);
  EXPECT_EQ(missing.status, kProblemFound);
  EXPECT_EQ(missing.err, "2.err: cannot be read: File not found.\n");
}

}  // namespace
}  // namespace morvidan::check
