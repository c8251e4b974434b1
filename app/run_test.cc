/*
 * Drives whole runs against a fake board held in memory and checks what they leave behind: console
 * text, files, error log lines, open handles and key waits. A test first arranges files and
 * faults, then runs once per board, then compares the files with a copy taken beforehand or with
 * exact text. The cases go from command lines that open nothing, through configuration forms and
 * logged failures, to fatal stops where even the logging fails. Faults must be set before the run,
 * since the run happens entirely inside one call.
 */
#include "app/run.h"

#include <gtest/gtest.h>

#include <functional>

#include "testsupport/failure_of.h"
#include "testsupport/fake_board.h"
#include "testsupport/fake_host.h"

namespace morvidan {
namespace {

TEST(RunFilesTest, AbandonAllGivesUpEveryChannelAndTheStoreLock) {
  FakeHost host;
  host.setFile("OUT.TXT", "old");
  RunFiles files(host, "1");
  files.channels.openChannel("OUT.TXT", 1, OpenMode::output);
  // The output is given up with 600 characters put but never closed, so the old content must still
  // stand under the name afterwards.
  files.channels.outputChannel(1).put(std::string(600, 'n'));
  files.storeLock.take("MORVIDAN.LCK");
  files.abandonAll();
  EXPECT_EQ(host.file("OUT.TXT"), "old");
  EXPECT_EQ(host.openHandles(), 0u);
  EXPECT_FALSE(host.lockHeld);
  // Asking for the length fails with 52, which shows that the channel itself is closed and not
  // just the handle beneath it.
  EXPECT_EQ(failureOf([&] { files.channels.lengthOf(1); }), 52);
}

TEST(RunTest, EmptyOrBlankCommandLineShowsUsageAndTouchesNoFile) {
  // Text after a CR or a NUL does not count: the third tail names a file behind a CR and still
  // gets the usage. The last one needs its explicit length of 2, as a string built from the bare
  // literal would end at the NUL and be empty.
  for (const std::string& tail :
       std::vector<std::string>{"", "   ", " \r node1.cfg", std::string("\0x", 2)}) {
    SCOPED_TRACE(tail);
    FakeBoard board;
    auto before = board.host.files();
    board.run(tail);
    EXPECT_EQ(board.host.console, kUsageOutput);
    EXPECT_EQ(board.host.screenClears, 1);
    EXPECT_EQ(board.host.files(), before);
    // Comparing the files would miss an open or a read that changes nothing, so the operations are
    // counted as well.
    EXPECT_EQ(board.faults.fileOperations(), 0);
  }
}

TEST(RunTest, HelpAndVersionPrintAndTouchNoFile) {
  struct Case {
    std::string tail;
    std::string console;
  };
  const std::string banner = std::string(kBanner) + "\r\n";
  const std::vector<Case> cases{
      {"--help", banner + "\r\nUse MORVIDAN NODEx.CFG for command line. See the documentation: man "
                          "morvidan, and man 5 morvidan for the files.\r\n\r\n"},
      {"--version", banner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    FakeBoard board;
    auto before = board.host.files();
    board.run(c.tail);
    EXPECT_EQ(board.host.console, c.console);
    // Unlike the usage text, which clears the screen once, these two options leave it as it is.
    EXPECT_EQ(board.host.screenClears, 0);
    EXPECT_EQ(board.host.files(), before);
    EXPECT_EQ(board.faults.fileOperations(), 0);
  }
  EXPECT_EQ(kBanner, "Morvidan " MORVIDAN_VERSION);
}

TEST(RunTest, OtherTailsNearHelpAreConfigurationNames) {
  // Only the exact arguments are options; anything else names a configuration file.
  for (const std::string tail : {"--HELP", "--help ", " --help", "--version x", "-h"}) {
    SCOPED_TRACE(tail);
    FakeBoard board;
    board.run(tail);
    // The label is still empty when the configuration fails to open, so the error log's name is
    // just ".ERR". The two lines are compared in the order they were logged.
    EXPECT_EQ(board.host.console, kRunOutput);
    // The missing configuration, then the position save with no name.
    EXPECT_EQ(board.file(".ERR"), logLine("general error #", 53) + logLine("general error #", 52));
  }
}

TEST(RunTest, RunWithoutCallerPrintsBannerAndTwoEmptyLines) {
  FakeBoard board;
  board.logLines({"SEPARATOR", "10:00 NODE 1 READY FOR CALLS"});
  board.run();
  EXPECT_EQ(board.host.console, kRunOutput);
  EXPECT_EQ(board.host.screenClears, 1);
}

TEST(RunTest, ConfigurationVariantsServeAlike) {
  struct Case {
    const char* name;
    std::string config;
  };
  // Commas and line ends separate fields alike, blanks and quotes around a field are dropped, a
  // sixth field is ignored, and the last field may end with the file.
  const std::vector<Case> cases{
      {"five lines", "CALLERS.LOG\r\nBULLETIN.TXT\r\nHISTORY.TXT\r\nNODE1.POS\r\n1\r\n"},
      {"one line with commas", "CALLERS.LOG,BULLETIN.TXT,HISTORY.TXT,NODE1.POS,1\r\n"},
      {"more than five fields",
       "CALLERS.LOG\r\nBULLETIN.TXT\r\nHISTORY.TXT\r\nNODE1.POS\r\n1\r\nX\r\n"},
      {"blanks and quotes", "  CALLERS.LOG  \r\n\"BULLETIN.TXT\"\r\nHISTORY.TXT , NODE1.POS\r\n1"},
      {"no final line end", "CALLERS.LOG\r\nBULLETIN.TXT\r\nHISTORY.TXT\r\nNODE1.POS\r\n1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBoard board;
    board.host.setFile("NODE1.CFG", c.config);
    board.logCall("14:02 JOHN DOE [1] 2400");
    board.run();
    EXPECT_EQ(board.errorLog(), "<none>");
    // The caller shows up in the bulletin only if both the caller log's and the bulletin's names
    // were read correctly from this form of the file.
    EXPECT_NE(board.bulletin().find("JOHN DOE"), std::string::npos);
    EXPECT_NE(board.store().find("JOHN DOE"), std::string::npos);
  }
}

TEST(RunTest, ShortConfigurationIsLoggedToDotErrAndPositionGetsZero) {
  FakeBoard board;
  board.host.setFile("NODE1.CFG", "CALLERS.LOG\r\nBULLETIN.TXT\r\nHISTORY.TXT\r\nNODE1.POS\r\n");
  auto storeBefore = board.store();
  board.run();
  // The missing fifth value is the label itself, so the 62 goes to ".ERR" and "1.ERR" is never
  // made.
  EXPECT_EQ(board.file(".ERR"), logLine("general error #", 62));
  EXPECT_EQ(board.errorLog(), "<none>");
  // The four fields read before the failure stay assigned, so the position file is known.
  EXPECT_EQ(board.position(), " 0 \r\n");
  EXPECT_EQ(board.store(), storeBefore);
  EXPECT_EQ(board.bulletin(), "<none>");
}

TEST(RunTest, MissingConfigurationIsLoggedAndNothingElseHappens) {
  FakeBoard board;
  auto before = board.host.files();
  board.run("node9.cfg");
  auto after = board.host.files();
  // No configuration, no position file name: the save fails once with 52 and the run ends.
  EXPECT_EQ(board.file(".ERR"), logLine("general error #", 53) + logLine("general error #", 52));
  // The error log is the one file allowed to differ. With it taken out, the remaining files must
  // match the copy from before the run.
  after.erase(board.host.fullName(".ERR"));
  EXPECT_EQ(after, before);
  EXPECT_EQ(board.host.console, kRunOutput);
}

TEST(RunTest, CommandTailIsUpperCasedAndFindsTheFileInAnyCase) {
  FakeBoard board;
  board.logCall("14:02 JOHN DOE [1] 2400");
  // The leading blanks are skipped, and the upper-cased NODE1.CFG must still lead to the board's
  // configuration file.
  board.run("   NoDe1.CfG");
  EXPECT_EQ(board.errorLog(), "<none>");
  EXPECT_NE(board.bulletin().find("JOHN DOE"), std::string::npos);
}

TEST(RunTest, FatalStopWhenTheErrorLogCannotBeWritten) {
  FakeBoard board;
  board.host.setFile("NODE1.CFG",
                     "CALLERS.LOG\r\nBULLETIN.TXT\r\nHISTORY.TXT\r\nNODE1.POS\r\nNOPE\\1\r\n");
  // Without its position file the run has a failure to log, and the label NOPE\1 puts the error
  // log in a directory that does not exist, so the logging fails too.
  board.host.removeFile("NODE1.POS");
  board.run();
  EXPECT_EQ(board.host.console, kRunOutput + "Path not found in open of C:\\BBS\\NOPE\\1.ERR\r\n");
  EXPECT_EQ(board.host.keyWaits, 0);
  // The run stopped inside the handler: no position save.
  EXPECT_EQ(board.position(), "<none>");
  EXPECT_EQ(board.host.openHandles(), 0u);
}

TEST(RunTest, FatalReportNamesTheOperationAndTheFile) {
  // The position file is missing, so the run has a failure to log; logging it fails.
  struct Case {
    const char* name;
    std::string label;
    std::function<void(FakeBoard&)> arrange;
    std::string report;
  };
  const auto nothing = [](FakeBoard&) {};
  const std::string longLabel(130, 'A');
  // The name cases that fail before completion are reported as the label gives them, upper-cased
  // but without C:\BBS. For example, from C:\BBS the first ".." of ..\..\1 reaches the root and
  // the second would go above it. Where the name can be completed, the report shows the full path.
  const std::vector<Case> cases{
      {"bad character", "node:1", nothing,
       "Bad file name in open of NODE:1.ERR (character in name)"},
      {"other drive", "D:1", nothing, "Device unavailable in open of D:1.ERR (directory of drive)"},
      {"above the root", "..\\..\\1", nothing,
       "Bad file name in open of ..\\..\\1.ERR (name above the root)"},
      {"too long", longLabel, nothing,
       "Bad file name in open of " + longLabel + ".ERR (name too long)"},
      {"current directory unreadable", "1",
       [](FakeBoard& board) { board.host.currentDirectoryFails = true; },
       // The configuration cannot be opened either, so the label is still empty.
       "Device unavailable in open of .ERR (current directory)"},
      {"missing directory", "NOPE\\1", nothing, "Path not found in open of C:\\BBS\\NOPE\\1.ERR"},
      {"error log refuses writing", "1", [](FakeBoard& board) { board.host.setReadOnly("1.ERR"); },
       "Path/File access error in open of C:\\BBS\\1.ERR"},
      {"disk full", "1",
       [](FakeBoard& board) {
         // This fault carries no system result, unlike the commit fault in the next case, and the
         // run reports it as a full disk.
         board.faults.addFault({FileOp::write, "1.ERR", 1, -1, std::nullopt, 0});
       },
       "Disk full in write of C:\\BBS\\1.ERR"},
      {"close fails", "1",
       [](FakeBoard& board) {
         board.faults.addFault({FileOp::commit, "1.ERR", 1, -1, SystemResult::other});
       },
       "Path/File access error in close of C:\\BBS\\1.ERR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBoard board;
    board.host.setFile("NODE1.CFG", "CALLERS.LOG\r\nBULLETIN.TXT\r\nHISTORY.TXT\r\nNODE1.POS\r\n" +
                                        c.label + "\r\n");
    board.host.removeFile("NODE1.POS");
    // The arrangement comes last, so that it can act on a board whose configuration is already in
    // place.
    c.arrange(board);
    const RunReport report = board.run();
    EXPECT_EQ(board.host.console, kRunOutput + c.report + "\r\n");
    EXPECT_EQ(board.host.openHandles(), 0u);
    // The report holds the console's line, and the operation and file the line names.
    ASSERT_TRUE(report.fatal);
    EXPECT_EQ(report.fatal->line, c.report);
    const FailurePlace& place = report.fatal->place;
    EXPECT_FALSE(place.file.empty());
    // The line has the form "message in operation of file", so the separate fields must match the
    // words inside it. A remark in brackets may follow, which is why this searches and does not
    // compare the end.
    EXPECT_NE(c.report.find(" in " + place.operation + " of " + place.file), std::string::npos);
    // The list holds failures that were logged. The missing position file started all this, but
    // its line never reached the error log, so it is not listed.
    EXPECT_EQ(report.failures, std::vector<LoggedFailure>{});
  }
}

TEST(RunTest, FatalStopWaitsForAKeyOnlyOnATerminal) {
  FakeBoard board;
  board.host.interactive = true;
  board.host.setFile("NODE1.CFG", "A\r\nB\r\nC\r\nD\r\nNOPE\\1\r\n");
  board.run();
  EXPECT_EQ(board.host.keyWaits, 1);
  const std::string tail = "\r\nHit any key to return to system\r\n";
  // If the console were shorter than the tail, the subtraction below would wrap around and substr
  // would throw, so the test stops here first.
  ASSERT_GE(board.host.console.size(), tail.size());
  EXPECT_EQ(board.host.console.substr(board.host.console.size() - tail.size()), tail);
}

TEST(RunTest, FatalStopAbandonsWhatIsOpen) {
  // The bulletin write fails for good; logging that fails too, since the error log's directory
  // is missing: the half-written bulletin must not replace the old one.
  FakeBoard board;
  board.host.setFile("NODE1.CFG",
                     "CALLERS.LOG\r\nBULLETIN.TXT\r\nHISTORY.TXT\r\nNODE1.POS\r\nNOPE\\1\r\n");
  board.host.setFile("BULLETIN.TXT", "OLD BULLETIN\r\n");
  board.logCall("14:02 JOHN DOE [1] 2400");
  // The commit is what puts the new bulletin in the old one's place, so a fault there leaves the
  // new text written but not yet in force.
  board.faults.addFault({FileOp::commit, "BULLETIN.TXT", 1, -1, SystemResult::other});
  board.run();
  EXPECT_EQ(board.bulletin(), "OLD BULLETIN\r\n");
  EXPECT_NE(board.host.console.find("Path not found"), std::string::npos);
  EXPECT_EQ(board.host.openHandles(), 0u);
}

// A fake host whose screen clear and clock can be made to throw what no host should.
struct ThrowingHost : FakeHost {
  // Both hooks do nothing by default, so a case replaces only the one it needs and the rest
  // behaves as a plain FakeHost.
  std::function<void()> onClearScreen = [] {};
  std::function<void()> onClock = [] {};
  void clearScreen() override {
    // The hook runs before the base call, so when it throws, the clear does not take place and is
    // not counted.
    onClearScreen();
    FakeHost::clearScreen();
  }
  ClockTime timeOfDay() override {
    onClock();
    return FakeHost::timeOfDay();
  }
};

TEST(RunTest, FailureOutsideAnyStatementEndsInTheFatalStop) {
  struct Case {
    const char* name;
    std::function<void(ThrowingHost&, FaultyHost&)> arrange;
    std::string report;
  };
  const std::vector<Case> cases{
      {"failure code while clearing the screen",
       [](ThrowingHost& host, FaultyHost&) {
         // A FailureCode carries its own code and place, so the report can name both. The other
         // two cases throw things with no such text and get the general wording.
         host.onClearScreen = [] { throw FailureCode(failure::kDeviceFault, "screen clear"); };
       },
       "\r\nDevice fault in screen clear\r\n"},
      {"host error while clearing the screen",
       [](ThrowingHost& host, FaultyHost&) {
         host.onClearScreen = [] { throw HostError{SystemResult::other, "clear"}; };
       },
       "\r\nUnprintable error in run\r\n"},
      {"foreign exception from the clock while the store is written",
       [](ThrowingHost& host, FaultyHost& faults) {
         // The store's rewrite fails for good, so the handler reads the clock to log it.
         faults.addFault({FileOp::commit, "MORVIDAN.DAT", 1, -1, SystemResult::other});
         // An int is no std::exception, so only a handler that catches everything can turn it into
         // the fatal stop.
         host.onClock = [] { throw 42; };
       },
       "\r\nUnprintable error in run\r\n"},
  };
  for (const Case& c : cases) {
    for (bool interactive : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (interactive ? ", on a terminal" : ""));
      FakeBoard board;
      board.logCall("14:02 JOHN DOE [1] 2400");
      ThrowingHost host;
      // The board serves only to build the files. The run needs a host of the throwing kind, so
      // they are copied into one.
      for (const auto& [name, content] : board.host.files()) host.setFile(name, content);
      std::string storeBefore = board.store();
      host.interactive = interactive;
      // The fault layer wraps the throwing host, so one case can combine a failing commit with a
      // clock that throws.
      FaultyHost faults(host);
      c.arrange(host, faults);
      runMorvidan(faults, "node1.cfg");
      std::string expected = c.report;
      if (interactive) expected += "\r\nHit any key to return to system\r\n";
      // Only the end is compared, since what was printed earlier depends on how far the run got.
      EXPECT_TRUE(host.console.ends_with(expected)) << host.console;
      EXPECT_EQ(host.keyWaits, interactive ? 1 : 0);
      EXPECT_EQ(host.openHandles(), 0u);
      // The commit fault keeps the rewritten store from replacing the old one, and the other two
      // cases stop while clearing the screen.
      EXPECT_EQ(host.file("MORVIDAN.DAT"), storeBefore);
    }
  }
}

}  // namespace
}  // namespace morvidan
