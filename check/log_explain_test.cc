/*
 * Checks the way from an error-log line to its code and explanation, first on single lines, then
 * on a whole log that a FakeHost supplies. The expected meanings come from explanationOf and
 * failureMessage, so rewording them does not break these tests.
 */
#include "check/log_explain.h"

#include <gtest/gtest.h>

#include <string>

#include "check/error_codes.h"
#include "testsupport/fake_host.h"
#include "textfile/failure_code.h"

namespace morvidan::check {
namespace {

TEST(LogExplainTest, TakesTheCodeOfEveryErrorLogLine) {
  const struct {
    const char* line;
    int code;
  } cases[] = {
      {"general error # 62  at 14:31:07  12-22-2026", 62},
      {"file error # 53  at 00:00:00  01-01-2027", 53},
      {"general error # 5  at 14:31:07  12-22-2026", 5},
      {"general error # 0  at 14:31:07  12-22-2026", 0},
      {"general error # 65535  at 14:31:07  12-22-2026", 65535},
      // Beyond the largest code: no line the program writes, however its digits would wrap.
      {"general error # 65598  at 14:31:07  12-22-2026", -1},
      {"general error # 999999  at 14:31:07  12-22-2026", -1},
      {"general error # 1000000  at 14:31:07  12-22-2026", -1},
      {"general error #62  at 14:31:07  12-22-2026", -1},
      {"general error # 62", -1},
      {"general error # x2  at 14:31:07  12-22-2026", -1},
      {"fatal error # 62  at 14:31:07  12-22-2026", -1},
      {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(codeOfLogLine(c.line), c.code) << c.line;
}

TEST(LogExplainTest, ExplainsEachLineOfALogWithItsCodesMeaning) {
  FakeHost host;
  // The loop below writes 53 and 70 as file errors and the rest as general errors, so both
  // prefixes occur and the sentence on retries has to appear. A code added here needs an
  // explanation, since the optional is dereferenced further down.
  const int codes[] = {5, 52, 53, 62, 63, 70, 75};
  std::string log;
  for (int code : codes) {
    log += (code == 53 || code == 70 ? "file error # " : "general error # ") +
           std::to_string(code) + "  at 14:31:07  12-22-2026\r\n";
  }
  // Stored as 1.err but read as 1.ERR, so the test passes only if the lookup ignores case.
  host.setFile("1.err", log);
  const std::string text = explainLog(host, "1.ERR");
  std::size_t at = 0;
  for (int code : codes) {
    SCOPED_TRACE(code);
    const std::string line = "error # " + std::to_string(code) + "  at 14:31:07";
    std::size_t lineAt = text.find(line, at);
    ASSERT_NE(lineAt, std::string::npos) << text;
    const std::string meaning(explanationOf(static_cast<std::uint16_t>(code))->meaning);
    std::size_t meaningAt = text.find(meaning, lineAt);
    ASSERT_NE(meaningAt, std::string::npos) << text;
    EXPECT_NE(text.find(failureMessage(static_cast<std::uint16_t>(code)), lineAt),
              std::string::npos);
    // The next search starts here, so the explanations must come in the order of the log's lines.
    at = meaningAt;
  }
  EXPECT_NE(text.find("five retries"), std::string::npos);
}

// The code 99 has the right form but no explanation, while "hello" lacks even the form; the two
// get different answers.
TEST(LogExplainTest, SaysSoForCodesAndLinesItDoesNotKnow) {
  EXPECT_NE(explainLogLine("general error # 99  at 14:31:07  12-22-2026")
                .find("a code this program does not write"),
            std::string::npos);
  EXPECT_NE(explainLogLine("hello").find("not a line the program writes"), std::string::npos);
}

TEST(LogExplainTest, AMissingLogFailsAsARunsReadWould) {
  FakeHost host;
  try {
    explainLog(host, "2.ERR");
    // Reached only when explainLog returns normally, so a missing log cannot pass for an empty
    // one.
    FAIL() << "no failure";
  } catch (const FailureCode& failed) {
    EXPECT_EQ(failed.code(), failure::kFileNotFound);
  }
}

}  // namespace
}  // namespace morvidan::check
