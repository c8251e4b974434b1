// The real morvidan-check on copies of the example board, each verdict held against what the
// real morvidan then does on the same files: the next run's error-log lines, and whether the
// call after it is recorded, as the run's own report tells. The check changes no file, not
// even a file's time.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_report_text.h"
#include "testsupport/process_support.h"

#ifndef MORVIDAN_CHECK_BINARY
#error "MORVIDAN_CHECK_BINARY must name the checker under test"
#endif

namespace morvidan::process {
namespace {

// Every file and directory under `dir`, with its bytes, permission bits and modification time.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  // A directory's time changes when a name in it is added or removed, so even a temporary file
  // made and deleted again shows as a difference. Directories have no content to read and get a
  // fixed text instead.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string key = fs::relative(entry.path(), dir).string();
    // symlink_status takes the permissions of a link itself, not those of the file it points to.
    std::string perms = std::to_string(static_cast<int>(entry.symlink_status().permissions()));
    std::string time = std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
    files[key] = perms + ":" + time + ":" + readFile(entry.path()).value_or("(not a file)");
  }
  return files;
}

std::string withoutCr(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Takes CR LF and LF text alike: one CR is dropped from the end of each line. Blank lines are
// kept, but the newline at the end of the text does not add an empty last line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

ProcessResult runCheck(const fs::path& workDir, const fs::path& ioDir, const std::string& args,
                       bool unprivileged = false) {
  // args goes into the shell command as it stands, so a caller must quote a path itself. The
  // prefix that gives up root's powers comes after the cd and applies to the checker alone.
  std::string command = "cd " + shellQuote(workDir.string()) + " && ";
  if (unprivileged) command += unprivilegedPrefix().value_or("");
  command += shellQuote(MORVIDAN_CHECK_BINARY) + " " + args;
  return runBash(ioDir, command, 30);
}

// The error logs' content under the directories, by path.
std::map<std::string, std::string> errorLogs(const std::vector<fs::path>& dirs) {
  std::map<std::string, std::string> logs;
  for (const fs::path& dir : dirs) {
    // Looks only at the top level of each directory, so an error log in a subdirectory such as
    // LOGS is not seen.
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename().string().ends_with(".err")) {
        logs[entry.path().string()] = readFile(entry.path()).value_or("");
      }
    }
  }
  return logs;
}

// What one real run did.
struct RealRun {
  std::vector<std::string> logged;   // the error-log lines it added, each up to " at "
  std::vector<std::string> reports;  // the fatal report's line, when one stopped it
  bool recorded = false;             // it recorded the caller it was to record
};

// The caller of the call the test appends after the next run.
const std::string kNextCaller = "NEXT CALLER";

std::string prefixOf(const std::string& line) {
  // The program puts two blanks before "at": "general error # 62  at 14:31:07" is cut at the
  // second one, and the trim removes the first, leaving "general error # 62". A line without " at
  // " is kept whole.
  std::string prefix = line.substr(0, line.find(" at "));
  return prefix.substr(0, prefix.find_last_not_of(' ') + 1);
}

// The real run, which hands its report over; `caller` is the caller it is to record, or none
// when any caller it records counts.
RealRun runReal(const Board& board, const fs::path& workDir, const std::string& args,
                bool unprivileged, const std::optional<std::string>& caller) {
  // When the node runs in the board's own directory both entries are the same; the map is keyed by
  // path, so each log still counts once.
  const std::vector<fs::path> dirs{board.dir(), workDir};
  const auto logsBefore = errorLogs(dirs);
  // Kept beside the board, not in it, so that the report never becomes one of the node's files.
  const fs::path reportFile = board.dir().parent_path() / "run-report";
  ProcessResult result =
      board.run(RunOptions()
                    .withArgs(args)
                    .withSetUp("cd " + shellQuote(workDir.string()) + " && exec 5>" +
                               shellQuote(reportFile.string()) + " && export MORVIDAN_REPORT_FD=5")
                    .asUnprivileged(unprivileged)
                    .withShortPauses());
  // Status 0 is wanted even from a run that fails: failures show in the error log and the report,
  // not in the exit status.
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::optional<RunReport> report = parseReport(readFile(reportFile).value_or(""));
  EXPECT_TRUE(report) << "the run handed no whole report";
  // An empty report stands in after the failed expectation, so that the code below can go on
  // without testing for one.
  if (!report) report.emplace();
  RealRun run;
  for (const auto& [path, content] : errorLogs(dirs)) {
    auto old = logsBefore.find(path);
    // The size of the log before the run marks where the new lines begin. This needs logs that
    // only grow: with a shorter one substr would throw.
    std::string added = content.substr(old == logsBefore.end() ? 0 : old->second.size());
    for (const std::string& line : linesOf(added)) run.logged.push_back(prefixOf(line));
  }
  if (report->fatal) {
    // The report must also have reached the console as a line of its own, framed by CR LF on both
    // sides.
    run.reports.push_back(report->fatal->line);
    EXPECT_NE(result.out.find("\r\n" + report->fatal->line + "\r\n"), std::string::npos)
        << result.out;
  }
  if (const std::optional<CallerRecord>& recorded = report->recordedCaller) {
    // Blanks at the end of the name are dropped before the comparison, so a padded name still
    // equals the one asked for.
    std::string name = recorded->name;
    name.erase(name.find_last_not_of(' ') + 1);
    run.recorded = !caller || name == *caller;
  }
  return run;
}

// The checker's line that starts with `start` after the file's name, or nothing.
std::optional<std::string> lineWith(const std::string& err, const std::string& start) {
  for (const std::string& line : linesOf(err)) {
    // The colon and blank before start tie the match to the place right after the file's name, so
    // the same words later in a sentence do not count.
    if (line.find(": " + start) != std::string::npos) return line;
  }
  return std::nullopt;
}

