// What a run reports against what it did to the board's files.

#include <gtest/gtest.h>

#include <functional>

#include "app/run.h"
#include "testsupport/fake_board.h"

namespace morvidan {

// Shown by the checks below when they fail: found beside the types they print.
void PrintTo(const LoggedFailure& failed, std::ostream* out) {
  *out << (failed.handler == Handler::general ? "general " : "retrying ") << failed.code << " "
       << failed.place.operation << " " << failed.place.file;
}

void PrintTo(const CallerRecord& caller, std::ostream* out) {
  *out << caller.onTime << "|" << caller.name << "|" << caller.offTime << "|" << caller.comment
       << "|" << caller.node;
}

namespace {

std::string full(const std::string& name) { return "C:\\BBS\\" + name; }

// In the table below: the position saved is the caller log's length.
constexpr float kLogLength = -1;

const CallerRecord kJohnDoe{"14:02", "JOHN DOE ", "14:40", "", "1"};

void addJohnDoe(FakeBoard& board) {
  board.logCall("14:02 JOHN DOE [1] 2400 bps", {"14:40 Time Logged: 3"});
}

TEST(RunReportTest, TellsWhatTheRunDid) {
  struct Case {
    const char* name;
    std::function<void(FakeBoard&)> arrange;
    std::vector<LoggedFailure> failures;
    std::optional<CallerRecord> caller;
    // The position the run saved: the caller log's length (kLogLength), another, or none.
    std::optional<float> position;
    std::vector<std::string> replaced;
    std::vector<std::string> appended;
    int retries = 0;
  };
  const LoggedFailure nothingNew{Handler::general, 62, {"read", full("CALLERS.LOG")}};
  const std::vector<Case> cases{
      {"an ordinary call",
       addJohnDoe,
       {},
       kJohnDoe,
       kLogLength,
       {full("MORVIDAN.DAT"), full("BULLETIN.TXT"), full("NODE1.POS")},
       {full("HISTORY.TXT")}},
      {"nothing new",
       [](FakeBoard&) {},
       {nothingNew},
       {},
       kLogLength,
       {full("NODE1.POS")},
       {full("1.ERR")}},
      {"a missing store",
       [](FakeBoard& board) {
         addJohnDoe(board);
         board.host.removeFile("MORVIDAN.DAT");
       },
       {{Handler::retrying, 53, {"open", full("MORVIDAN.DAT")}}},
       {},
       kLogLength,
       {full("NODE1.POS")},
       {full("1.ERR")},
       6},
      // The caller is recorded, but the position stays before the call.
      {"a read-only position file",
       [](FakeBoard& board) {
         addJohnDoe(board);
         board.host.setReadOnly("NODE1.POS");
       },
       {{Handler::retrying, 75, {"open", full("NODE1.POS")}}},
       kJohnDoe,
       std::nullopt,
       {full("MORVIDAN.DAT"), full("BULLETIN.TXT")},
       {full("HISTORY.TXT"), full("1.ERR")},
       6},
      // Stored, so later bulletins show the caller, but neither bulletin nor history written.
      {"a bulletin that cannot be kept",
       [](FakeBoard& board) {
         addJohnDoe(board);
         board.faults.addFault({FileOp::commit, "BULLETIN.TXT", 1, -1, SystemResult::other});
       },
       {{Handler::retrying, 75, {"close", full("BULLETIN.TXT")}}},
       kJohnDoe,
       kLogLength,
       {full("MORVIDAN.DAT"), full("NODE1.POS")},
       {full("1.ERR")},
       6},
      // The line breaks a rule of the caller log, though no operation on the file failed.
      {"a caller's line without its \" [\"",
       [](FakeBoard& board) { board.logCall("14:02 JOHN DOE 2400 bps"); },
       {{Handler::general, 5, {"read", full("CALLERS.LOG")}}},
       {},
       kLogLength,
       {full("NODE1.POS")},
       {full("1.ERR")}},
      // Stored, then too long for its bulletin line: a failure about no file.
      {"a caller's name of 30 characters",
       [](FakeBoard& board) { board.logCall("14:02 " + std::string(30, 'J') + " [1] 2400 bps"); },
       {{Handler::general, 5, {}}},
       CallerRecord{"14:02", std::string(30, 'J') + " ", "", "", "1"},
       kLogLength,
       {full("MORVIDAN.DAT"), full("NODE1.POS")},
       {full("1.ERR")}},
      // Two names of one file are no one file's failure, and nothing more is written.
      {"the bulletin named as the history file",
       [](FakeBoard& board) {
         addJohnDoe(board);
         board.host.setFile("NODE1.CFG",
                            "CALLERS.LOG\r\nHISTORY.TXT\r\nHISTORY.TXT\r\nNODE1.POS\r\n1\r\n");
       },
       {{Handler::general, 55, {}}},
       {},
       std::nullopt,
       {},
       {full("1.ERR")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBoard board;
    c.arrange(board);
    const RunReport report = board.run();
    EXPECT_EQ(report.failures, c.failures);
    EXPECT_FALSE(report.fatal);
    EXPECT_EQ(report.recordedCaller, c.caller);
    EXPECT_EQ(report.replaced, c.replaced);
    EXPECT_EQ(report.appended, c.appended);
    EXPECT_EQ(report.retries, c.retries);
    // The facts agree with the files: the position the file now holds, the history's last line.
    const auto logLength = static_cast<float>(board.host.file("CALLERS.LOG")->size());
    std::optional<float> position = c.position;
    if (position == kLogLength) position = logLength;
    EXPECT_EQ(report.savedPosition, position);
    if (position) {
      EXPECT_EQ(board.position(), " " + std::to_string(static_cast<int>(*position)) + " \r\n");
    }
    const std::string history = board.host.file("HISTORY.TXT").value_or("");
    if (report.historyLine.empty()) {
      EXPECT_EQ(history, "");
    } else {
      EXPECT_EQ(history, report.historyLine + "\r\n");
      EXPECT_NE(report.historyLine.find("JOHN DOE"), std::string::npos);
    }
  }
}

TEST(RunReportTest, HelpAndAMissingCommandLineReportNothing) {
  for (const char* tail : {"--help", "--version", ""}) {
    SCOPED_TRACE(tail);
    FakeBoard board;
    EXPECT_EQ(board.run(tail), RunReport{});
  }
}

}  // namespace
}  // namespace morvidan
