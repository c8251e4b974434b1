// Sweeps a fault over every file operation of a run that finds a caller: the N-th operation
// fails once, or for good, or the N-th write-out is accepted only in part, for N = 1, 2, ...
// until the run goes through untouched. After each run every file must be whole, the failure
// must have been reported, the run's report must tell what it did to the files, and the next
// run must work.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "testsupport/fake_board.h"

namespace morvidan {
namespace {

struct Outcome {
  std::string store, bulletin, position, history;
};

constexpr const char* kOldBulletin = "OLD BULLETIN\r\n";
constexpr const char* kOldHistory = "EARLIER\r\n";

void prepare(FakeBoard& board, int retriesUsed) {
  // Another run holding the store uses up retries before any fault.
  board.host.lockRefusals = retriesUsed;
  board.host.setFile("BULLETIN.TXT", kOldBulletin);
  board.host.setFile("HISTORY.TXT", kOldHistory);
  board.logCall("14:02 JOHN DOE [1]", {"14:30 Time Logged: 28"});
}

Outcome outcomeOf(const FakeBoard& board) {
  return {board.store(), board.bulletin(), board.position(), board.history()};
}

Outcome cleanOutcome(int retriesUsed) {
  FakeBoard board;
  prepare(board, retriesUsed);
  board.run();
  EXPECT_EQ(board.errorLog(), "<none>");
  return outcomeOf(board);
}

int lineCount(const std::string& text) {
  int count = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++count;
  return count;
}

void expectEveryLineLogged(const std::string& log) {
  static const std::regex line(
      "(general|file) error # ([0-9]+)  at [0-9]{2}:[0-9]{2}:[0-9]{2}  [0-9]{2}-[0-9]{2}-[0-9]{4}");
  std::size_t start = 0;
  for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::smatch match;
    std::string text = log.substr(start, end - start);
    ASSERT_TRUE(std::regex_match(text, match, line)) << text;
    EXPECT_NE(failureMessage(static_cast<std::uint16_t>(std::stoi(match[2]))), "Unprintable error")
        << text;
  }
  EXPECT_EQ(start, log.size()) << "partial line in the error log";
}

void expectWhole(const FakeBoard& board, const Outcome& before, const Outcome& clean) {
  Outcome now = outcomeOf(board);
  EXPECT_TRUE(now.store == before.store || now.store == clean.store) << now.store;
  EXPECT_TRUE(now.bulletin == before.bulletin || now.bulletin == clean.bulletin) << now.bulletin;
  // A position that could not be read is saved as 0, as the board's own tools expect.
  EXPECT_TRUE(now.position == before.position || now.position == clean.position ||
              now.position == " 0 \r\n")
      << now.position;
  EXPECT_TRUE(now.history == before.history || now.history == clean.history) << now.history;
  // Before the configuration is read the node label is empty, and the log is ".err".
  std::string log = board.errorLog();
  std::string unnamedLog = board.file(".ERR");
  if (log != "<none>") expectEveryLineLogged(log);
  if (unnamedLog != "<none>") expectEveryLineLogged(unnamedLog);
  bool fatalReport = board.host.console != kRunOutput;
  bool reported = log != "<none>" || unnamedLog != "<none>" || fatalReport;
  bool untouched = now.store == clean.store && now.bulletin == clean.bulletin &&
                   now.position == clean.position && now.history == clean.history;
  EXPECT_TRUE(untouched || reported) << "a failure passed unreported";
  EXPECT_EQ(board.host.openHandles(), 0u);
  EXPECT_FALSE(board.host.lockHeld);
}

// The lines of the error logs, each up to " at ": ".ERR" before the label is read, then the
// node's.
std::vector<std::string> loggedLines(const FakeBoard& board) {
  std::vector<std::string> lines;
  for (const char* name : {".ERR", "1.ERR"}) {
    const std::string log = board.host.file(name).value_or("");
    for (std::size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      std::string line = log.substr(start, end - start);
      lines.push_back(line.substr(0, line.find("  at ")));
    }
  }
  return lines;
}

// What the run reported against what the files and the console show.
void expectReportAgrees(const FakeBoard& board, const RunReport& report,
                        const std::map<std::string, std::string>& filesBefore) {
  std::vector<std::string> told;
  for (const LoggedFailure& failed : report.failures) {
    told.push_back(
        std::string(failed.handler == Handler::general ? "general error #" : "file error #") + " " +
        std::to_string(failed.code));
  }
  EXPECT_EQ(told, loggedLines(board));
  if (report.savedPosition) {
    EXPECT_EQ(board.position(),
              process::positionText(static_cast<std::uintmax_t>(*report.savedPosition)));
  }
  // Every file that changed is one the report says the run wrote; the lock file is no file of
  // the run's data.
  std::vector<std::string> written = report.replaced;
  written.insert(written.end(), report.appended.begin(), report.appended.end());
  for (const auto& [name, content] : board.host.files()) {
    auto before = filesBefore.find(name);
    if (name.ends_with(".LCK") || (before != filesBefore.end() && before->second == content)) {
      continue;
    }
    EXPECT_NE(std::find(written.begin(), written.end(), name), written.end())
        << name << " changed, and the report does not say so";
  }
  EXPECT_EQ(board.history(),
            kOldHistory + (report.historyLine.empty() ? "" : report.historyLine + "\r\n"));
  EXPECT_EQ(report.fatal.has_value(), board.host.console != kRunOutput) << board.host.console;
  if (report.fatal) {
    EXPECT_NE(board.host.console.find("\r\n" + report.fatal->line + "\r\n"), std::string::npos);
  }
}

void expectNextRunWorks(FakeBoard& board) {
  board.faults.clearFaults();
  if (board.position() == " 0 \r\n") {
    // Position 0 cannot be sought: that run logs 63 and saves the log's real length.
    std::string logBefore = board.errorLog();
    board.run();
    EXPECT_EQ(board.errorLog(),
              (logBefore == "<none>" ? "" : logBefore) + logLine("general error #", 63));
  }
  std::string logBefore = board.errorLog();
  board.logCall("15:02 JANE ROE [1]");
  board.run();
  EXPECT_EQ(board.errorLog(), logBefore);
  std::string store = board.store();
  EXPECT_EQ(lineCount(store), 45);
  EXPECT_TRUE(store.rfind("15:02\r\nJANE ROE \r\n", 0) == 0 ||
              store.rfind("14:02\r\nJOHN DOE \r\n", 0) == 0)
      << store;
  EXPECT_EQ(lineCount(board.bulletin()), 21);
}

struct Sweep {
  const char* name;
  FileOp op;
  int count;
  std::optional<SystemResult> result;
  int retriesUsed = 0;
};

void PrintTo(const Sweep& sweep, std::ostream* out) { *out << sweep.name; }

class FaultSweepTest : public testing::TestWithParam<Sweep> {};

TEST_P(FaultSweepTest, EveryFileStaysWholeAndTheNextRunWorks) {
  const Sweep& sweep = GetParam();
  const Outcome clean = cleanOutcome(sweep.retriesUsed);
  for (int n = 1;; ++n) {
    SCOPED_TRACE("fault at operation " + std::to_string(n));
    FakeBoard board;
    prepare(board, sweep.retriesUsed);
    const Outcome before = outcomeOf(board);
    const std::map<std::string, std::string> filesBefore = board.host.files();
    board.faults.addFault({sweep.op, "", n, sweep.count, sweep.result, 7});
    const RunReport report = board.run();
    expectReportAgrees(board, report, filesBefore);
    int operations = sweep.op == FileOp::any ? board.faults.fileOperations()
                                             : board.faults.operationsOf(sweep.op);
    bool fired = operations >= n;
    expectWhole(board, before, clean);
    if (!fired) {
      EXPECT_EQ(board.errorLog(), "<none>");
      EXPECT_EQ(outcomeOf(board).store, clean.store);
      break;
    }
    expectNextRunWorks(board);
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultSweepTest,
    testing::Values(Sweep{"any_once", FileOp::any, 1, SystemResult::other},
                    Sweep{"any_for_good", FileOp::any, -1, SystemResult::other},
                    Sweep{"sharing_once", FileOp::any, 1, SystemResult::sharingViolation},
                    Sweep{"partial_write_once", FileOp::write, 1, std::nullopt},
                    Sweep{"partial_write_for_good", FileOp::write, -1, std::nullopt},
                    Sweep{"any_once_without_retries", FileOp::any, 1, SystemResult::other, 5},
                    Sweep{"partial_write_once_without_retries", FileOp::write, 1, std::nullopt, 5}),
    [](const testing::TestParamInfo<Sweep>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvidan
