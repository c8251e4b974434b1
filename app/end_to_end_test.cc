// The real program, build/morvidan, run on boards in scratch directories.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "testsupport/process_support.h"
#include "testsupport/terminal_run.h"

namespace morvidan::process {
namespace {

// The example board's caller of node 1 as the run finds it: the name keeps the blank before
// " [" from the caller log.
const Caller kJohnDoe{"14:02", "JOHN DOE ", "14:31", "", "1"};
// Node 2's caller registered and uploaded: the upload note is the later line, so it wins.
const Caller kSusanQuinn{"14:10", "SUSAN QUINN ", "14:40", "Uploaded new files!!", "2"};

// A store that does not parse marks the test as failed, yet nine empty records are returned so
// that the calling test can go on without touching an empty optional.
std::vector<Caller> exampleStore() {
  auto records = parseStore(readFile(exampleBoard() / "MORVIDAN.DAT").value_or(""));
  EXPECT_TRUE(records.has_value()) << "the example store is not nine records";
  return records.value_or(std::vector<Caller>(9));
}

// Models what a run does to the list of callers: the newest goes in front and the list is cut to
// `keep`. Nine stored callers and a new one fill the bulletin's ten places; with a `keep` of 9, as
// for the store, the oldest drops out. The list is taken by value, so the caller's own copy stays
// as it was.
std::vector<Caller> pushed(const Caller& newest, std::vector<Caller> older, std::size_t keep) {
  older.insert(older.begin(), newest);
  older.resize(keep);
  return older;
}

/// The error log holds one line, with the given prefix and code.
bool loggedOnly(const std::string& log, const std::string& prefix) {
  // regex_match has to cover the whole log, so a second line or a missing line end fails. The two
  // blanks behind the prefix keep code 5 from matching a logged 53.
  return std::regex_match(log, std::regex(prefix + "  at [0-9:]{8}  [0-9-]{10}\r\n"));
}

// A run that logs an error can end with the same exit code and console output, so this alone does
// not show that the run did its work. Tests that care look at the error log and the files as well.
void expectCleanRun(const ProcessResult& result) {
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, kRunOutput);
  EXPECT_EQ(result.err, "");
}

TEST(EndToEndTest, EmptyCommandLinePrintsTheUsageAndTouchesNothing) {
  // Arguments of blanks only make an empty command tail as well.
  for (const std::string args : {"", "'   '", "' ' ' '"}) {
    SCOPED_TRACE("arguments: [" + args + "]");
    Board board("usage");
    board.copyExample();
    auto before = board.snapshot();
    ProcessResult result = board.run(RunOptions().withArgs(args));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, kUsageOutput);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(board.snapshot(), before);
    EXPECT_FALSE(fs::exists(board.path("morvidan.lck"))) << "the usage run made the lock file";
  }
}

TEST(EndToEndTest, HelpAndVersionPrintAndWriteNoFile) {
  const std::string banner = "Morvidan " MORVIDAN_VERSION "\r\n";
  const std::vector<std::pair<std::string, std::string>> cases{
      {"--help",
       banner + "\r\nUse MORVIDAN NODEx.CFG for command line. See the documentation: man morvidan, "
                "and man 5 morvidan for the files.\r\n\r\n"},
      {"--version", banner},
  };
  for (const auto& [args, out] : cases) {
    SCOPED_TRACE(args);
    // The board gets no example files, so its directory starts empty and any file found later was
    // made by the run.
    Board board("options");
    ProcessResult result = board.run(RunOptions().withArgs(args));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, "");
    // Not even the hidden error log of a run without a configuration.
    EXPECT_TRUE(fs::is_empty(board.dir()));
  }
}

