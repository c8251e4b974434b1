/*
 * Checks the path from a history line to the hook's variables: hookCallOf chooses where the fields
 * come from, and hookEnvironment writes them out in a fixed order. The expected lists are compared
 * whole, so a missing, extra or reordered variable fails a case.
 */
#include "watch/hook_call.h"

#include <gtest/gtest.h>

#include "app/bulletin.h"

namespace morvidan::watch {
namespace {

using Environment = std::vector<std::string>;

TEST(HookCallTest, TellsTheCallAsTheJournalReadsItsLine) {
  // The line's node is "2" while the label passed below is LOGS\1, so MORVIDAN_NODE shows which of
  // the two was used.
  const std::string line = callerLine({"14:02", "JOHN DOE", "14:31", "FIRST CALL", "2"});
  // Differs from the line on purpose: the name is padded and the comment empty. FIRST CALL in the
  // result therefore proves the line was read, and an empty comment proves the report was used.
  const CallerRecord reported{"14:02", "JOHN DOE                  ", "14:31", "", "2"};
  struct Case {
    std::string what;
    std::string historyLine;
    std::optional<CallerRecord> recorded;
    Environment expected;
  } cases[] = {
      {"a caller line with its line end",
       line + "\r\n",
       reported,
       {"MORVIDAN_NODE=2", "MORVIDAN_CONFIGURATION=NODE2.CFG", "MORVIDAN_LOG_ON=14:02",
        "MORVIDAN_NAME=JOHN DOE", "MORVIDAN_LOG_OFF=14:31", "MORVIDAN_COMMENT=FIRST CALL",
        "MORVIDAN_LINE=" + line, "MORVIDAN_ID=1b4e28ba-2fa1-41d2-883f-0016d3cca427",
        "MORVIDAN_TIME=2027-01-02T14:31:05+01:00"}},
      // A line of another layout (a history file another program wrote to): the report's
      // fields, their padding out, and the node's label.
      {"a line of another layout",
       "JOHN DOE called",
       reported,
       {"MORVIDAN_NODE=LOGS\\1", "MORVIDAN_CONFIGURATION=NODE2.CFG", "MORVIDAN_LOG_ON=14:02",
        "MORVIDAN_NAME=JOHN DOE", "MORVIDAN_LOG_OFF=14:31", "MORVIDAN_COMMENT=",
        "MORVIDAN_LINE=JOHN DOE called", "MORVIDAN_ID=1b4e28ba-2fa1-41d2-883f-0016d3cca427",
        "MORVIDAN_TIME=2027-01-02T14:31:05+01:00"}},
      {"no line and no report",
       "",
       std::nullopt,
       {"MORVIDAN_NODE=LOGS\\1", "MORVIDAN_CONFIGURATION=NODE2.CFG",
        "MORVIDAN_LOG_ON=", "MORVIDAN_NAME=", "MORVIDAN_LOG_OFF=", "MORVIDAN_COMMENT=",
        "MORVIDAN_LINE=", "MORVIDAN_ID=1b4e28ba-2fa1-41d2-883f-0016d3cca427",
        "MORVIDAN_TIME=2027-01-02T14:31:05+01:00"}},
  };
  for (const Case& c : cases) {
    HookCall call = hookCallOf(c.historyLine, c.recorded, "LOGS\\1");
    // hookCallOf does not set these three fields, so the test fills them with fixed values before
    // asking for the environment.
    call.configuration = "NODE2.CFG";
    call.id = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    call.time = "2027-01-02T14:31:05+01:00";
    EXPECT_EQ(hookEnvironment(call), c.expected) << c.what;
  }
}

// The board's bytes reach the hook as they are, but for a NUL, which no variable can hold.
TEST(HookCallTest, KeepsTheBoardsBytesButNul) {
  // Built by hand rather than through hookCallOf, so only hookEnvironment's treatment of the bytes
  // is tested.
  HookCall call;
  call.caller.name = std::string(
      "J\x8E"
      "RG\0X",
      6);
  // Control bytes other than NUL must pass through unchanged.
  call.line = "@0E@\x01\x02";
  const Environment environment = hookEnvironment(call);
  // Entries are picked by position: 3 is the name and 6 the line. The six bytes given, counted
  // explicitly so that the NUL does not end the string, come out as five, with the X after the NUL
  // kept.
  EXPECT_EQ(environment[3], "MORVIDAN_NAME=J\x8ERGX");
  EXPECT_EQ(environment[6], "MORVIDAN_LINE=@0E@\x01\x02");
}

}  // namespace
}  // namespace morvidan::watch
