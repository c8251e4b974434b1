/*
 * Turns run reports into text and back, and checks that nothing is lost or wrongly accepted.
 * Hand-filled reports and one taken from a run on a fake board go through reportText and
 * parseReport and are compared whole. Fixed texts then pin the written form, the refusals and the
 * skipping of unknown words.
 */
#include "app/run_report_text.h"

#include <gtest/gtest.h>

#include "testsupport/fake_board.h"

namespace morvidan {
namespace {

RunReport everyFact() {
  RunReport report;
  // The second failure has an empty operation and file, which must come back as empty fields and
  // not count as missing ones.
  report.failures = {{Handler::retrying, 75, {"open", "C:\\BBS\\MORVIDAN.DAT"}},
                     {Handler::general, 55, {}}};
  report.fatal = FatalReport{
      76, "Path not found in open of C:\\BBS\\NOPE\\1.ERR", {"open", "C:\\BBS\\NOPE\\1.ERR"}};
  // Fields may hold what the lines are made of: tabs, line ends, backslashes, a lone 'n'.
  report.recordedCaller = CallerRecord{"14:02", "TAB\tAND LF\n ", "14:40", "CR\r\\n", "1"};
  report.historyLine = "@0E@14:02 @0F@TAB\tAND LF\n \\";
  // Eight digits, yet below 2 to the 24th (16777216), so a float holds it exactly. Written with
  // six significant digits it would read back as 12345700 and fail the comparison.
  report.savedPosition = 12345678.0f;
  report.replaced = {"C:\\BBS\\MORVIDAN.DAT", "C:\\BBS\\NODE1.POS"};
  report.appended = {"C:\\BBS\\1.ERR"};
  report.retries = 6;
  return report;
}

TEST(RunReportTextTest, ReadsBackWhatItWrote) {
  RunReport fromARun;
  {
    FakeBoard board;
    board.logCall("14:02 JOHN DOE [1] 2400 bps", {"14:40 Time Logged: 3"});
    fromARun = board.run();
  }
  ASSERT_TRUE(fromARun.recordedCaller);
  const std::pair<const char*, RunReport> cases[] = {
      {"every fact, with characters to escape", everyFact()},
      {"nothing", RunReport{}},
      {"a run's own report", fromARun},
      {"a position written in exponent form",
       [] {
         RunReport report;
         report.savedPosition = 2147483648.0f;
         return report;
       }()},
  };
  for (const auto& [name, report] : cases) {
    SCOPED_TRACE(name);
    const std::string text = reportText(report);
    EXPECT_EQ(parseReport(text), report) << text;
  }
}

TEST(RunReportTextTest, WritesOneLineAFact) {
  RunReport report;
  report.failures = {{Handler::general, 62, {"read", "C:\\BBS\\NODE1.LOG"}}};
  report.savedPosition = 10;
  report.replaced = {"C:\\BBS\\NODE1.POS"};
  // Facts the report lacks get no line, but the retry count is written even at zero. Each pair of
  // backslashes in these literals is one in the text, so a path's single backslash appears
  // doubled.
  EXPECT_EQ(reportText(report),
            "morvidan-report 1\n"
            "failure\tgeneral\t62\tread\tC:\\\\BBS\\\\NODE1.LOG\n"
            "position\t10\n"
            "replaced\tC:\\\\BBS\\\\NODE1.POS\n"
            "retries\t0\n"
            "end\n");
}

TEST(RunReportTextTest, RefusesWhatIsNoWholeReport) {
  const std::string whole = reportText(everyFact());
  // Dropping four characters removes the whole "end" line, dropping one removes only its LF. The
  // code 65598 is 65536 + 62, so cutting it to sixteen bits would pass it off as 62.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"cut before its end", whole.substr(0, whole.size() - 4)},
      {"cut inside a line", whole.substr(0, whole.size() - 1)},
      {"another first line", "morvidan-report 2\nend\n"},
      {"a failure without its file", "morvidan-report 1\nfailure\tgeneral\t62\tread\nend\n"},
      {"an unknown handler", "morvidan-report 1\nfailure\tother\t62\tread\tX\nend\n"},
      {"a code beyond sixteen bits", "morvidan-report 1\nfailure\tgeneral\t65598\tread\tX\nend\n"},
      {"a position that does not read", "morvidan-report 1\nposition\t12x\nend\n"},
      {"an escape it does not know", "morvidan-report 1\nhistory\tA\\qB\nend\n"},
      {"a lone backslash at the end", "morvidan-report 1\nhistory\tA\\\nend\n"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parseReport(text));
  }
}

TEST(RunReportTextTest, PassesOverAWordItDoesNotKnow) {
  std::optional<RunReport> report =
      parseReport("morvidan-report 1\nlater\tfact\nretries\t2\nend\n");
  ASSERT_TRUE(report);
  RunReport expected;
  expected.retries = 2;
  EXPECT_EQ(*report, expected);
}

}  // namespace
}  // namespace morvidan