TEST(EndToEndTest, TwoNamesOfOneFileLog55AndLeaveEveryFileAsItWas) {
  struct Case {
    const char* name;
    std::string config;
    std::string setUp;  // shell commands in the board directory
  };
  // The configuration lines name the caller log, the bulletin, the history, the position file and
  // the node label, in that order. The cases reach one file by a different spelling, by a
  // different case and by a hard link.
  const std::vector<Case> cases{
      {"position file ./node1.log beside the caller log NODE1.LOG",
       "NODE1.LOG\r\nBULLETIN.BBS\r\nHISTORY1.TXT\r\n./node1.log\r\n1\r\n", ""},
      {"history bulletin.bbs beside the bulletin BULLETIN.BBS",
       "NODE1.LOG\r\nBULLETIN.BBS\r\nbulletin.bbs\r\nNODE1.POS\r\n1\r\n", ""},
      {"bulletin hard-linked to the history",
       "NODE1.LOG\r\nBULLETIN.BBS\r\nHISTORY1.TXT\r\nNODE1.POS\r\n1\r\n",
       "ln BULLETIN.BBS HISTORY1.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board("same-file");
    board.copyExample();
    // The example board has no bulletin yet. One is written here so that the history name has an
    // existing file to collide with and the hard link has something to link to.
    board.write("BULLETIN.BBS", bulletinText(exampleStore()));
    board.write("NODE1.CFG", c.config);
    if (!c.setUp.empty()) {
      // A set-up that fails ends the test, because without its link the case would run on an
      // ordinary board.
      ASSERT_EQ(board.runScript(c.setUp).exitCode, 0);
    }
    auto before = board.snapshot();
    expectCleanRun(board.run());
    auto after = board.snapshot();
    EXPECT_TRUE(loggedOnly(after["1.err"], "general error # 55")) << after["1.err"];
    // The error log is the one permitted change, so it is taken out before the two snapshots are
    // compared.
    after.erase("1.err");
    // Nothing else is written, not even the store's lock file.
    EXPECT_EQ(after, before);
  }
}

TEST(EndToEndTest, ShortConfigurationNamingTheCallerLogAsPositionLeavesTheLog) {
  Board board("short-same-file");
  board.copyExample();
  // The fifth line, the node label, is missing, so the error log is called ".err" and not "1.err".
  // The fourth line names the caller log in small letters; a run that accepted it as the position
  // file would write a number over the log.
  board.write("NODE1.CFG", "NODE1.LOG\r\nBULLETIN.BBS\r\nHISTORY1.TXT\r\nnode1.log\r\n");
  auto before = board.snapshot();
  expectCleanRun(board.run());
  auto after = board.snapshot();
  // The short configuration is logged before the label is known, then the two names.
  EXPECT_TRUE(std::regex_match(after[".err"], std::regex("general error # 62  at [0-9:]{8}  "
                                                         "[0-9-]{10}\r\ngeneral error # 55  at "
                                                         "[0-9:]{8}  [0-9-]{10}\r\n")))
      << after[".err"];
  after.erase(".err");
  EXPECT_EQ(after, before);
}

TEST(EndToEndTest, ErrorLogThatIsAnotherFileStopsWithTheFatalReport) {
  Board board("same-error-log");
  board.copyExample();
  // The link makes the error log and the caller log one file. A message logged there would end up
  // in the caller log, so the run has to report on the console instead.
  ASSERT_EQ(board.runScript("ln -s NODE1.LOG 1.err").exitCode, 0);
  auto before = board.snapshot();
  ProcessResult result = board.run();
  EXPECT_EQ(result.exitCode, 0);
  // The usual output comes first and the report follows it, which is why the start and the end of
  // the text are compared separately.
  EXPECT_TRUE(result.out.starts_with(kRunOutput + "File already open in check of ")) << result.out;
  // Both names completed and upper-cased, as every location of the report is.
  EXPECT_NE(result.out.find("\\1.ERR, the same file as C:\\"), std::string::npos) << result.out;
  EXPECT_TRUE(result.out.ends_with("\\NODE1.LOG\r\n")) << result.out;
  EXPECT_EQ(board.snapshot(), before);
}

TEST(EndToEndTest, ANameThatLeadsWhereAnotherFileWouldBeMadeIsThatFile) {
  struct Case {
    const char* name;
    const char* links;   // made on a fresh board, which has no bulletin or history yet
    const char* logged;  // the error log's only line; nullptr: a clean run
    const char* madeAt;  // where the history line then is
  };
  const Case cases[] = {
      {"history a link to the missing bulletin", "ln -s BULLETIN.BBS HISTORY1.TXT",
       "general error # 55", nullptr},
      {"bulletin a link to the missing history, by another way to the directory",
       "mkdir sub && ln -s sub/../HISTORY1.TXT BULLETIN.BBS", "general error # 55", nullptr},
      {"history a link to a chain of links to the missing bulletin",
       "ln -s BULLETIN.BBS far && ln -s far HISTORY1.TXT", "general error # 55", nullptr},
      // The history would be made beside the bulletin, differing only in case.
      {"history a link to the bulletin's name in small letters", "ln -s bulletin.bbs HISTORY1.TXT",
       "general error # 55", nullptr},
      {"history a link to a missing file of the same name elsewhere",
       "mkdir old && ln -s old/BULLETIN.BBS HISTORY1.TXT", nullptr, "old/BULLETIN.BBS"},
  };
  // The links point to files that do not exist yet, so the clash cannot be seen by comparing
  // existing files. It depends on where each file would be created.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board("dangling-link");
    board.copyExample();
    ASSERT_EQ(board.runScript(c.links).exitCode, 0);
    auto before = board.snapshot();
    expectCleanRun(board.run());
    if (c.logged) {
      EXPECT_TRUE(loggedOnly(board.read("1.err").value_or(""), c.logged))
          << board.read("1.err").value_or("<no error log>");
      auto after = board.snapshot();
      after.erase("1.err");
      // Equal snapshots also show that no link was replaced and that no missing target was
      // created.
      EXPECT_EQ(after, before);
      EXPECT_FALSE(fs::exists(board.path("sub/HISTORY1.TXT")));
    } else {
      EXPECT_FALSE(fs::exists(board.path("1.err"))) << board.read("1.err").value_or("");
      EXPECT_TRUE(board.read("BULLETIN.BBS").value_or("").starts_with("@CLS@"));
      // The target has the bulletin's file name but lies in another directory, so it is a file of
      // its own. The history line must be written through the link and create it there.
      EXPECT_NE(board.read(c.madeAt).value_or("").find("JOHN DOE"), std::string::npos);
    }
  }
}

