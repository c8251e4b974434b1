// Identifying several files together on real files: each name as identify() finds it, and no
// number that a file replaced meanwhile leaves behind shared by two of them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux_host.h"
#include "platform/system_call.h"
#include "testsupport/host_test_support.h"
#include "testsupport/system_call_fault.h"

namespace morvidan {
namespace {

using hosttest::TempDir;
using hosttest::writeHostFile;

// How many descriptors this process has open.
int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

class HostIdentityTest : public ::testing::Test {
 protected:
  // What identify() says of `name`, as an entry of identifyAll().
  NameIdentity oneByOne(const std::string& name) {
    try {
      return {host.identify(name), std::nullopt, std::nullopt};
    } catch (const HostError& error) {
      return {std::nullopt, error.result, std::nullopt};
    }
  }

  TempDir dir;
  LinuxHost host;
};

TEST_F(HostIdentityTest, EachNameIsFoundAsIdentifyFindsIt) {
  writeHostFile(dir.host("NODE1.LOG"), "log");
  writeHostFile(dir.host("bulletin.bbs"), "bulletin");
  ASSERT_EQ(link(dir.host("bulletin.bbs").c_str(), dir.host("HISTORY1.TXT").c_str()), 0);
  ASSERT_EQ(symlink("NODE1.LOG", dir.host("posn").c_str()), 0);
  ASSERT_EQ(symlink("missing", dir.host("dangling").c_str()), 0);
  std::vector<std::string> names;
  for (const char* name : {"NODE1.LOG", "./node1.log", "POSN", "HISTORY1.TXT", "BULLETIN.BBS",
                           "NODE2.LOG", "dangling", "nodir/x"}) {
    names.push_back(dir.dos(name));
  }

  const int openBefore = openDescriptors();
  std::vector<NameIdentity> together = host.identifyAll(names);
  EXPECT_EQ(openDescriptors(), openBefore) << "a held file was not let go";
  ASSERT_EQ(together.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    NameIdentity alone = oneByOne(names[i]);
    EXPECT_EQ(together[i].file, alone.file);
    EXPECT_EQ(together[i].failure, alone.failure);
    EXPECT_EQ(together[i].missing.has_value(), i == 5 || i == 6);
  }
  EXPECT_EQ(together[0].file, together[2].file);
  EXPECT_EQ(together[3].file, together[4].file);
  EXPECT_FALSE(together[5].file || together[5].failure);
  EXPECT_EQ(together[7].failure, SystemResult::pathNotFound);
}

// The directory's identity and the name a missing file would be made under.
std::optional<MissingFile> placeIn(const std::string& directory, const std::string& name) {
  struct stat info;
  if (stat(directory.c_str(), &info) != 0) return std::nullopt;
  return MissingFile{
      {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)}, name};
}

TEST_F(HostIdentityTest, AMissingFileIsPlacedWhereAWriteWouldMakeIt) {
  std::filesystem::create_directory(dir.host("sub"));
  ASSERT_EQ(symlink("sub", dir.host("way").c_str()), 0);
  ASSERT_EQ(symlink("BULLETIN.BBS", dir.host("HISTORY1.TXT").c_str()), 0);
  ASSERT_EQ(symlink("HISTORY1.TXT", dir.host("chain").c_str()), 0);
  ASSERT_EQ(symlink("sub/../sub/Other.Txt", dir.host("into").c_str()), 0);
  ASSERT_EQ(symlink(dir.host("sub/ABS.TXT").c_str(), dir.host("absolute").c_str()), 0);
  ASSERT_EQ(symlink("nodir/x", dir.host("nowhere").c_str()), 0);
  struct Case {
    const char* name;
    std::optional<MissingFile> place;
  };
  const Case cases[] = {
      {"NODE2.LOG", placeIn(dir.path(), "NODE2.LOG")},
      {"node2.log", placeIn(dir.path(), "node2.log")},
      {"WAY\\NEW.TXT", placeIn(dir.host("sub"), "NEW.TXT")},
      {"HISTORY1.TXT", placeIn(dir.path(), "BULLETIN.BBS")},
      {"CHAIN", placeIn(dir.path(), "BULLETIN.BBS")},
      {"INTO", placeIn(dir.host("sub"), "Other.Txt")},
      {"ABSOLUTE", placeIn(dir.host("sub"), "ABS.TXT")},
      {"NOWHERE", std::nullopt},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(dir.dos(c.name));
  std::vector<NameIdentity> found = host.identifyAll(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(found[i], (NameIdentity{std::nullopt, std::nullopt, cases[i].place}));
  }
}

// The store replaced and the bulletin made anew at the first look at the bulletin, as other
// nodes do while a run starts. A file system such as ext4 gives a new file the number a file
// just let go of had; the calls below make it so on every file system: the new bulletin gets
// the old store's number unless this process still holds the old store when it is made.
struct Lending {
  std::string store;
  std::string bulletin;
  FileIdentity oldStore;
  std::optional<FileIdentity> newBulletin;  // set once the files are replaced
  bool lent = false;
};
Lending lending;

void replaceWithNewFile(const std::string& path, const std::string& content) {
  writeHostFile(path + ".new", content);
  ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
}

FileIdentity identityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Whether a descriptor of this process still leads to `identity`, once its name is gone.
bool heldByThisProcess(const FileIdentity& identity) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    struct stat info;
    if (stat(entry.path().c_str(), &info) == 0 && identityOf(info) == identity) return true;
  }
  return false;
}

