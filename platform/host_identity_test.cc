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
      return {host.identify(name), std::nullopt};
    } catch (const HostError& error) {
      return {std::nullopt, error.result};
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
    EXPECT_EQ(together[i], oneByOne(names[i]));
  }
  EXPECT_EQ(together[0].file, together[2].file);
  EXPECT_EQ(together[3].file, together[4].file);
  EXPECT_EQ(together[5], (NameIdentity{std::nullopt, std::nullopt}));
  EXPECT_EQ(together[7].failure, SystemResult::pathNotFound);
}

// The store replaced and the bulletin made anew between the two names' looks, as other nodes
// do while a run starts: a file system such as ext4 gives the new bulletin the number the old
// store leaves, unless the old store is still held.
std::string storeToReplace;
std::string bulletinToReplace;
std::optional<FileIdentity> oldStore;
bool oldStoreHeld = false;

void replaceWithNewFile(const std::string& path, const std::string& content) {
  writeHostFile(path + ".new", content);
  ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
}

// Whether a descriptor of this process still leads to `identity`, once its name is gone.
bool heldByThisProcess(const FileIdentity& identity) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    struct stat info;
    if (stat(entry.path().c_str(), &info) == 0 && info.st_dev == identity.device &&
        info.st_ino == identity.inode) {
      return true;
    }
  }
  return false;
}

TEST_F(HostIdentityTest, AFileReplacedMeanwhileLendsItsNumberToNoOther) {
  storeToReplace = dir.host("MORVIDAN.DAT");
  bulletinToReplace = dir.host("BULLETIN.BBS");
  writeHostFile(storeToReplace, "old store");
  writeHostFile(bulletinToReplace, "old bulletin");
  oldStore = host.identify(dir.dos("MORVIDAN.DAT"));
  ASSERT_TRUE(oldStore.has_value());
  systemCalls().lstat = [](const char* path, struct stat* info) {
    if (path == bulletinToReplace && !storeToReplace.empty()) {
      replaceWithNewFile(storeToReplace, "new store");
      // Looked at before the new bulletin is made: a number still held cannot be lent.
      oldStoreHeld = heldByThisProcess(*oldStore);
      replaceWithNewFile(bulletinToReplace, "new bulletin");
      storeToReplace.clear();
    }
    return realSystemCalls().lstat(path, info);
  };
  std::vector<NameIdentity> found =
      host.identifyAll({dir.dos("MORVIDAN.DAT"), dir.dos("BULLETIN.BBS")});
  systemCalls() = realSystemCalls();

  ASSERT_TRUE(storeToReplace.empty()) << "the files were not replaced between the looks";
  EXPECT_TRUE(oldStoreHeld) << "the replaced store was not held while the bulletin was looked at";
  ASSERT_TRUE(found[0].file && found[1].file);
  EXPECT_EQ(found[0].file, oldStore);
  EXPECT_NE(found[0].file, found[1].file);
  EXPECT_EQ(found[1].file, host.identify(dir.dos("BULLETIN.BBS")));
  EXPECT_FALSE(heldByThisProcess(*oldStore)) << "the held store was not let go";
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
  writeHostFile(dir.host("NODE1.POS"), "pos");
  for (const char* call : {"open", "fstat"}) {
    SCOPED_TRACE(call);
    SystemCallFaults faults;
    faults.fail({call, 1, EIO, 1});
    const int openBefore = openDescriptors();
    std::vector<NameIdentity> found =
        host.identifyAll({dir.dos("NODE1.LOG"), dir.dos("NODE1.POS")});
    EXPECT_EQ(openDescriptors(), openBefore) << "a held file was not let go";
    EXPECT_EQ(faults.failed(), 1);
    EXPECT_EQ(found[0], (NameIdentity{std::nullopt, SystemResult::deviceIoError}));
    EXPECT_EQ(found[1], oneByOne(dir.dos("NODE1.POS")));
  }
}

}  // namespace
}  // namespace morvidan