TEST(EndToEndTest, AnErrorLogThatLeadsWhereTheBulletinWouldBeMadeStopsWithTheFatalReport) {
  Board board("dangling-error-log");
  board.copyExample();
  ASSERT_EQ(board.runScript("ln -s BULLETIN.BBS 1.err").exitCode, 0);
  auto before = board.snapshot();
  ProcessResult result = board.run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.out.starts_with(kRunOutput + "File already open in check of ")) << result.out;
  EXPECT_NE(result.out.find("\\1.ERR, the same file as C:\\"), std::string::npos) << result.out;
  EXPECT_TRUE(result.out.ends_with("\\BULLETIN.BBS\r\n")) << result.out;
  EXPECT_EQ(board.snapshot(), before);
  // fs::exists follows links, so a target created through 1.err would show here.
  EXPECT_FALSE(fs::exists(board.path("BULLETIN.BBS")));
}

TEST(EndToEndTest, EmptyCallerLogThenOneCallRecordsThatCall) {
  Board board("empty-log");
  board.addNode(1);
  board.write("MORVIDAN.DAT", storeText(nineStoredCallers()));
  board.write("NODE1.LOG", "");
  // Position 1 is what a run saves for an empty log, since a position of 0 could not be sought.
  board.write("NODE1.POS", positionText(1));
  expectCleanRun(board.run());
  EXPECT_EQ(board.read("NODE1.POS"), positionText(1));
  // An empty log ends the scan before the first line of a pair is read. Code 62 belongs to a log
  // that ends before the second line, so nothing is logged here.
  EXPECT_FALSE(fs::exists(board.path("1.err")));

  const Caller first{"14:02", "FIRST CALLER", "14:31", "", "1"};
  board.logCall(1, first);
  expectCleanRun(board.run());
  EXPECT_FALSE(fs::exists(board.path("1.err"))) << board.read("1.err").value_or("");
  // The call starts at the first byte of the log, so it is found only if the position saved by the
  // run before leads back to that byte.
  EXPECT_EQ(board.read("MORVIDAN.DAT"), storeText(pushed(asFound(first), nineStoredCallers(), 9)));
}

TEST(EndToEndTest, OverlongStoreFieldIsLoggedAndNoRecordIsMadeOfIt) {
  Board board("long-field");
  board.addNode(1);
  // The overlong line stands in front of nine good records. The store must come through byte for
  // byte, with no record cut out of the long line and none of the good ones moved.
  const std::string store = std::string(40000, 'Z') + "\r\n" + storeText(nineStoredCallers());
  board.write("MORVIDAN.DAT", store);
  board.logCall(1, {"14:02", "JOHN DOE", "14:31", "", "1"});
  ProcessResult result = board.run(RunOptions().withShortPauses());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(loggedOnly(board.read("1.err").value_or(""), "file error # 5"))
      << board.read("1.err").value_or("<none>");
  EXPECT_EQ(board.read("MORVIDAN.DAT"), store);
  EXPECT_FALSE(fs::exists(board.path("BULLETIN.BBS")));
  EXPECT_FALSE(fs::exists(board.path("HISTORY1.TXT")));
  // The position moves to the end of the log although the store step failed, so this call is not
  // tried again by the next run.
  EXPECT_EQ(board.read("NODE1.POS"), positionText(board.sizeOf("NODE1.LOG")));
}