void replaceAtFirstLookAtBulletin(const char* path) {
  if (lending.newBulletin || path != lending.bulletin) return;
  replaceWithNewFile(lending.store, "new store");
  lending.lent = !heldByThisProcess(lending.oldStore);
  replaceWithNewFile(lending.bulletin, "new bulletin");
  struct stat info;
  ASSERT_EQ(realSystemCalls().stat(lending.bulletin.c_str(), &info), 0);
  lending.newBulletin = identityOf(info);
}

// What a look finds, with the new bulletin under the old store's number once it was lent.
int asLent(int result, struct stat* info) {
  if (result == 0 && lending.lent && identityOf(*info) == lending.newBulletin) {
    info->st_ino = static_cast<ino_t>(lending.oldStore.inode);
  }
  return result;
}

TEST_F(HostIdentityTest, AFileReplacedMeanwhileLendsItsNumberToNoOther) {
  lending = Lending{dir.host("MORVIDAN.DAT"), dir.host("BULLETIN.BBS"), {}, std::nullopt, false};
  writeHostFile(lending.store, "old store");
  writeHostFile(lending.bulletin, "old bulletin");
  lending.oldStore = host.identify(dir.dos("MORVIDAN.DAT")).value();
  systemCalls().stat = [](const char* path, struct stat* info) {
    replaceAtFirstLookAtBulletin(path);
    return asLent(realSystemCalls().stat(path, info), info);
  };
  systemCalls().lstat = [](const char* path, struct stat* info) {
    replaceAtFirstLookAtBulletin(path);
    return asLent(realSystemCalls().lstat(path, info), info);
  };
  systemCalls().fstat = [](int descriptor, struct stat* info) {
    return asLent(realSystemCalls().fstat(descriptor, info), info);
  };
  const int openBefore = openDescriptors();
  std::vector<NameIdentity> found =
      host.identifyAll({dir.dos("MORVIDAN.DAT"), dir.dos("BULLETIN.BBS")});
  const int openAfter = openDescriptors();
  std::optional<FileIdentity> storeNow = host.identify(dir.dos("MORVIDAN.DAT"));
  std::optional<FileIdentity> bulletinNow = host.identify(dir.dos("BULLETIN.BBS"));
  systemCalls() = realSystemCalls();

  ASSERT_TRUE(lending.newBulletin) << "the files were not replaced between the looks";
  ASSERT_TRUE(found[0].file && found[1].file);
  EXPECT_NE(found[0].file, found[1].file) << "two files found as one";
  // Each name is found as the file it had at one of its looks.
  EXPECT_TRUE(found[0].file == lending.oldStore || found[0].file == storeNow);
  EXPECT_EQ(found[1].file, bulletinNow);
  EXPECT_EQ(openAfter, openBefore) << "a held file was not let go";
}

TEST_F(HostIdentityTest, WithoutAFileHandleLeftEachNameIsStillIdentified) {
  writeHostFile(dir.host("NODE1.LOG"), "log");
  ASSERT_EQ(link(dir.host("NODE1.LOG").c_str(), dir.host("NODE1.POS").c_str()), 0);
  for (int error : {EMFILE, ENFILE}) {
    SCOPED_TRACE(error);
    SystemCallFaults faults;
    faults.fail({"open", 1, error, -1});
    std::vector<NameIdentity> found =
        host.identifyAll({dir.dos("NODE1.LOG"), dir.dos("node1.pos")});
    EXPECT_EQ(faults.failed(), 2);
    EXPECT_EQ(found[0], oneByOne(dir.dos("NODE1.LOG")));
    EXPECT_TRUE(found[0].file.has_value());
    EXPECT_EQ(found[1].file, found[0].file);
  }
}

TEST_F(HostIdentityTest, ANameThatCannotBeHeldIsAFailureOfItsOwnAndLeavesNothingOpen) {
  writeHostFile(dir.host("NODE1.LOG"), "log");
  // Two names of one file: the names are looked at again, each file held, and the first
  // open and the first look at an opened file are that look's.
  ASSERT_EQ(link(dir.host("NODE1.LOG").c_str(), dir.host("NODE1.POS").c_str()), 0);
  for (const char* call : {"open", "fstat"}) {
    SCOPED_TRACE(call);
    SystemCallFaults faults;
    faults.fail({call, 1, EIO, 1});
    const int openBefore = openDescriptors();
    std::vector<NameIdentity> found =
        host.identifyAll({dir.dos("NODE1.LOG"), dir.dos("NODE1.POS")});
    EXPECT_EQ(openDescriptors(), openBefore) << "a held file was not let go";
    EXPECT_EQ(faults.failed(), 1);
    EXPECT_EQ(found[0], (NameIdentity{std::nullopt, SystemResult::deviceIoError, std::nullopt}));
    EXPECT_EQ(found[1], oneByOne(dir.dos("NODE1.POS")));
  }
}

}  // namespace
}  // namespace morvidan
