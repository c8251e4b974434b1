/*
 * Checks how names are completed and how the store's newest name is read, with files planted in a
 * FakeHost. The tests put content under full DOS paths and then ask with the shorter or host-style
 * names a user would type, so the expected strings spell out the naming rules. Failing calls are
 * compared by code through failureOf, and a step that needs a file to be absent comes before the
 * one that plants it.
 */
#include "preview/board_files.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/failure_of.h"
#include "testsupport/fake_host.h"
#include "textfile/failure_code.h"

namespace morvidan::preview {
namespace {

// The fake's current directory is C:\BBS.
class BoardFiles : public ::testing::Test {
 protected:
  FakeHost host;
};

TEST_F(BoardFiles, ConfiguredBulletinIsTakenFromTheConfigurationsDirectory) {
  struct Case {
    const char* name;
    const char* configurationFile;
    const char* configurationArgument;
    std::string content;
    const char* bulletin;
  };
  // The bulletin is the second value whether commas or line ends part the values. In the host-path
  // case SCREENS/../B.BBS loses its first two parts against each other, which leaves B.BBS below
  // C:\BOARDS\B1. A leading backslash drops the configuration's directory but keeps its drive.
  const Case cases[] = {
      {"one value a line", "C:\\BBS\\NODE1.CFG", "NODE1.CFG",
       "NODE1.LOG\r\nBULLETIN.BBS\r\nHISTORY1.TXT\r\nNODE1.POS\r\n1\r\n", "C:\\BBS\\BULLETIN.BBS"},
      {"values separated by commas", "C:\\BBS\\NODE2.CFG", "node2.cfg",
       "NODE2.LOG,Bull2.BBS,H2,P2,2\r\n", "C:\\BBS\\Bull2.BBS"},
      {"configuration elsewhere", "C:\\BOARDS\\B1\\NODE1.CFG", "\\BOARDS\\B1\\NODE1.CFG",
       "L\r\nBULLETIN.BBS\r\n", "C:\\BOARDS\\B1\\BULLETIN.BBS"},
      {"configuration named as a host path", "C:\\BOARDS\\B1\\NODE1.CFG", "/BOARDS/B1/NODE1.CFG",
       "L\r\nSCREENS/../B.BBS\r\n", "C:\\BOARDS\\B1\\B.BBS"},
      {"bulletin in a directory below", "C:\\BBS\\NODE1.CFG", "NODE1.CFG",
       "L\r\nSCREENS\\BULL.BBS\r\n", "C:\\BBS\\SCREENS\\BULL.BBS"},
      {"bulletin from the root", "C:\\BBS\\NODE1.CFG", "NODE1.CFG", "L\r\n\\OUT\\B.BBS\r\n",
       "C:\\OUT\\B.BBS"},
      {"bulletin with its drive", "C:\\BBS\\NODE1.CFG", "NODE1.CFG", "L\r\nC:\\OUT\\B.BBS\r\n",
       "C:\\OUT\\B.BBS"},
      {"quoted value", "C:\\BBS\\NODE1.CFG", "NODE1.CFG", "L\r\n  \"MY BULL.BBS\"\r\n",
       "C:\\BBS\\MY BULL.BBS"},
  };
  for (const Case& c : cases) {
    // Several cases share the path of NODE1.CFG, so setFile has to replace what the case before
    // left there.
    host.setFile(c.configurationFile, c.content);
    EXPECT_EQ(configuredBulletin(host, c.configurationArgument), c.bulletin) << c.name;
  }
}

TEST_F(BoardFiles, ConfigurationFailures) {
  EXPECT_EQ(failureOf([&] { configuredBulletin(host, "NODE9.CFG"); }), failure::kFileNotFound);
  // One value is one too few: the read for the second meets the end of the file.
  host.setFile("C:\\BBS\\NODE1.CFG", "NODE1.LOG\r\n");
  EXPECT_EQ(failureOf([&] { configuredBulletin(host, "NODE1.CFG"); }), failure::kInputPastEnd);
  // DOS allows no vertical bar in a file name, so the file is read well and the name itself is
  // refused.
  host.setFile("C:\\BBS\\NODE1.CFG", "L\r\nBULL|ETIN.BBS\r\n");
  EXPECT_EQ(failureOf([&] { configuredBulletin(host, "NODE1.CFG"); }), failure::kBadFileName);
}

TEST_F(BoardFiles, DirectoryOfAName) {
  EXPECT_EQ(directoryOf(host, "BULLETIN.BBS"), "C:\\BBS");
  EXPECT_EQ(directoryOf(host, "/home/sysop/BULLETIN.BBS"), "C:\\home\\sysop");
  // The root keeps its backslash, while other directories come without one at the end.
  EXPECT_EQ(directoryOf(host, "/BULLETIN.BBS"), "C:\\");
  EXPECT_EQ(directoryOf(host, "../x/B.BBS"), "C:\\x");
}

TEST_F(BoardFiles, NewestStoredCaller) {
  struct Case {
    const char* name;
    std::string store;
    std::string caller;
  };
  // A record is five lines with the name on the second, and the first record is the newest, so
  // ALICE MARTIN wins over BOB. Without its quotes KIM, LEE would end at the comma.
  const Case cases[] = {
      {"first record's name", "13:40\r\nALICE MARTIN\r\n13:58\r\n\r\n2\r\n12:15\r\nBOB\r\n",
       "ALICE MARTIN"},
      {"quoted name with a comma", "13:40\r\n\"KIM, LEE\"\r\n13:58\r\n", "KIM, LEE"},
      {"code page 437 kept", "1\r\nJ\x81RGEN\r\n", "J\x81RGEN"},
      {"blanks around the name dropped", "1\r\n   DORA  \r\n", "DORA"},
      {"lines of an empty store", "\r\n\r\n\r\n\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    // The file is planted in capitals although kStoreFileName is in small letters, so the lookup
    // must ignore case.
    host.setFile("C:\\BOARD\\MORVIDAN.DAT", c.store);
    EXPECT_EQ(newestStoredCaller(host, "C:\\BOARD"), c.caller) << c.name;
  }
}

TEST_F(BoardFiles, StoreInTheRootDirectory) {
  host.setFile("C:\\morvidan.dat", "1\r\nROOT\r\n");
  EXPECT_EQ(newestStoredCaller(host, directoryOf(host, "\\NODE1.CFG")), "ROOT");
}

TEST_F(BoardFiles, StoreFailures) {
  EXPECT_EQ(failureOf([&] { newestStoredCaller(host, "C:\\BBS"); }), failure::kFileNotFound);
  host.setFile("C:\\BBS\\MORVIDAN.DAT", "13:40\r\n");
  EXPECT_EQ(failureOf([&] { newestStoredCaller(host, "C:\\BBS"); }), failure::kInputPastEnd);
}

}  // namespace
}  // namespace morvidan::preview