TEST(EndToEndTest, RunOnTheExampleBoardUpdatesEveryFile) {
  Board board("example");
  board.copyExample();
  const std::vector<Caller> stored = exampleStore();

  // The board starts `morvidan node1.cfg`; the configuration file is NODE1.CFG.
  expectCleanRun(board.run(RunOptions().withArgs("node1.cfg")));

  // The expected lists are built from the store as it was read before the run, because the run
  // replaces that file.
  EXPECT_EQ(board.read("BULLETIN.BBS"), bulletinText(pushed(kJohnDoe, stored, 10)));
  EXPECT_EQ(board.read("MORVIDAN.DAT"), storeText(pushed(kJohnDoe, stored, 9)));
  EXPECT_EQ(board.read("HISTORY1.TXT"), callerLine(kJohnDoe) + "\r\n");
  EXPECT_EQ(board.read("NODE1.POS"), positionText(board.sizeOf("NODE1.LOG")));
  // Node 2 has not run: its files are as they were.
  EXPECT_EQ(board.read("NODE2.POS"), readFile(exampleBoard() / "NODE2.POS"));
  EXPECT_FALSE(fs::exists(board.path("HISTORY2.TXT")));
  // No error log, no temporary left behind; the lock file is the only new name.
  EXPECT_EQ(board.strayNames({"BULLETIN.BBS", "HISTORY1.TXT", "MORVIDAN.DAT", "NODE1.CFG",
                              "NODE1.LOG", "NODE1.POS", "NODE2.CFG", "NODE2.LOG", "NODE2.POS"}),
            std::vector<std::string>{});
}

TEST(EndToEndTest, SecondNodeSharesTheStoreAndTheBulletin) {
  Board board("twonodes");
  board.copyExample();
  expectCleanRun(board.run(RunOptions().withArgs("node1.cfg")));
  expectCleanRun(board.run(RunOptions().withArgs("NODE2.CFG")));

  // Node 1's caller came back from the store without the name's trailing blank.
  Caller johnStored = kJohnDoe;
  johnStored.name = "JOHN DOE";
  // The inner call gives the nine records node 1 left in the store; the outer one puts node 2's
  // caller in front for the ten lines of the bulletin.
  std::vector<Caller> after = pushed(kSusanQuinn, pushed(johnStored, exampleStore(), 9), 10);
  EXPECT_EQ(board.read("BULLETIN.BBS"), bulletinText(after));
  // The store after node 2's run is the same list without its tenth caller.
  after.resize(9);
  EXPECT_EQ(board.read("MORVIDAN.DAT"), storeText(after));
  EXPECT_EQ(board.read("HISTORY2.TXT"), callerLine(kSusanQuinn) + "\r\n");
  EXPECT_EQ(board.read("HISTORY1.TXT"), callerLine(kJohnDoe) + "\r\n");
  EXPECT_EQ(board.read("NODE2.POS"), positionText(board.sizeOf("NODE2.LOG")));
  EXPECT_FALSE(fs::exists(board.path("1.err")));
  EXPECT_FALSE(fs::exists(board.path("2.err")));
}