// The checker foretold `run`: a sentence that names each line it logged, in order, and tells
// whether the call was recorded; none when the run logged nothing (or, for the next run, only
// that it found nothing new) and recorded the call.
void expectForetold(const std::optional<std::string>& sentence, const RealRun& run, bool next) {
  // A run that finds no new call logs error 62, which is no problem to foretell. This holds only
  // for the next run; the one after it has a call waiting.
  const bool nothingNew = next && !run.recorded && run.reports.empty() &&
                          run.logged == std::vector<std::string>{"general error # 62"};
  // The next run may log nothing and still record nobody, since it may have had no call to take.
  // The run after it must have recorded one.
  const bool normal = run.logged.empty() && run.reports.empty() && (next || run.recorded);
  if (normal || nothingNew) {
    EXPECT_FALSE(sentence) << *sentence;
    return;
  }
  ASSERT_TRUE(sentence) << "the checker foretold nothing of a run that logged "
                        << ::testing::PrintToString(run.logged) << " and printed "
                        << ::testing::PrintToString(run.reports);
  std::size_t at = 0;
  for (const std::string& logged : run.logged) {
    // The " (" after the code keeps "# 5" from matching "# 53 (". Each search starts where the
    // last match was found, which enforces the order; a line logged twice in a row is satisfied by
    // one mention.
    std::size_t found = sentence->find(logged + " (", at);
    EXPECT_NE(found, std::string::npos) << "wanted " << logged << " in: " << *sentence;
    if (found != std::string::npos) at = found;
  }
  // The console report is looked for only when no log line was written, by its first 40
  // characters.
  if (run.logged.empty()) {
    for (const std::string& report : run.reports) {
      EXPECT_NE(sentence->find(report.substr(0, 40)), std::string::npos) << *sentence;
    }
  }
  // The wording must agree with the run in both directions: "still records" appears exactly when
  // the next run recorded its caller, and "would be lost" exactly when the later call was not
  // recorded.
  if (next) {
    EXPECT_EQ(sentence->find("still records") != std::string::npos, run.recorded) << *sentence;
  } else {
    EXPECT_EQ(sentence->find("would be lost") != std::string::npos, !run.recorded) << *sentence;
  }
}

// The line between two calls in a caller log. The round brackets matter: with braces the string
// would be made of two characters, the one numbered 40 and a dash.
const std::string kSeparator(40, '-');

// The real program on the board as a check left it, held against what the check foretold:
// the next run, then one ordinary call (written where the node runs, as the board writes it)
// and the run after it. Returns whether the runs went without a failure and recorded the call.
bool expectRunsAsForetold(const Board& board, const fs::path& workDir, const std::string& args,
                          bool unprivileged, const std::string& checkErr,
                          const std::string& logName = "NODE1.LOG") {
  // The order is fixed by what is foretold. This run must come before the new call is appended, or
  // it would take that call itself and leave nothing for the second run.
  RealRun next = runReal(board, workDir, args, unprivileged, std::nullopt);
  const fs::path log = workDir / logName;
  // Nothing the board could append to stays so.
  if (fs::is_directory(log.parent_path()) && (!fs::exists(log) || fs::is_regular_file(log)))
    writeFile(log, readFile(log).value_or("") + kSeparator + "\r\n15:00 " + kNextCaller +
                       " [1] 2400 bps\r\n" + "15:05 Time Logged: 5\r\n");
  RealRun after = runReal(board, workDir, args, unprivileged, kNextCaller);
  expectForetold(lineWith(checkErr, "the next run "), next, true);
  // The checker words the second prophecy in two ways, the longer one when the next run has a
  // problem of its own. Either may be missing, which is right when the call is recorded normally.
  std::optional<std::string> afterSentence = lineWith(checkErr, "the next call would be ");
  if (!afterSentence) afterSentence = lineWith(checkErr, "after it, the next call would be ");
  expectForetold(afterSentence, after, false);
  // Error 62 alone still counts as success for the next run. The second run gets no such
  // allowance: it must log nothing and record the appended caller by name.
  return (next.logged.empty() || next.logged == std::vector<std::string>{"general error # 62"}) &&
         next.reports.empty() && after.logged.empty() && after.reports.empty() && after.recorded;
}

// One board made wrong, or left right, in one way. make changes a fresh copy of the example; the
// flags say as whom and from where the check and the runs then go.
struct Row {
  const char* name;
  std::function<void(const Board&)> make;
  // Lines the verdict must hold, and lines it must not; the exit status when the row fixes it.
  std::vector<std::string> expected;
  // Looked for in the error output only, while the expected lines may stand in either output.
  std::vector<std::string> absent;
  // When left empty, the status must be 0 if the real runs succeed and 1 if they do not.
  std::optional<int> status;
  bool unprivileged = false;
  bool fromElsewhere = false;
  // Needs root, to make a file the unprivileged user does not own.
  bool needsRoot = false;
};

void setPosition(const Board& b, const std::string& text) { b.write("NODE1.POS", text + "\r\n"); }

// An unread call in the caller log: the position stays before it.
void addUnreadCall(const Board& b, const std::string& entry, const std::string& after = "") {
  // The length is taken before the call is added, so the saved position points at the first byte
  // of the new separator. The blanks around the number are written as in the position files the
  // program saves.
  const std::string length = std::to_string(b.read("NODE1.LOG")->size());
  b.write("NODE1.LOG", *b.read("NODE1.LOG") + kSeparator + "\r\n" + entry + "\r\n" +
                           (after.empty() ? "" : after + "\r\n") + "14:40 Time Logged: 3\r\n");
  setPosition(b, " " + length + " ");
}

std::string storeOfLines(int count, int longLine = -1, std::size_t length = 0) {
  std::string store;
  for (int i = 0; i < count; ++i) store += (i == longLine ? std::string(length, 'x') : "") + "\r\n";
  return store;
}

// The values go one to a line in the order the program reads them: caller log, bulletin, history
// file, position file, node label.
void setConfiguration(const Board& b, std::vector<std::string> values) {
  std::string text;
  for (const std::string& value : values) text += value + "\r\n";
  b.write("NODE1.CFG", text);
}

