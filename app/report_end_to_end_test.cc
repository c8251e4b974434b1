// The real program hands its report to the process that started it, through a descriptor named
// in MORVIDAN_REPORT_FD, and changes nothing else for it: not a byte of its files or console.

#include <gtest/gtest.h>

#include "app/run_report_text.h"
#include "testsupport/process_support.h"

namespace morvidan::process {
namespace {

struct Handed {
  ProcessResult result;
  std::map<std::string, std::string> files;
  std::optional<std::string> report;  // the report file beside the board, as the run left it
};

// A run on a copy of the example board with one call unread, after `setUp` in its shell; the
// report file REPORT beside the board holds `reportBefore` when it is not nullopt.
Handed runWith(const std::string& setUp, const std::optional<std::string>& reportBefore) {
  Board board("report-fd");
  board.copyExample();
  const fs::path report = board.dir().parent_path() / "REPORT";
  if (reportBefore) writeFile(report, *reportBefore);
  std::string commands = "R=" + shellQuote(report.string()) + "\n" + setUp;
  Handed handed;
  handed.result = board.run(RunOptions().withSetUp(commands));
  handed.files = board.snapshot();
  handed.report = readFile(report);
  return handed;
}

TEST(ReportEndToEndTest, TheReportGoesOnlyToADescriptorOpenForWriting) {
  const Handed plain = runWith("", std::nullopt);
  ASSERT_EQ(plain.result.exitCode, 0);
  ASSERT_EQ(plain.result.out, kRunOutput);
  const struct {
    const char* name;
    std::string setUp;
    std::optional<std::string> before;
    bool handed;
  } cases[] = {
      {"a descriptor open for writing", "exec 5>\"$R\"\nexport MORVIDAN_REPORT_FD=5", "", true},
      {"a descriptor open for reading only", "exec 5<\"$R\"\nexport MORVIDAN_REPORT_FD=5", "old",
       false},
      {"a descriptor that is not open", "export MORVIDAN_REPORT_FD=7", std::nullopt, false},
      {"no number", "exec 5>\"$R\"\nexport MORVIDAN_REPORT_FD=5x", "", false},
      {"an empty value", "exec 5>\"$R\"\nexport MORVIDAN_REPORT_FD=", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Handed run = runWith(c.setUp, c.before);
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.result.out, plain.result.out);
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.files, plain.files);
    if (!c.handed) {
      EXPECT_EQ(run.report, c.before);
      continue;
    }
    ASSERT_TRUE(run.report);
    std::optional<RunReport> report = parseReport(*run.report);
    ASSERT_TRUE(report) << *run.report;
    ASSERT_TRUE(report->recordedCaller);
    EXPECT_EQ(report->recordedCaller->name, "JOHN DOE ");
    EXPECT_EQ(report->historyLine + "\r\n", run.files.at("HISTORY1.TXT"));
    EXPECT_EQ(report->failures, std::vector<LoggedFailure>{});
    ASSERT_TRUE(report->savedPosition);
    EXPECT_EQ(*report->savedPosition, static_cast<float>(run.files.at("NODE1.LOG").size()));
    ASSERT_EQ(report->replaced.size(), 3u);
    EXPECT_TRUE(report->replaced[0].ends_with("\\MORVIDAN.DAT")) << report->replaced[0];
    EXPECT_TRUE(report->replaced[1].ends_with("\\BULLETIN.BBS")) << report->replaced[1];
    EXPECT_TRUE(report->replaced[2].ends_with("\\NODE1.POS")) << report->replaced[2];
    ASSERT_EQ(report->appended.size(), 1u);
    EXPECT_TRUE(report->appended[0].ends_with("\\HISTORY1.TXT")) << report->appended[0];
  }
}

TEST(ReportEndToEndTest, AStarterThatStoppedReadingCostsTheRunNothing) {
  const Handed plain = runWith("", std::nullopt);
  // A pipe whose reader has gone: writing to it fails, and would raise SIGPIPE.
  const Handed run = runWith(
      "mkfifo \"$R.pipe\"\nexec 6<>\"$R.pipe\" 5>\"$R.pipe\" 6<&-\nexport MORVIDAN_REPORT_FD=5",
      std::nullopt);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(run.result.out, plain.result.out);
  EXPECT_EQ(run.files, plain.files);
}

}  // namespace
}  // namespace morvidan::process