TEST(EndToEndTest, RunWithNothingNewLogsCode62InLocalTimeAndChangesNothingElse) {
  Board board("nothingnew");
  board.copyExample();
  expectCleanRun(board.run());
  // The first run has already taken in the example's call and made its files, so the comparison
  // below shows the second run's changes alone.
  auto before = board.snapshot();

  // A zone 13 h 30 min east of UTC, so that a clock read in UTC shows.
  constexpr int kEast = 13 * 3600 + 30 * 60;
  const LogClock start = clockEastOfUtc(kEast);
  // In a POSIX TZ value the sign counts westward, so -13:30 means 13 hours 30 minutes ahead of
  // UTC.
  expectCleanRun(board.run(RunOptions().withSetUp("export TZ=XST-13:30")));
  const LogClock end = clockEastOfUtc(kEast);

  auto after = board.snapshot();
  ASSERT_EQ(after.count("1.err"), 1u) << "no error log";
  const std::string logged = after["1.err"];
  after.erase("1.err");
  EXPECT_EQ(after, before) << "store, bulletin, history or position changed";

  static const std::regex line(
      "general error # 62  at ([0-9]{2}):([0-9]{2}):([0-9]{2})  ([0-9]{2}-[0-9]{2}-[0-9]{4})\r\n");
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(logged, parts, line)) << logged;
  // The clock is read before and after the run, and either date is accepted in case midnight falls
  // between them.
  EXPECT_TRUE(parts[4] == start.date || parts[4] == end.date) << parts[4] << " " << start.date;
  if (start.date == end.date) {
    // The logged time becomes seconds of the day: 14:02:30 gives (14 * 60 + 2) * 60 + 30 = 50550.
    // This number starts again at 0 at midnight, hence the test for equal dates.
    int second = (std::stoi(parts[1]) * 60 + std::stoi(parts[2])) * 60 + std::stoi(parts[3]);
    // The logged seconds are rounded, so they may run one ahead of the clock.
    EXPECT_GE(second, start.secondOfDay) << logged;
    EXPECT_LE(second, end.secondOfDay + 1) << logged;
  }
}

TEST(EndToEndTest, NamesAreFoundWhateverTheirCaseAndNewFilesKeepTheirWrittenCase) {
  Board board("case");
  // Every file on disk in lower case; the configuration names them in mixed case, and names
  // a history file that does not exist yet.
  board.write("node1.cfg", "Node1.Log\r\nbulletin.BBS\r\nHistory1.Txt\r\nNODE1.pos\r\n1\r\n");
  board.write("node1.log", "OLD LINE\r\n");
  // "OLD LINE" and its CR LF are 10 bytes, so the saved position is the old log's length and what
  // is added behind it below counts as new.
  board.write("node1.pos", positionText(10));
  board.write("morvidan.dat", storeText(nineStoredCallers()));
  board.write("bulletin.bbs", "OLD\r\n");
  const Caller caller{"10:00", "ANNA LEE", "10:30", "", "1"};
  // The scan examines the second line of each pair, so a filler line has to stand in front of the
  // entry.
  board.write("node1.log",
              "OLD LINE\r\n---\r\n" + entryLine(caller) + "\r\n10:30 Time Logged: 5\r\n");

  expectCleanRun(board.run(RunOptions().withArgs("NODE1.CFG")));

  const Caller found = asFound(caller);
  EXPECT_EQ(board.read("bulletin.bbs"), bulletinText(pushed(found, nineStoredCallers(), 10)));
  EXPECT_EQ(board.read("morvidan.dat"), storeText(pushed(found, nineStoredCallers(), 9)));
  EXPECT_EQ(board.read("node1.pos"), positionText(board.sizeOf("node1.log")));
  // The history did not exist, so it takes the spelling of the configuration, while the other
  // files keep the small letters they have on disk.
  EXPECT_EQ(board.read("History1.Txt"), callerLine(found) + "\r\n");
  // The existing files were replaced under their own names, not beside them.
  EXPECT_EQ(board.strayNames({"node1.cfg", "node1.log", "node1.pos", "morvidan.dat", "bulletin.bbs",
                              "History1.Txt"}),
            std::vector<std::string>{});
}

