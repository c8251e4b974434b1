/*
 * Checks that a run refuses to start writing when two of its file names lead to one file. Some
 * tests go through a whole run on a fake board and look at the log, the console and the files,
 * while others call findSharedFile and checkDistinctNames directly. A clash between ordinary files
 * is logged as 55, whereas a clash with the error log ends in the fatal report, because logging
 * would itself do the damage. A host that gives a false identity once shows why a pair is looked
 * at twice.
 */
#include "app/same_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/error_trap.h"
#include "platform/forwarding_host.h"
#include "testsupport/fake_board.h"

namespace morvidan {
namespace {

const std::string kConfig = "CALLERS.LOG\r\nBULLETIN.TXT\r\nHISTORY.TXT\r\nNODE1.POS\r\n1\r\n";

// The board's files but the error log.
std::map<std::string, std::string> withoutErrorLog(const FakeHost& host) {
  std::map<std::string, std::string> files = host.files();
  // With the label 1 the failure is logged to 1.ERR, the one file that may change in these runs.
  files.erase(host.fullName("1.ERR"));
  return files;
}

TEST(SameFileTest, TwoNamesOfOneFileLog55AndWriteNothing) {
  struct Case {
    const char* name;
    std::function<void(FakeBoard&)> arrange;
  };
  // Existing files match by identity and missing ones by directory and upper-cased name, so both
  // kinds appear here. BULLETIN.TXT and bulletin.txt, both missing, get the same key. The store's
  // name is not in the configuration but can still clash with a name that is. The configuration
  // file is only read, yet it clashes with a history that would be written over it.
  const std::vector<Case> cases{
      {"position file is the caller log",
       [](FakeBoard& board) { board.host.setSameFile("NODE1.POS", "CALLERS.LOG"); }},
      {"position file named as the caller log in another case and form",
       [](FakeBoard& board) {
         board.host.setFile("NODE1.CFG", "CALLERS.LOG,B.TXT,H.TXT,.\\callers.log,1\r\n");
       }},
      {"history is the bulletin",
       [](FakeBoard& board) {
         board.host.setFile("BULLETIN.TXT", "OLD BULLETIN\r\n");
         board.host.setSameFile("HISTORY.TXT", "BULLETIN.TXT");
       }},
      {"history a link to the missing bulletin",
       [](FakeBoard& board) { board.host.setSameFile("HISTORY.TXT", "BULLETIN.TXT"); }},
      {"history and bulletin, both missing, under one name in two cases",
       [](FakeBoard& board) {
         board.host.setFile("NODE1.CFG", "CALLERS.LOG,BULLETIN.TXT,bulletin.txt,NODE1.POS,1\r\n");
       }},
      {"bulletin is the store",
       [](FakeBoard& board) {
         board.host.setFile("NODE1.CFG", "CALLERS.LOG,morvidan.dat,H.TXT,NODE1.POS,1\r\n");
       }},
      {"history is the configuration file",
       [](FakeBoard& board) {
         board.host.setFile("NODE1.CFG", "CALLERS.LOG,B.TXT,NODE1.CFG,NODE1.POS,1\r\n");
       }},
      {"bulletin reached through another directory's link",
       [](FakeBoard& board) {
         board.host.setFile("C:\\OTHER\\BULL.TXT", "OLD\r\n");
         board.host.setFile("BULLETIN.TXT", "OLD\r\n");
         board.host.setSameFile("BULLETIN.TXT", "C:\\OTHER\\BULL.TXT");
         board.host.setFile("NODE1.CFG",
                            "CALLERS.LOG,BULLETIN.TXT,HISTORY.TXT,C:\\OTHER\\BULL.TXT,1\r\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBoard board;
    // A waiting caller gives the run something to write, so unchanged files show that the check
    // stopped it and not a lack of work.
    board.logCall("14:02 JOHN DOE [1] 2400");
    c.arrange(board);
    auto before = board.host.files();
    board.run();
    EXPECT_EQ(board.errorLog(), logLine("general error #", 55));
    EXPECT_EQ(withoutErrorLog(board.host), before);
    EXPECT_EQ(board.host.console, kRunOutput);
    // No pause was asked for, so the 55 is not treated as something that waiting could cure.
    EXPECT_EQ(board.host.pausesAsked.size(), 0u);
    EXPECT_FALSE(board.host.lockHeld);
  }
}

TEST(SameFileTest, ShortConfigurationIsCheckedBeforeThePositionSave) {
  // Four values: the 62 goes to .err, and the position save would go over the caller log.
  FakeBoard board;
  board.logCall("14:02 JOHN DOE [1] 2400");
  board.host.setFile("NODE1.CFG", "CALLERS.LOG\r\nBULLETIN.TXT\r\nHISTORY.TXT\r\ncallers.log\r\n");
  auto before = board.host.files();
  board.run();
  // The label was never read, so both lines go to ".ERR". The 62 ends the reading, and the 55 then
  // comes from the check made ahead of the position save.
  EXPECT_EQ(board.file(".ERR"), logLine("general error #", 62) + logLine("general error #", 55));
  auto after = board.host.files();
  after.erase(board.host.fullName(".ERR"));
  EXPECT_EQ(after, before);
}

TEST(SameFileTest, ErrorLogSharedWithAnotherFileStopsWithTheFatalReport) {
  struct Case {
    const char* name;
    std::function<void(FakeBoard&)> arrange;
    std::string report;
  };
  // In the second case the bulletin and the error log complete to the same name, so the report
  // shows it twice. In the third the bulletin and history clash as well, but the error log stands
  // first in the list compared, so its pair is found first. Were the other pair taken, its 55
  // would be logged into the position file.
  const std::vector<Case> cases{
      {"error log is the caller log",
       [](FakeBoard& board) { board.host.setSameFile("1.ERR", "CALLERS.LOG"); },
       "File already open in check of C:\\BBS\\1.ERR, the same file as C:\\BBS\\CALLERS.LOG"},
      {"bulletin named as the error log would be, both missing",
       [](FakeBoard& board) {
         board.host.setFile("NODE1.CFG", "CALLERS.LOG,1.err,H.TXT,NODE1.POS,1\r\n");
       },
       "File already open in check of C:\\BBS\\1.ERR, the same file as C:\\BBS\\1.ERR"},
      {"error log is the position file, and history the bulletin as well",
       [](FakeBoard& board) {
         board.host.setFile("NODE1.CFG", "CALLERS.LOG,B.TXT,B.TXT,node1.pos,NODE1.POS\r\n");
         board.host.setSameFile("NODE1.POS.ERR", "NODE1.POS");
       },
       "File already open in check of C:\\BBS\\NODE1.POS.ERR, the same file as "
       "C:\\BBS\\NODE1.POS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBoard board;
    board.logCall("14:02 JOHN DOE [1] 2400");
    c.arrange(board);
    auto before = board.host.files();
    board.run();
    // Not even the error log may change here, so the files are compared without leaving it out.
    EXPECT_EQ(board.host.files(), before);
    EXPECT_EQ(board.host.console, kRunOutput + c.report + "\r\n");
    EXPECT_EQ(board.host.openHandles(), 0u);
  }
}

TEST(SameFileTest, DistinctFilesRunAsBefore) {
  struct Case {
    const char* name;
    std::string config;
  };
  // The first case skips the pair because neither file is written. A console name is a device and
  // gets no key, so two of them never match. In the last case the names are equal but the
  // directories differ, and both are part of a missing file's key.
  const std::vector<Case> cases{
      // Only files the run writes can be written over: two read ones may be one.
      {"caller log is the configuration file, read twice",
       "NODE1.CFG,BULLETIN.TXT,HISTORY.TXT,NODE1.POS,1\r\n"},
      {"bulletin and history on the console", "CALLERS.LOG,CONS:,CONS:,NODE1.POS,1\r\n"},
      {"names alike but in other directories",
       "CALLERS.LOG,BULLETIN.TXT,C:\\ELSE\\BULLETIN.TXT,NODE1.POS,1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBoard board;
    // A missing file has a key only where it could be made. Without this directory the history
    // would have none, and the case would pass without comparing anything.
    board.host.makeDirectory("C:\\ELSE");
    board.host.setFile("NODE1.CFG", c.config);
    board.logCall("14:02 JOHN DOE [1] 2400");
    board.run();
    // Other failures may be logged in these cases; only the 55 is ruled out.
    EXPECT_EQ(board.errorLog().find(" 55 "), std::string::npos) << board.errorLog();
    EXPECT_NE(board.position(), " 10 \r\n") << "the position was not saved";
  }
}

TEST(SameFileTest, FindSharedFileNamesTheWrittenFileAndIgnoresNamesThatCannotBeOpened) {
  FakeHost host;
  host.setFile("NODE1.LOG", "LOG\r\n");
  host.setFile("MORVIDAN.DAT", "");
  RunConfig config{"NODE1.LOG", "BULL.TXT", "HIST.TXT", "POS", "1"};
  // The bulletin, history, position file and error log are all missing from one directory here,
  // and their differing names alone keep them apart.
  EXPECT_FALSE(findSharedFile(host, "NODE1.CFG", config).has_value());

  host.setFile("POS", "");
  host.setSameFile("POS", "NODE1.LOG");
  auto shared = findSharedFile(host, "NODE1.CFG", config);
  ASSERT_TRUE(shared.has_value());
  // The caller log comes before the position file in the list, but it is only read, so the second
  // of the pair is reported as the written one.
  EXPECT_EQ(shared->written, "C:\\BBS\\POS");
  EXPECT_EQ(shared->other, "C:\\BBS\\NODE1.LOG");
  EXPECT_FALSE(shared->errorLog);

  // A bad character, a drive other than C:, a missing directory and an empty name are left to
  // fail where they are opened.
  RunConfig unopenable{"NODE1.LOG", "B:AD", "D:\\X", "NODIR\\POS", ""};
  // A plain file stands where the position file's name needs a directory, so nothing could be made
  // under it.
  host.setFile("C:\\BBS\\NODIR", "a file, not a directory");
  EXPECT_FALSE(findSharedFile(host, "NODE1.CFG", unopenable).has_value());
}

// A network file system whose server gave a new file a number still held: in the first look
// only, the name `lent` has the identity of the name `owner`.
class NumberLentOnce : public ForwardingHost {
 public:
  // The lent name is completed once here, so that it can be compared with completed names later.
  NumberLentOnce(FakeHost& host, const std::string& lent, const std::string& owner)
      : ForwardingHost(host), host_(host), lent_(host.fullName(lent)), owner_(owner) {}

  std::vector<NameIdentity> identifyAll(const std::vector<std::string>& names) override {
    std::vector<NameIdentity> found = host_.identifyAll(names);
    // The count is raised after the comparison: the first call sees 0 and goes on to falsify its
    // answer, and later calls return the true one.
    if (looks_++ > 0) return found;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Both sides are completed names, so the match does not depend on how the caller wrote them.
      if (host_.fullName(names[i]) == lent_) found[i].file = host_.identify(owner_);
    }
    return found;
  }

 private:
  FakeHost& host_;
  std::string lent_;
  std::string owner_;
  int looks_ = 0;
};

TEST(SameFileTest, APairIsOneFileOnlyWhenASecondLookFindsItAgain) {
  struct Case {
    const char* name;
    // The name that has another's number in the first look, and that other.
    std::string lent;
    std::string owner;
    // Two names of one file, if any.
    std::string alias;
    std::string aliased;
    std::string written;  // of the pair found; empty for none
  };
  // In the second case the first look pairs the position file with the store, and the second look
  // rejects it. The search must then go on to the bulletin and history, which are one file in both
  // looks; stopping at the rejected pair would miss them.
  const std::vector<Case> cases{
      {"the bulletin had the store's number in the first look only", "BULL.TXT", "MORVIDAN.DAT", "",
       "", ""},
      {"a pair seen once before one that is there in both looks", "POS", "MORVIDAN.DAT", "HIST.TXT",
       "BULL.TXT", "C:\\BBS\\BULL.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    // Every file exists, so all are compared by identity, the only part of a key that the host
    // falsifies.
    for (const char* name : {"NODE1.LOG", "POS", "MORVIDAN.DAT", "BULL.TXT", "HIST.TXT"}) {
      host.setFile(name, "");
    }
    if (!c.alias.empty()) host.setSameFile(c.alias, c.aliased);
    NumberLentOnce lent(host, c.lent, c.owner);
    RunConfig config{"NODE1.LOG", "BULL.TXT", "HIST.TXT", "POS", "1"};
    auto shared = findSharedFile(lent, "NODE1.CFG", config);
    // An empty text stands for no pair, so both outcomes fit one comparison.
    EXPECT_EQ(shared ? shared->written : "", c.written);
  }
}

TEST(SameFileTest, CheckThrowsTheFailureAndTheFatalStopForTheErrorLog) {
  FakeHost host;
  host.setFile("NODE1.LOG", "LOG\r\n");
  RunConfig config{"NODE1.LOG", "BULL.TXT", "HIST.TXT", "POS", "1"};
  EXPECT_NO_THROW(checkDistinctNames(host, "NODE1.CFG", config));

  config.positionPath = "node1.log";
  // The exception is caught by hand because its code and its text are both checked, which
  // EXPECT_THROW alone would not allow.
  try {
    checkDistinctNames(host, "NODE1.CFG", config);
    ADD_FAILURE() << "no failure thrown";
  } catch (const FailureCode& failed) {
    EXPECT_EQ(failed.code(), failure::kFileAlreadyOpen);
    EXPECT_EQ(failed.location(),
              "check of C:\\BBS\\NODE1.LOG, the same file as C:\\BBS\\NODE1.LOG");
  }

  // The label 1 makes the error log 1.err, which completes to the same name as this position file.
  // The different exception type keeps the failure from being logged into that file.
  config.positionPath = "1.ERR";
  EXPECT_THROW(checkDistinctNames(host, "NODE1.CFG", config), FatalStop);
}

}  // namespace
}  // namespace morvidan