TEST(CheckEndToEndTest, TheUntouchedExampleBoardIsSound) {
  Board board("check-sound");
  board.copyExample();
  const auto before = snapshot(board.dir());
  // The second name is in lower case, and the verdict must repeat it as it was typed.
  for (const char* configuration : {"NODE1.CFG", "node2.cfg"}) {
    ProcessResult result = runCheck(board.dir(), board.dir().parent_path(), configuration);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // First the file system the store is on, then the verdict.
    std::string store = fs::canonical(board.dir() / "MORVIDAN.DAT").string();
    // A search backwards from position 0 can match only at the start, so this asks for the first
    // line. The store is named by its real path, hence the canonical form.
    EXPECT_EQ(result.out.rfind(store + ": is on ", 0), 0u) << result.out;
    EXPECT_TRUE(result.out.ends_with(std::string(".\n") + configuration + ": the node is sound.\n"))
        << result.out;
    // Two line ends and an empty error output leave no room for a warning beside the verdict.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2);
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(snapshot(board.dir()), before);
  // What the checker calls sound, a run takes without a failure.
  ProcessResult run = board.run();
  EXPECT_EQ(run.exitCode, 0);
  // The run ends with 0 even when it fails, so the missing error log is what shows success.
  EXPECT_FALSE(board.read("1.err")) << *board.read("1.err");
  EXPECT_TRUE(board.read("BULLETIN.BBS"));
}

TEST(CheckEndToEndTest, EachVerdictIsWhatTheRealRunThenDoes) {
  const Row rows[] = {
      {"the untouched example board",
       [](const Board&) {},
       {"NODE1.CFG: the node is sound."},
       {},
       0},
      // The run saves 1 for an empty log, so the board's first call is read.
      {"empty caller log, position 1",
       [](const Board& b) {
         b.write("NODE1.LOG", "");
         setPosition(b, "1");
       },
       {"NODE1.CFG: the node is sound."},
       {},
       0},
      // A fresh board set up by hand: an empty caller log (the check's fix for a missing one),
      // position 1 and a store of 45 empty lines.
      {"a fresh board's empty caller log and empty store",
       [](const Board& b) {
         b.write("NODE1.LOG", "");
         setPosition(b, "1");
         b.write("MORVIDAN.DAT", storeOfLines(45));
       },
       {"NODE1.CFG: the node is sound."},
       {},
       0},
      {"a line over 32,767 characters after the caller line",
       [](const Board& b) {
         addUnreadCall(b, "14:02 JOHN DOE [1] 2400 bps", std::string(40000, 'x'));
       },
       {"NODE1.CFG: the next run logs general error # 5 (a line or name does not fit the "
        "program's rules) at NODE1.LOG, and records no caller",
        "NODE1.LOG: line 9 is 40000 characters long"},
       {},
       1},
      {"position 1E10",
       [](const Board& b) { setPosition(b, "1E10"); },
       {"NODE1.CFG: the node is sound."},
       {"Overflow"},
       0},
      {"one-line comma configuration ending in LF",
       [](const Board& b) {
         // All five values stand on one line, separated by commas. Its lone LF must not bring the
         // complaint that a configuration of several lines gets for the same ending.
         b.write("NODE1.CFG", "NODE1.LOG,BULLETIN.BBS,HISTORY1.TXT,NODE1.POS,1\n");
       },
       {"NODE1.CFG: the node is sound."},
       {"LF only"},
       0},
      {"position 1E400",
       [](const Board& b) { setPosition(b, "1E400"); },
       {"NODE1.CFG: the next run logs general error # 6 (a number is too large) at NODE1.POS",
        "NODE1.POS: holds \"1E400\", which is no number the program can hold (Overflow). Fix: "
        "printf '1\\r\\n' > NODE1.POS",
        "NODE1.CFG: after it, the next call would be lost: its run logs general error # 63"},
       {},
       1},
      {"position abc",
       [](const Board& b) { setPosition(b, "abc"); },
       {"NODE1.POS: holds \"abc\", which a run reads as 0, a position it cannot use. Fix: "
        "printf '1\\r\\n' > NODE1.POS"},
       {},
       1},
      {"a 30-character name and the log's blank",
       [](const Board& b) { addUnreadCall(b, "14:02 " + std::string(30, 'J') + " [1] 2400 bps"); },
       {"NODE1.CFG: the next run logs general error # 5"},
       {"the next call would be"},
       1},
      {"a store field over 32,767 characters",
       [](const Board& b) { b.write("MORVIDAN.DAT", storeOfLines(45, 6, 40000)); },
       {"morvidan.dat: line 7 is 40000 characters long; the program reads at most 32,767 "
        "characters in a line or field. Fix: shorten it.",
        "NODE1.CFG: after it, the next call would be lost: its run logs file error # 5"},
       {},
       1},
      // The run refuses two names of one file; no fix may write to either.
      {"bulletin hard-linked to the history file",
       [](const Board& b) {
         // The history file has to exist before it can be linked, and the bulletin must not exist
         // yet, or creating the link would fail.
         b.write("HISTORY1.TXT", "14:02 OLD CALLER\r\n");
         fs::create_hard_link(b.path("HISTORY1.TXT"), b.path("BULLETIN.BBS"));
       },
       {"NODE1.CFG: the next run logs general error # 55 (two of the node's files are one "
        "file), and records no caller",
        "NODE1.CFG: the bulletin and the history file are one file (\"BULLETIN.BBS\" and "
        "\"HISTORY1.TXT\"). Fix: give each its own name."},
       {"> BULLETIN.BBS", "> HISTORY1.TXT", "sed -i"},
       1},
      {"position file naming the caller log",
       [](const Board& b) {
         // The two names differ in letter case and in the leading "./", so comparing their text
         // would not find that they mean one file.
         setConfiguration(b, {"NODE1.LOG", "BULLETIN.BBS", "HISTORY1.TXT", "./node1.log", "1"});
       },
       {"NODE1.CFG: the position file and the caller log are one file (\"./node1.log\" and "
        "\"NODE1.LOG\"). Fix: give each its own name."},
       {"> NODE1.LOG", "> node1.log", "sed -i"},
       1},
      {"a store of 46 lines",
       [](const Board& b) { b.write("MORVIDAN.DAT", storeOfLines(46)); },
       {"NODE1.CFG: the node is sound."},
       {},
       0},
      {"two problems, the earlier one stops the run",
       [](const Board& b) {
         // The position file is read first and stops the run, so the short store never comes into
         // play; the check must name the first problem and keep quiet about the second.
         fs::remove(b.path("NODE1.POS"));
         b.write("MORVIDAN.DAT", storeOfLines(44));
       },
       {"NODE1.CFG: the next run logs general error # 53 (a file the run must read does not "
        "exist) at NODE1.POS, and records no caller; a run stops at its first failure, so fix "
        "that first and check again.",
        "NODE1.POS: does not exist. Fix: printf '1\\r\\n' > NODE1.POS"},
       {"# 62", "44 of the 45"},
       1},
      {"LF-only configuration",
       [](const Board& b) { b.write("NODE1.CFG", withoutCr(*b.read("NODE1.CFG"))); },
       {"NODE1.CFG: lines end in LF only; the program needs CR LF. Fix: sed -i 's/$/\\r/' "
        "NODE1.CFG"},
       {},
       1},
      {"LF-only store",
       [](const Board& b) { b.write("MORVIDAN.DAT", withoutCr(*b.read("MORVIDAN.DAT"))); },
       {"morvidan.dat: lines end in LF only; the program needs CR LF. Fix: sed -i 's/$/\\r/' "
        "MORVIDAN.DAT"},
       {},
       1},
      {"LF-only caller log",
       [](const Board& b) { b.write("NODE1.LOG", withoutCr(*b.read("NODE1.LOG"))); },
       {"NODE1.LOG: lines end in LF only; the program needs CR LF. Fix: sed 's/$/\\r/' NODE1.LOG > "
        "NODE1.LOG.crlf && cat NODE1.LOG.crlf > NODE1.LOG && rm NODE1.LOG.crlf, which keeps the "
        "file and its owner."},
       {},
       1},
      {"store of 44 lines",
       [](const Board& b) { b.write("MORVIDAN.DAT", storeOfLines(44)); },
       {"after retries that wait 25 seconds",
        "morvidan.dat: holds 44 of the 45 lines a store needs (nine callers of five lines each). "
        "Fix: printf '\\r\\n%.0s' $(seq 1) >> MORVIDAN.DAT"},
       {},
       1},
      {"missing store",
       [](const Board& b) { fs::remove(b.path("MORVIDAN.DAT")); },
       {"morvidan.dat: does not exist in the current directory "},
       {},
       1},
      {"missing caller log",
       [](const Board& b) { fs::remove(b.path("NODE1.LOG")); },
       {"NODE1.LOG: does not exist. Fix: if the board has not written it yet, create it empty: : "
        "> NODE1.LOG; else correct its name in NODE1.CFG, or start the node from the board's "
        "directory."},
       {},
       1},
      {"a drive other than C:",
       [](const Board& b) {
         setConfiguration(b, {"NODE1.LOG", "BULLETIN.BBS", "D:\\HISTORY1.TXT", "NODE1.POS", "1"});
       },
       {"Fix: use C: or a relative name"},
       {},
       1},
      {"bulletin sent to the console",
       [](const Board& b) {
         // The bulletin is only written, so the console can take it. The next row shows that a
         // device in the place of the history file is refused.
         setConfiguration(b, {"NODE1.LOG", "CONS:", "HISTORY1.TXT", "NODE1.POS", "1"});
       },
       {"NODE1.CFG: the node is sound."},
       {},
       0},
      {"history file naming the keyboard",
       [](const Board& b) {
         setConfiguration(b, {"NODE1.LOG", "BULLETIN.BBS", "KYBD:", "NODE1.POS", "1"});
       },
       {"NODE1.CFG: the name of the history file, \"KYBD:\", names a device, not a file. Fix: "
        "name a file."},
       {},
       1},
      {"label naming a missing directory",
       [](const Board& b) {
         // The label gives the error log a path in LOGS, which does not exist, and the missing
         // position file makes the run fail. With nowhere to log the failure, the run stops with
         // its report on the console.
         setConfiguration(b, {"NODE1.LOG", "BULLETIN.BBS", "HISTORY1.TXT", "NODE1.POS", "LOGS\\1"});
         fs::remove(b.path("NODE1.POS"));
       },
       {"NODE1.CFG: the next run stops with the report"},
       {},
       1},
      {"unwritable bulletin of this user",
       [](const Board& b) {
         // The bulletin is written before the board is handed over, so it belongs to the node's
         // user, who can then repair it with chmod.
         b.write("BULLETIN.BBS", "@CLS@\r\n");
         b.handToUnprivilegedUser();
         fs::permissions(b.path("BULLETIN.BBS"),
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       {"BULLETIN.BBS: cannot be written by this user; it belongs to this user, ",
        ". Fix: chmod u+w BULLETIN.BBS."},
       {},
       1,
       true},
      {"board directory this user may not write in",
       [](const Board& b) {
         // The user can still list and enter the directory and use the files in it, but can create
         // none, so not even the error log can be started.
         b.handToUnprivilegedUser();
         fs::permissions(b.dir(), fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
       },
       {"NODE1.CFG: the next run stops with the report \"Path/File access error in open of ",
        "1.err: does not exist and cannot be created: this user may not write in "},
       {},
       1,
       true},
      {"unwritable bulletin of another user",
       [](const Board& b) {
         // The order is the reverse of the row above: the bulletin is written after the handover
         // and stays root's, so a chmod by the node's user would not help and the fix must change
         // the owner.
         b.handToUnprivilegedUser();
         b.write("BULLETIN.BBS", "@CLS@\r\n");
       },
       {"BULLETIN.BBS: cannot be written by this user; it belongs to root. Fix: chown nobody "
        "BULLETIN.BBS (as root), so that it belongs to the node's user."},
       {"u+w"},
       1,
       true,
       false,
       true},
      {"run from a directory that holds no store",
       [](const Board&) {},
       {"morvidan.dat: is not in the current directory "},
       {"printf"},
       1,
       false,
       true},
      // The run records its caller but cannot save the position, so the run after it takes
      // that caller again for the next call, whose caller is lost.
      {"read-only position file",
       [](const Board& b) {
         // The position file can be read, so the run gets its starting point and records a caller;
         // only saving the new position fails.
         b.handToUnprivilegedUser();
         fs::permissions(b.path("NODE1.POS"),
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       {"NODE1.CFG: the next run logs file error # 75 (the run may not read or write a file) at "
        "NODE1.POS, after retries that wait 25 seconds, and still records its caller.",
        "NODE1.CFG: after it, the next call would be lost: its run records \"JOHN DOE\" instead, "
        "and logs file error # 75",
        "NODE1.POS: cannot be written by this user; it belongs to this user, "},
       {"would be recorded"},
       1,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // As root the check and the runs go without root's powers, for permission bits to count.
    if (row.needsRoot && !runningAsRoot()) {
      std::cout << "skipped " << row.name
                << ": only root can make a file the check's user does not own\n";
      continue;
    }
    // Unlike the case above this counts as a failure: root ignores permission bits, so checking
    // without such a user would prove nothing about these rows.
    if (row.unprivileged && !unprivilegedPrefix()) {
      ADD_FAILURE() << "this case needs a user without root's powers (setpriv to "
                    << kUnprivilegedId << ")";
      continue;
    }
    // Each row gets a board of its own, because the real runs below change the files.
    Board board("check-row");
    board.copyExample();
    row.make(board);
    fs::path workDir = board.dir();
    std::string args = "NODE1.CFG";
    // The program looks for its store in the current directory, so starting in a sibling directory
    // with the full path of the configuration finds every name but that one.
    if (row.fromElsewhere) {
      workDir = board.dir().parent_path() / "elsewhere";
      fs::create_directory(workDir);
      args = shellQuote((board.dir() / "NODE1.CFG").string());
    }
    // Taken one level above the board, so that the directory the check is started in is covered
    // too.
    const auto before = snapshot(board.dir().parent_path());
    ProcessResult check = runCheck(workDir, board.dir().parent_path(), args, row.unprivileged);
    EXPECT_EQ(snapshot(board.dir().parent_path()), before) << "the check changed a file";
    if (row.status) {
      EXPECT_EQ(check.exitCode, *row.status) << check.err;
    }
    for (const std::string& line : row.expected) {
      EXPECT_NE((check.out + check.err).find(line), std::string::npos)
          << "wanted: " << line << "\ngot:\n"
          << check.out << check.err;
    }
    for (const std::string& text : row.absent) {
      EXPECT_EQ(check.err.find(text), std::string::npos) << "unwanted: " << text << "\n"
                                                         << check.err;
    }
    if (row.fromElsewhere) {
      // The message must be the very first thing in the error output, so that the cause comes
      // before anything that follows from it.
      EXPECT_EQ(check.err.find("morvidan.dat: is not in the current directory"), 0u) << check.err;
    }
    // Every problem is one line: the file, a colon, one sentence.
    for (const std::string& line : linesOf(check.err)) {
      EXPECT_NE(line.find(": "), std::string::npos) << line;
    }

    // This has to stay below the comparison of snapshots, as the runs write to the board. The
    // check's words were kept in check.err before that.
    const bool clean = expectRunsAsForetold(board, workDir, args, row.unprivileged, check.err);
    // A verdict of sound binds the runs to succeed, and failing runs bind the check to status 1.
    // The remaining case, a complaint about a node whose runs succeed, is accepted only where the
    // row fixes the status.
    if (check.exitCode == 0) {
      EXPECT_TRUE(clean) << "called sound a node whose runs fail";
      EXPECT_TRUE(check.out.ends_with("NODE1.CFG: the node is sound.\n")) << check.out;
    } else {
      EXPECT_EQ(check.out.find("sound"), std::string::npos) << check.out;
    }
    if (!clean) {
      EXPECT_EQ(check.exitCode, 1) << check.err;
    }
    if (!row.status) {
      EXPECT_EQ(check.exitCode, clean ? 0 : 1) << check.err;
    }
  }
}

// A fix the check prints and the test applies, as the user the check names: root where it says
// "(as root)" or "as its owner" after the command, else the node's user.
struct Fix {
  std::string shown;  // what the check prints after "Fix: " (a command, or what to do)
  // Needed where the check only says what to do, as in "name a file", or where one command settles
  // several of its lines.
  std::string command =
      {};  // the shell the test runs for it in the node's directory; `shown` if empty
};

struct FixRow {
  const char* name;
  // As root, on a board handed to the node's user.
  std::function<void(const Board&)> make;
  std::vector<std::string> expected;  // lines the first check prints
  std::vector<std::string> absent;    // text it must not print
  std::vector<Fix> fixes;             // in order, each found in the check made after the last
  bool fromElsewhere = false;
  // expectRunsAsForetold appends its call here, which need not be the file the configuration
  // names; the row with two logs differing in case depends on that.
  std::string log = "NODE1.LOG";  // where the board writes its caller log
};

// The owner of every regular file under the directory, by path.
std::map<std::string, uid_t> ownersUnder(const fs::path& dir) {
  std::map<std::string, uid_t> owners;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat info;
    // lstat looks at a link itself and the type test then drops it, so a link never reports the
    // owner of its target.
    if (lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      owners[entry.path().string()] = info.st_uid;
    }
  }
  return owners;
}

// Every host path a fix names that lies outside `boardDir` must be said to be there.
void expectOutsideNamed(const std::string& err, const fs::path& boardDir) {
  const std::string inside = boardDir.string();
  for (const std::string& line : linesOf(err)) {
    std::size_t fix = line.find("Fix: ");
    if (fix == std::string::npos) continue;
    std::istringstream words(line.substr(fix + 5));
    for (std::string word; words >> word;) {
      // Quotes and closing punctuation are stripped, so that "'/srv/x'." is compared as /srv/x.
      std::erase(word, '\'');
      while (!word.empty() && std::string_view(".,;)").find(word.back()) != std::string::npos)
        word.pop_back();
      if (!word.starts_with("/")) continue;
      // The slash is part of the comparison: for a board in /t/board, a path in /t/board2 counts
      // as outside.
      if (word == inside || word.starts_with(inside + "/")) continue;
      EXPECT_NE(line.find("outside the board directory"), std::string::npos)
          << "a fix on " << word << " not named as outside the board directory: " << line;
    }
  }
}

// The check's line that gives `fix`, and whether it names root to apply it.
std::optional<bool> fixNeedsRoot(const std::string& err, const std::string& fix) {
  for (const std::string& line : linesOf(err)) {
    std::size_t at = line.find("Fix: ");
    if (at == std::string::npos) continue;
    std::size_t found = line.find(fix, at);
    if (found == std::string::npos) continue;
    // The words that name root stand directly behind the command, so fix must reach to the
    // command's end for them to be seen.
    const std::string rest = line.substr(found + fix.size());
    return rest.starts_with(" (as root)") || rest.starts_with(" as its owner");
  }
  return std::nullopt;
}

void makeBoard(const Board& board, const FixRow& row) {
  // The board changes hands before the row's own changes, so a file that make creates belongs to
  // root unless make hands the board over again.
  board.copyExample();
  board.handToUnprivilegedUser();
  row.make(board);
}

TEST(CheckEndToEndTest, EachFixTheCheckGivesMakesTheRealRunsWhatTheCheckThenSays) {
  if (!runningAsRoot() || !unprivilegedPrefix()) {
    GTEST_SKIP() << "these boards need files of two users: root and " << kUnprivilegedId;
  }
  // The store moves into a subdirectory and a link takes its place. The fix must then send the
  // user to the board's directory, where the link is, and not to the one that holds the file.
  auto cdToBoard = [](const Board& b) {
    fs::create_directory(b.path("data"));
    fs::rename(b.path("MORVIDAN.DAT"), b.path("data/MORVIDAN.DAT"));
    fs::create_symlink("data/MORVIDAN.DAT", b.path("MORVIDAN.DAT"));
    b.handToUnprivilegedUser();
  };
  const FixRow rows[] = {
      {"names written C:\\ as on DOSBox",
       [](const Board& b) {
         setConfiguration(
             b, {"C:\\NODE1.LOG", "C:\\BULLETIN.BBS", "C:\\HISTORY1.TXT", "C:\\NODE1.POS", "1"});
       },
       {"NODE1.CFG: the position file \"C:\\NODE1.POS\" is /NODE1.POS on this machine",
        "Fix: in NODE1.CFG write NODE1.POS instead of C:\\NODE1.POS",
        "Fix: in NODE1.CFG write NODE1.LOG instead of C:\\NODE1.LOG"},
       {},
       {{"in NODE1.CFG write NODE1.POS instead of C:\\NODE1.POS",
         "sed -i 's/^C:\\\\//' NODE1.CFG"}}},
      {"the node label's directory missing",
       [](const Board& b) {
         // A missing directory for the error log matters only once a run fails, so this is a
         // complaint the check must make even if no run would log anything.
         setConfiguration(b, {"NODE1.LOG", "BULLETIN.BBS", "HISTORY1.TXT", "NODE1.POS", "LOGS\\1"});
       },
       {"LOGS\\1.err: is in a directory that does not exist; a run that fails then stops with "
        "the report on its console and logs nothing."},
       {"the node is sound"},
       {{"mkdir -p LOGS"}}},
      {"an empty case twin the run reads beside the log the board writes",
       [](const Board& b) {
         // The configuration names the empty lower-case file while the board goes on writing to
         // NODE1.LOG, so the runs would look into a file that never gets a call. Removing it
         // leaves the real log as the only match.
         setConfiguration(b, {"node1.log", "BULLETIN.BBS", "HISTORY1.TXT", "NODE1.POS", "1"});
         b.write("node1.log", "");
         setPosition(b, "1");
         b.handToUnprivilegedUser();
       },
       {"node1.log: the next call would be lost if the board writes it to NODE1.LOG"},
       {"the node is sound"},
       {{"rm node1.log"}}},
      {"an unreadable caller log",
       [](const Board& b) { fs::permissions(b.path("NODE1.LOG"), fs::perms::none); },
       {"NODE1.CFG: after it, the next call would be lost: its run logs general error # 75 (the "
        "run may not read or write a file) at NODE1.LOG."},
       {"# 63"},
       {{"chmod u+r NODE1.LOG"}}},
      {"a directory for the caller log",
       [](const Board& b) {
         // expectRunsAsForetold appends nothing to a directory, so the second run meets it
         // unchanged. The command then puts a log of one empty line in its place.
         fs::remove(b.path("NODE1.LOG"));
         fs::create_directory(b.path("NODE1.LOG"));
       },
       {"NODE1.CFG: after it, the next call would be lost: its run logs general error # 75"},
       {"# 63"},
       {{"name a regular file", "rmdir NODE1.LOG && printf '\\r\\n' > NODE1.LOG"}}},
      {"a device for the caller log",
       [](const Board& b) {
         // A link to a device is no regular file either, and must be foretold in the same way as a
         // directory.
         fs::remove(b.path("NODE1.LOG"));
         fs::create_symlink("/dev/null", b.path("NODE1.LOG"));
       },
       {"NODE1.CFG: after it, the next call would be lost: its run logs general error # 75"},
       {"# 63"},
       {{"name a regular file", "rm NODE1.LOG && printf '\\r\\n' > NODE1.LOG"}}},
      {"a caller log in a missing directory",
       [](const Board& b) {
         // The second fix is offered only once the directory exists, so it is found in a check
         // made after the first has been applied.
         setConfiguration(b, {"LOGS\\NODE1.LOG", "BULLETIN.BBS", "HISTORY1.TXT", "NODE1.POS", "1"});
       },
       {"NODE1.CFG: after it, the next call would be lost: its run logs general error # 76"},
       {"# 63"},
       {{"mkdir -p LOGS"}, {": > LOGS/NODE1.LOG"}},
       false,
       "LOGS/NODE1.LOG"},
      {"another user's group-writable store in a sticky board directory",
       [](const Board& b) {
         // In a sticky directory a file may be replaced only by its owner, the directory's owner
         // or root. The group's right to write the store is therefore not enough here, and a chmod
         // cannot help.
         ASSERT_EQ(chown(b.dir().c_str(), 0, 0), 0);
         fs::permissions(b.dir(), fs::perms::all | fs::perms::sticky_bit);
         ASSERT_EQ(chown(b.path("MORVIDAN.DAT").c_str(), 0, kUnprivilegedId), 0);
         fs::permissions(b.path("MORVIDAN.DAT"),
                         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read);
       },
       {"NODE1.CFG: the next run logs file error # 75", "morvidan.dat: cannot be replaced"},
       {"g+w"},
       {{"chown nobody MORVIDAN.DAT"}}},
      {"another user's read-only bulletin in this user's group",
       [](const Board& b) {
         // Root owns the file and the node's user has only its group. The fix has to give write
         // permission to the owner as well: the next row shows that the group's right alone still
         // ends in error 75.
         b.write("BULLETIN.BBS", "@CLS@\r\n");
         ASSERT_EQ(chown(b.path("BULLETIN.BBS").c_str(), 0, kUnprivilegedId), 0);
         fs::permissions(b.path("BULLETIN.BBS"),
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       {"BULLETIN.BBS: cannot be written by this user; it belongs to root."},
       {"chmod g+w"},
       {{"chmod ug+w BULLETIN.BBS"}}},
      {"another user's bulletin that this user writes through its group alone",
       [](const Board& b) {
         // Everyone but the owner's class is as the run needs it: the group may write, the owner's
         // write bit is missing, and that bit is what the fix adds.
         b.write("BULLETIN.BBS", "@CLS@\r\n");
         ASSERT_EQ(chown(b.path("BULLETIN.BBS").c_str(), 0, kUnprivilegedId), 0);
         fs::permissions(b.path("BULLETIN.BBS"), fs::perms::owner_read | fs::perms::group_read |
                                                     fs::perms::group_write |
                                                     fs::perms::others_read);
       },
       {"NODE1.CFG: the next call would be recorded, but its run logs file error # 75 (the run "
        "may not read or write a file) at BULLETIN.BBS",
        "BULLETIN.BBS: is written by this user through its group or others' rights only"},
       {},
       {{"chmod u+w BULLETIN.BBS"}}},
      {"the board's LF-only caller log, read up to its end",
       [](const Board& b) {
         // The position is the size of the log without its CRs. Putting them back adds one byte a
         // line, so the old number no longer points at the end; the second fix sets it to 286, the
         // size with CR LF. The log is root's, so the first fix copies the new text into the file
         // instead of replacing it.
         const std::string log = withoutCr(*b.read("NODE1.LOG"));
         b.write("NODE1.LOG", log);
         ASSERT_EQ(chown(b.path("NODE1.LOG").c_str(), 0, 0), 0);
         setPosition(b, " " + std::to_string(log.size()) + " ");
       },
       {"NODE1.LOG: lines end in LF only"},
       {"sed -i"},
       {{"sed 's/$/\\r/' NODE1.LOG > NODE1.LOG.crlf && cat NODE1.LOG.crlf > NODE1.LOG && rm "
         "NODE1.LOG.crlf"},
        {"printf ' 286 \\r\\n' > NODE1.POS"}}},
      {"run from elsewhere, the store a link into the board",
       cdToBoard,
       {"morvidan.dat: is not in the current directory "},
       {"/data"},
       {{"cd "}},
       true},
      {"a position file of \" 0 \" and LF",
       [](const Board& b) { b.write("NODE1.POS", " 0 \n"); },
       {"NODE1.POS: holds \" 0 \", which a run reads as 0, a position it cannot use. Fix: printf "
        "'1\\r\\n' > NODE1.POS"},
       {"LF only"},
       {{"printf '1\\r\\n' > NODE1.POS"}}},
      {"an error log hard-linked to the history file",
       [](const Board& b) {
         // The error log gets its name only as a link to the history file, so a line logged there
         // would end up among the callers. Handing the board over again gives the new file to the
         // node's user.
         b.write("HISTORY1.TXT", "14:02 OLD CALLER\r\n");
         fs::create_hard_link(b.path("HISTORY1.TXT"), b.path("1.err"));
         b.handToUnprivilegedUser();
       },
       {"NODE1.CFG: the history file and the error log are one file (\"HISTORY1.TXT\" and "
        "\"1.err\"). Fix: give each its own name."},
       {},
       {{"give each its own name", "rm 1.err"}}},
      {"an empty configuration value",
       [](const Board& b) {
         // The empty second line keeps its place, so the later values are still read in the right
         // order and the fix has only to fill in that line.
         setConfiguration(b, {"NODE1.LOG", "", "HISTORY1.TXT", "NODE1.POS", "1"});
       },
       {"NODE1.CFG: value 2, the bulletin, is empty. Fix: write it on line 2."},
       {},
       {{"write it on line 2", "sed -i '2s/^/BULLETIN.BBS/' NODE1.CFG"}}},
      {"a caller log named KYBD:",
       [](const Board& b) {
         setConfiguration(b, {"KYBD:", "BULLETIN.BBS", "HISTORY1.TXT", "NODE1.POS", "1"});
       },
       {"NODE1.CFG: the name of the caller log, \"KYBD:\", names a device, not a file. Fix: name a "
        "file."},
       {},
       {{"name a file", "sed -i '1s/KYBD:/NODE1.LOG/' NODE1.CFG"}}},
  };
  for (const FixRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The second board starts from its own sibling directory too; a fix beginning with "cd " later
    // replaces the answer given here.
    auto workDirOf = [&](const Board& board) {
      if (!row.fromElsewhere) return board.dir();
      const fs::path elsewhere = board.dir().parent_path() / "elsewhere";
      fs::create_directory(elsewhere);
      return elsewhere;
    };
    // As the board stands: the check against the real runs.
    Board asItIs("check-fix-row");
    // This board is used up by the runs that test the prophecy: they move the position and write
    // logs. The fixes are therefore tried on a second board made in the same way.
    makeBoard(asItIs, row);
    const std::string args =
        row.fromElsewhere ? shellQuote((asItIs.dir() / "NODE1.CFG").string()) : "NODE1.CFG";
    fs::path workDir = workDirOf(asItIs);
    ProcessResult check = runCheck(workDir, asItIs.dir().parent_path(), args, true);
    EXPECT_EQ(check.exitCode, 1) << check.out << check.err;
    for (const std::string& line : row.expected) {
      EXPECT_NE(check.err.find(line), std::string::npos) << "wanted: " << line << "\ngot:\n"
                                                         << check.err;
    }
    for (const std::string& text : row.absent) {
      EXPECT_EQ(check.err.find(text), std::string::npos) << "unwanted: " << text << "\n"
                                                         << check.err;
    }
    expectOutsideNamed(check.err, asItIs.dir());
    expectRunsAsForetold(asItIs, workDir, args, true, check.err, row.log);

    // The same board, fixed as the check says, one fix after another.
    Board fixed("check-fix-row");
    makeBoard(fixed, row);
    const std::string fixedArgs =
        row.fromElsewhere ? shellQuote((fixed.dir() / "NODE1.CFG").string()) : "NODE1.CFG";
    workDir = workDirOf(fixed);
    check = runCheck(workDir, fixed.dir().parent_path(), fixedArgs, true);
    // Lets two fixes be taken from one check and still finds one that appears only after an
    // earlier repair: the check is repeated only when the fix is not in the last output and the
    // board has changed since.
    bool checked = true;  // the check has seen the board as it is now
    for (const Fix& fix : row.fixes) {
      std::optional<bool> asRoot = fixNeedsRoot(check.err, fix.shown);
      if (!asRoot && !checked) {
        check = runCheck(workDir, fixed.dir().parent_path(), fixedArgs, true);
        asRoot = fixNeedsRoot(check.err, fix.shown);
      }
      if (!asRoot) {
        ADD_FAILURE() << "the check gives no fix " << fix.shown << ":\n" << check.err;
        break;
      }
      // This fix changes nothing on disk, so it is applied by moving workDir. The path is what
      // stands between "Fix: cd ", eight characters long, and the next blank.
      if (fix.shown == "cd ") {
        const std::string line = *lineWith(check.err, "is not in the current directory");
        workDir = line.substr(line.find("Fix: cd ") + 8);
        workDir = workDir.string().substr(0, workDir.string().find(' '));
        EXPECT_EQ(fs::canonical(workDir), fs::canonical(fixed.dir())) << line;
      } else {
        const auto owners = ownersUnder(fixed.dir());
        const std::string command = fix.command.empty() ? fix.shown : fix.command;
        // The cd is done as root and only the command itself as the user the check named, so a fix
        // offered to the node's user must work with that user's rights.
        ProcessResult applied = runBash(fixed.dir().parent_path(),
                                        "cd " + shellQuote(workDir.string()) + " && " +
                                            (*asRoot ? "" : *unprivilegedPrefix() + " ") +
                                            "bash -c " + shellQuote(command),
                                        30);
        // Stops the whole test, because the later fixes build on this one.
        ASSERT_EQ(applied.exitCode, 0) << command << "\n" << applied.err;
        // Only a chown may give a file another owner.
        if (!command.starts_with("chown")) {
          for (const auto& [path, owner] : ownersUnder(fixed.dir())) {
            // A file that the fix created has no earlier owner to compare with and is passed over.
            auto was = owners.find(path);
            if (was != owners.end()) {
              EXPECT_EQ(owner, was->second) << command << " on " << path;
            }
          }
        }
      }
      // The last check no longer describes the board, so a fix missing from it is worth one more
      // look.
      checked = false;
    }
    // Once fixed, the node is sound, and its runs show it.
    check = runCheck(workDir, fixed.dir().parent_path(), fixedArgs, true);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_TRUE(check.out.ends_with(": the node is sound.\n")) << check.out << check.err;
    expectOutsideNamed(check.err, fixed.dir());
    // A verdict of sound is not taken at its word: the runs on the repaired board must succeed and
    // record a call as well.
    const bool clean = expectRunsAsForetold(fixed, workDir, fixedArgs, true, check.err, row.log);
    EXPECT_TRUE(clean) << "the fixed node's runs still fail";
  }
}

TEST(CheckEndToEndTest, ExplainsAnErrorLogCodeByCode) {
  Board board("check-explain");
  const int codes[] = {5, 52, 53, 62, 63, 70, 75};
  std::string log;
  // Each line has the program's own layout, two blanks before and after the time included, since
  // the checker has to recognise it.
  for (int code : codes)
    log += "general error # " + std::to_string(code) + "  at 14:31:07  12-22-2026\r\n";
  board.write("1.err", log);
  ProcessResult result = runCheck(board.dir(), board.dir().parent_path(), "--explain 1.err");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  for (int code : codes) {
    // The line comes back without its CR, followed by four blanks, the code and a blank. That last
    // blank keeps the answer for 5 from being satisfied by the one for 52.
    std::string line = "general error # " + std::to_string(code) +
                       "  at 14:31:07  12-22-2026\n    " + std::to_string(code) + " ";
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
  }
  // The remark for a code the program does not use must be missing, so all seven codes are known
  // ones.
  EXPECT_EQ(result.out.find("does not write"), std::string::npos) << result.out;
  EXPECT_EQ(*board.read("1.err"), log);
}

TEST(CheckEndToEndTest, ALineWithACodeBeyondSixteenBitsIsNoLineOfTheProgram) {
  Board board("check-explain-wide");
  // 65598 is 62 once cut to sixteen bits.
  board.write("1.err", "general error # 65598  at 14:31:07  12-22-2026\r\n");
  ProcessResult result = runCheck(board.dir(), board.dir().parent_path(), "--explain 1.err");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The whole output is compared, so an explanation of 62 printed beside the remark would fail
  // too. An unknown line is still an answer, hence the exit status of 0.
  EXPECT_EQ(
      result.out,
      "general error # 65598  at 14:31:07  12-22-2026\n    (not a line the program writes)\n");
}

}  // namespace
}  // namespace morvidan::process