TEST(EndToEndTest, ConsoleThatCannotBeWrittenChangesNoFile) {
  Board reference("console-ref");
  reference.copyExample();
  expectCleanRun(reference.run());
  // The files left by a run with a working console are the standard for the three runs below.
  const auto expected = reference.snapshot();

  struct Case {
    const char* name;
    std::string script;
  };
  // With descriptors 0, 1 and 2 closed, the next files opened would get those numbers, and console
  // text could land in a board file. In the last case opening a named pipe waits for the other
  // end, so a short-lived reader lets descriptor 4 open and then goes away. Writing to such a pipe
  // raises SIGPIPE, which ends a process that does not handle it.
  const std::vector<Case> cases{
      {"no standard input, output or error", "exec \"$B\" node1.cfg <&- >&- 2>&-"},
      {"output to a full device", "exec \"$B\" node1.cfg </dev/null >/dev/full 2>/dev/full"},
      // The pipe's reader has gone before the program starts.
      {"output to a pipe nobody reads",
       "mkfifo ../pipe && { (exec <../pipe) & exec 4>../pipe; wait; }\n"
       "\"$B\" node1.cfg </dev/null >&4 2>&4; r=$?; exec 4>&-; rm ../pipe; exit $r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board("console");
    board.copyExample();
    ProcessResult result = board.runScript(c.script);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(board.snapshot(), expected);
  }
}

TEST(EndToEndTest, ReplacedFilesKeepTheirPermissionsAndLinksAreWrittenThrough) {
  Board board("links");
  board.copyExample();
  // The bulletin lives in the board's display directory, linked from the node's directory.
  fs::create_directory(board.path("display"));
  writeFile(board.path("display") / "bulletin.bbs", "OLD\r\n");
  fs::create_symlink("display/bulletin.bbs", board.path("BULLETIN.BBS"));
  const fs::perms groupRead =
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
  // The modes differ between the files, so that a replacement made with one fixed mode, or with
  // the mode of another file, does not pass.
  fs::permissions(board.path("display") / "bulletin.bbs", groupRead, fs::perm_options::replace);
  fs::permissions(board.path("MORVIDAN.DAT"), ownerOnly, fs::perm_options::replace);
  fs::permissions(board.path("NODE1.POS"), groupRead, fs::perm_options::replace);

  expectCleanRun(board.run());

  // Renaming a new file onto the link's own name would turn the link into an ordinary file and
  // leave the old bulletin in the display directory.
  ASSERT_TRUE(fs::is_symlink(board.path("BULLETIN.BBS"))) << "the link was replaced";
  EXPECT_EQ(fs::read_symlink(board.path("BULLETIN.BBS")), "display/bulletin.bbs");
  EXPECT_EQ(readFile(board.path("display") / "bulletin.bbs"),
            bulletinText(pushed(kJohnDoe, exampleStore(), 10)));
  auto mode = [&](const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
  };
  EXPECT_EQ(mode(board.path("display") / "bulletin.bbs"), groupRead);
  EXPECT_EQ(mode(board.path("MORVIDAN.DAT")), ownerOnly);
  EXPECT_EQ(mode(board.path("NODE1.POS")), groupRead);
  EXPECT_EQ(board.read("MORVIDAN.DAT"), storeText(pushed(kJohnDoe, exampleStore(), 9)));
  // No temporary stays beside either target.
  std::vector<std::string> display;
  // A temporary for the bulletin may be made beside the link's target, which the listing of the
  // board directory below does not look into.
  for (const auto& entry : fs::directory_iterator(board.path("display"))) {
    display.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(display, std::vector<std::string>{"bulletin.bbs"});
  EXPECT_EQ(
      board.strayNames({"BULLETIN.BBS", "HISTORY1.TXT", "MORVIDAN.DAT", "NODE1.CFG", "NODE1.LOG",
                        "NODE1.POS", "NODE2.CFG", "NODE2.LOG", "NODE2.POS", "display"}),
      std::vector<std::string>{});
}

TEST(EndToEndTest, CallerLogAboveTenMegabytesThatHasNotGrownIsNotReadAgain) {
  Board board("biglog");
  board.copyExample();
  // The example log's caller, then board events up to 12,345,678 bytes: the position file can
  // only hold 1.234568E+07, a little behind the end.
  std::string log = board.read("NODE1.LOG").value_or("");
  const std::string event = "14:36 NODE 1 READY FOR CALLS\r\n";
  constexpr std::size_t kLength = 12'345'678;
  while (log.size() + event.size() < kLength - 40) log += event;
  // The loop stops with more than 40 bytes to go, so the subtraction cannot wrap. The filler and
  // its CR LF bring the log to exactly 12,345,678 bytes.
  log += std::string(kLength - log.size() - 2, 'X') + "\r\n";
  board.write("NODE1.LOG", log);
  // The rounded position is 12,345,680, two above the log's length. The rounding step at this size
  // is 10, so the run takes the difference as rounding and starts at the end. Treated as a log
  // that had shrunk, it would be read from byte 1 and its old caller found once more.
  board.write("NODE1.POS", " 1.234568E+07 \r\n");
  auto before = board.snapshot();

  expectCleanRun(board.run());
  auto after = board.snapshot();
  ASSERT_EQ(after.count("1.err"), 1u);
  EXPECT_TRUE(loggedOnly(after["1.err"], "general error # 62")) << after["1.err"];
  after.erase("1.err");
  // No run had been made on this board when the first snapshot was taken, so the lock file is new
  // and has to be left out too.
  after.erase("morvidan.lck");
  EXPECT_EQ(after, before) << "the log was read again from its start";

  // A call added behind it is found.
  const Caller later{"16:00", "NEW CALLER ", "16:20", "", "1"};
  Caller entry = later;
  // The name in the log is written without the trailing blank, while the name expected in the
  // store has it, as the run takes the blank before " [" into the name.
  entry.name = "NEW CALLER";
  board.write("NODE1.LOG",
              log + "--------\r\n" + entryLine(entry) + "\r\n16:20 Time Logged: 3\r\n");
  expectCleanRun(board.run());
  EXPECT_EQ(board.read("MORVIDAN.DAT"), storeText(pushed(later, exampleStore(), 9)));
  // The new length is again rounded to seven digits, here to 12,345,740.
  EXPECT_EQ(board.read("NODE1.POS"), " 1.234574E+07 \r\n");
}

TEST(EndToEndTest, MissingStoreMakesFiveRealPausesThenLogsCode53) {
  Board board("pauses");
  board.copyExample();
  fs::remove(board.path("MORVIDAN.DAT"));
  auto before = board.snapshot();

  ProcessResult result = board.run(RunOptions().withTimeout(120));

  expectCleanRun(result);
  // Five pauses of 91 ticks, 5.0 s each.
  EXPECT_GE(result.seconds, 24.0);
  EXPECT_LE(result.seconds, 60.0);
  auto after = board.snapshot();
  ASSERT_EQ(after.count("1.err"), 1u);
  EXPECT_TRUE(loggedOnly(after["1.err"], "file error # 53")) << after["1.err"];
  // The position file is checked by itself because the run is meant to change it; it is then taken
  // out of both snapshots.
  EXPECT_EQ(after["NODE1.POS"], positionText(board.sizeOf("NODE1.LOG")));
  after.erase("1.err");
  after.erase("morvidan.lck");
  after.erase("NODE1.POS");
  before.erase("NODE1.POS");
  EXPECT_EQ(after, before) << "the store was created, or the bulletin or history written";
}

// Without a key the five pauses last 25 s. Each case is a test of its own, so that the
// cases' pauses are waited out side by side.
struct KeysCase {
  // The id becomes part of the test's name, where GoogleTest accepts no blanks or punctuation; the
  // readable text is kept in `name`.
  const char* id;
  const char* name;
  // Times count in seconds from the start of the run, and a negative one is before it.
  std::vector<KeysAt> typing;
  double atLeast, atMost;  // seconds the run lasts
};

// GoogleTest prints a parameter of unknown type as raw bytes; this overload makes it print the
// case's description.
void PrintTo(const KeysCase& c, std::ostream* out) { *out << c.name; }

class KeysOnTheTerminalTest : public ::testing::TestWithParam<KeysCase> {};

TEST_P(KeysOnTheTerminalTest, ShortenOnlyThePauseTheyArePressedIn) {
  const KeysCase& c = GetParam();
  SCOPED_TRACE(c.name);
  Board board("keys");
  board.copyExample();
  fs::remove(board.path("MORVIDAN.DAT"));
  TerminalRunOutcome outcome = runOnTerminal(binaryPath(), "node1.cfg", board.dir(), c.typing, 90);
  EXPECT_TRUE(outcome.exitedNormally && outcome.exitCode == 0) << outcome.exitCode;
  // A key at 1 second leaves four full pauses, about 1 + 4 * 5 = 21 seconds. If it cut a second
  // pause short as well, the run would take about 16 and fall below the limit of 20.
  EXPECT_GE(outcome.seconds, c.atLeast);
  EXPECT_LE(outcome.seconds, c.atMost);
  auto log = board.read("1.err");
  ASSERT_TRUE(log);
  EXPECT_TRUE(loggedOnly(*log, "file error # 53")) << *log;
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, KeysOnTheTerminalTest,
    ::testing::Values(KeysCase{"KeyInTheFirstPause",
                               "a key 1 s into the first pause ends that pause only",
                               {{1.0, "k"}},
                               20.0,
                               40.0},
                      KeysCase{"KeyBeforeTheRun",
                               "a key typed before the run shortens no pause",
                               {{-1.0, "k"}},
                               24.0,
                               50.0}),
    [](const ::testing::TestParamInfo<KeysCase>& info) { return std::string(info.param.id); });

// Four callers, one a node, each found by its node's own run.
std::vector<Caller> roundOfCallers(int round, int nodes) {
  std::vector<Caller> callers;
  for (int node = 1; node <= nodes; ++node) {
    // Round 1, node 2 gives "11:02", "ROUND 1 CALLER 2" and "21:02". The names differ across
    // rounds and nodes, so a lost or doubled caller can be told by name.
    callers.push_back({"1" + std::to_string(round % 10) + ":0" + std::to_string(node),
                       "ROUND " + std::to_string(round) + " CALLER " + std::to_string(node),
                       "2" + std::to_string(round % 10) + ":0" + std::to_string(node), "",
                       std::to_string(node)});
  }
  return callers;
}

TEST(EndToEndTest, FourNodesFinishingTogetherLoseNoCaller) {
  constexpr int kNodes = 4;
  Board board("together");
  for (int node = 1; node <= kNodes; ++node) board.addNode(node);
  board.write("MORVIDAN.DAT", storeText(nineStoredCallers()));
  std::vector<Caller> expectedTail = nineStoredCallers();
  // Indexed by node number, so element 0 stays unused. Each text grows over the rounds as the
  // node's history does.
  std::vector<std::string> history(kNodes + 1);

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<Caller> callers = roundOfCallers(round, kNodes);
    for (int node = 1; node <= kNodes; ++node) board.logCall(node, callers[node - 1]);

    // The four runs overlap and each reads and rewrites the one store. Without a lock around that,
    // two could start from the same nine records and the later write would drop the other's
    // caller.
    std::vector<ProcessResult> results = board.runTogether({1, 2, 3, 4});
    for (const ProcessResult& result : results) expectCleanRun(result);

    auto store = parseStore(board.read("MORVIDAN.DAT").value_or(""));
    ASSERT_TRUE(store.has_value()) << "the store is not 45 whole lines";
    // The round's callers are the newest four, each once, in the order the nodes got the
    // lock; behind them the store as it was before the round.
    std::vector<Caller> newest(store->begin(), store->begin() + kNodes);
    std::vector<Caller> sortedNewest = newest;
    // Which node gets the lock first is not fixed, so a copy is sorted by name. Within a round
    // that is node order, the order of `callers`.
    std::sort(sortedNewest.begin(), sortedNewest.end(),
              [](const Caller& a, const Caller& b) { return a.name < b.name; });
    EXPECT_EQ(sortedNewest, callers);
    std::vector<Caller> older(store->begin() + kNodes, store->end());
    // Four new callers leave room for 9 - 4 = 5 of the earlier ones. The whole store then becomes
    // the list that the next round pushes back.
    expectedTail.resize(9 - kNodes);
    EXPECT_EQ(older, expectedTail);
    expectedTail = *store;

    // Which run writes the bulletin last is not fixed either, so its form is checked and not its
    // exact callers.
    EXPECT_TRUE(isWholeBulletin(board.read("BULLETIN.BBS")));
    for (int node = 1; node <= kNodes; ++node) {
      std::string n = std::to_string(node);
      history[node] += callerLine(asFound(callers[node - 1])) + "\r\n";
      EXPECT_EQ(board.read("HISTORY" + n + ".TXT"), history[node]);
      EXPECT_EQ(board.read("NODE" + n + ".POS"), positionText(board.sizeOf("NODE" + n + ".LOG")));
      EXPECT_FALSE(fs::exists(board.path(n + ".err"))) << "node " << n << " logged a failure";
    }
  }
  // All eight callers, once each, in the newest eight records.
  auto store = parseStore(board.read("MORVIDAN.DAT").value_or(""));
  ASSERT_TRUE(store.has_value());
  // A multiset keeps equal names, so a caller stored twice counts as 2 and fails, as a lost one
  // does with 0.
  std::multiset<std::string> names;
  for (const Caller& record : *store) names.insert(record.name);
  for (int round = 1; round <= 2; ++round) {
    for (const Caller& caller : roundOfCallers(round, kNodes)) {
      EXPECT_EQ(names.count(caller.name), 1u) << caller.name;
    }
  }
  // Eight new callers leave one place of the nine, which goes to the newest caller of the original
  // store.
  EXPECT_EQ((*store)[8].name, "STORED 1");
}

}  // namespace
}  // namespace morvidan::process
