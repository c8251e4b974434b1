/*
 * Checks when a node's call counts as ended, by feeding hand-made looks and run events to a
 * NodeWatch and comparing the decision it gives at a chosen time. The table's cases are replayed
 * in order, each on a fresh watch, with times as offsets from a fixed start, so nothing sleeps. No
 * log text is scanned: the looks are filled in directly, and the separator rule is tested on its
 * own.
 */
#include "watch/call_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvidan::watch {
namespace {

using namespace std::chrono_literals;

// What the watch is told, in order: a look at `at`, a run's start or its end.
struct Step {
  enum Kind { look, runStart, runEnd } kind = look;
  // The time and the log count only for a look; NodeWatch takes neither for a run's start or end.
  Clock::duration at{};
  LogLook log{};
};

Step lookAt(Clock::duration at, LogLook log) { return {Step::look, at, log}; }
Step runStart() { return {Step::runStart, {}, {}}; }
Step runEnd() { return {Step::runEnd, {}, {}}; }

// A look at a log of `length` bytes behind position `saved`: a call that ended at `callEnd`
// (0: none), whether the board has gone on past it, and whether a caller's line is there.
LogLook log(std::uint64_t length, float saved, bool endLine, bool callerLine,
            std::uint64_t callEnd = 0, bool over = false) {
  LogLook look;
  look.present = true;
  look.length = length;
  look.savedPosition = saved;
  // Saved positions count from 1 and offsets from 0, so position 286 reads from offset 285. A
  // `saved` below 1 would wrap around.
  look.readFrom = static_cast<std::uint64_t>(saved) - 1;
  look.callerLine = callerLine;
  look.endLine = endLine;
  // An end line without a given `callEnd` puts the call's end at the log's length: log(343, 286,
  // true, true) ends at 343. Without an end line, 0 stays for "not known", unless the case passes
  // an end, as a dropped call does.
  look.callEnd = callEnd != 0 || !endLine ? callEnd : length;
  look.over = over;
  look.lastLineSafe = look.callEnd == 0;
  return look;
}

// With the last line open, decide() waits without a wake time, however long the log stands still.
LogLook withLastLineOpen(LogLook look) {
  look.lastLineSafe = false;
  return look;
}

struct Case {
  std::string name;
  std::vector<Step> steps;
  Clock::duration askedAt;
  Decision expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Clock::time_point kStart{};

class CallEndTest : public ::testing::TestWithParam<Case> {};

TEST_P(CallEndTest, Decides) {
  const Case& c = GetParam();
  // The quiet period comes first, then the settling one: a caller's line that last grew at 10s
  // ends its call at 40s, a whole end line seen at 5s at 6s.
  NodeWatch watch(30s, 1s);
  for (const Step& step : c.steps) {
    if (step.kind == Step::look) watch.looked(step.log, kStart + step.at);
    if (step.kind == Step::runStart) watch.runStarted();
    if (step.kind == Step::runEnd) watch.runEnded();
  }
  // The whole Decision is compared, so the wake time and the run's end must match as well as the
  // verdict.
  EXPECT_EQ(watch.decide(kStart + c.askedAt), c.expected) << c.name;
}

const Decision kIdle{Verdict::idle, std::nullopt, 0};
// Without a wake time, the passing of time alone does not change this decision.
const Decision kWaiting{Verdict::waiting, std::nullopt, 0};
Decision runTo(std::uint64_t end) { return {Verdict::run, std::nullopt, end}; }
Decision waitingUntil(Clock::duration at) { return {Verdict::waiting, kStart + at, 0}; }

// Growth means a changed length or presence: 300 bytes at 0s and 320 at 10s move the quiet end to
// 40s, while 300 seen twice leaves it at 30s. A shorter log is a change too, so a rotated one
// starts its period anew. The first look after a run is compared with the last look before it; if
// equal, the watch stays idle until a look differs, as 360 bytes at 9s does, running at 10s. Tests
// are named by index because the case names hold blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallEndTest,
    ::testing::Values(
        Case{"nothing looked at yet", {}, 0s, kIdle},
        Case{"nothing new behind the position",
             {lookAt(0s, log(286, 286, false, false))},
             0s,
             kIdle},
        Case{"a whole log-off line waits for the log to settle",
             {lookAt(0s, log(300, 286, false, true)), lookAt(5s, log(343, 286, true, true))},
             5s,
             waitingUntil(6s)},
        Case{"the settled log-off line ends the call, the run reading up to its end",
             {lookAt(0s, log(300, 286, false, true)), lookAt(5s, log(343, 286, true, true))},
             6s,
             runTo(343)},
        Case{"growth behind the log-off line settles anew, the call still ending at the line",
             {lookAt(0s, log(343, 286, true, true)), lookAt(800ms, log(355, 286, true, true, 343))},
             1500ms,
             waitingUntil(1800ms)},
        Case{"the board's ready line after the call ends it at once",
             {lookAt(0s, log(343, 286, true, true)),
              lookAt(100ms, log(400, 286, true, true, 400, true))},
             100ms,
             runTo(400)},
        Case{"a later call's lines end the first call at once, up to its own end",
             {lookAt(0s, log(500, 286, true, true, 343, true))},
             0s,
             runTo(343)},
        Case{"a dropped call ends at the ready line after it",
             {lookAt(0s, log(380, 286, false, true, 380, true))},
             0s,
             runTo(380)},
        Case{"an illegal log-in ends the call once settled (an end line, no caller line)",
             {lookAt(0s, log(340, 286, true, false))},
             1s,
             runTo(340)},
        Case{"a caller's line without the log-off line waits for the quiet period",
             {lookAt(0s, log(300, 286, false, true)), lookAt(10s, log(320, 286, false, true))},
             15s,
             waitingUntil(40s)},
        Case{"the quiet period after the last growth ends the call, up to the log's end",
             {lookAt(0s, log(300, 286, false, true)), lookAt(10s, log(320, 286, false, true))},
             40s,
             runTo(320)},
        Case{"a last line written in part holds the quiet period off",
             {lookAt(0s, withLastLineOpen(log(320, 286, false, true)))},
             100s,
             kWaiting},
        Case{"a look that finds the same length is no growth",
             {lookAt(0s, log(300, 286, false, true)), lookAt(20s, log(300, 286, false, true))},
             30s,
             runTo(300)},
        Case{"only board events and separators behind the position: no call",
             {lookAt(0s, log(340, 286, false, false))},
             100s,
             kIdle},
        Case{"a missing log: nothing to run on", {lookAt(0s, LogLook{})}, 100s, kIdle},
        Case{"a missing log that comes back with an ended call",
             {lookAt(0s, LogLook{}), lookAt(3s, log(60, 1, true, true))},
             4s,
             runTo(60)},
        Case{"a rotated log: a new short log in mid-call waits, its growth counted anew",
             {lookAt(0s, log(343, 343, false, false)), lookAt(50s, log(40, 343, false, true))},
             60s,
             waitingUntil(80s)},
        Case{"a rotated log whose call has ended runs",
             {lookAt(0s, log(343, 343, false, false)), lookAt(50s, log(80, 343, true, true))},
             51s,
             runTo(80)},
        Case{"a log that shrank to nothing", {lookAt(0s, log(0, 343, false, false))}, 100s, kIdle},
        Case{"no run while one is under way",
             {lookAt(0s, log(343, 286, true, true)), runStart(),
              lookAt(1s, log(400, 286, true, true))},
             2s,
             kWaiting},
        Case{"after a run the next look decides: nothing new",
             {lookAt(0s, log(343, 286, true, true)), runStart(), runEnd(),
              lookAt(1s, log(343, 343, false, false))},
             1s,
             kIdle},
        Case{"a log that grew during a run with a whole call runs again",
             {lookAt(0s, log(343, 286, true, true)), runStart(), runEnd(),
              lookAt(1s, log(420, 343, true, true))},
             2s,
             runTo(420)},
        Case{"a log that grew during a run with a call under way waits",
             {lookAt(0s, log(343, 286, true, true)), runStart(), runEnd(),
              lookAt(1s, log(380, 343, false, true))},
             2s,
             waitingUntil(31s)},
        Case{"the end of a run is not a decision before the look after it",
             {lookAt(0s, log(343, 286, true, true)), runStart(), runEnd()},
             1s,
             kIdle},
        Case{"a run that changed nothing is not repeated",
             {lookAt(0s, log(343, 286, true, true)), runStart(), runEnd(),
              lookAt(1s, log(343, 286, true, true)), lookAt(2s, log(343, 286, true, true))},
             5s,
             kIdle},
        Case{"after such a run a change of the log tries again",
             {lookAt(0s, log(343, 286, true, true)), runStart(), runEnd(),
              lookAt(1s, log(343, 286, true, true)), lookAt(9s, log(360, 286, true, true))},
             10s,
             runTo(360)}),
    [](const ::testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

// A zero quiet period turns that rule off, so a day without growth still gives waiting with no
// wake time. A zero settling period works the other way: the end line seen at 24h settles at that
// same instant, and the run up to 320 is due at once.
TEST(CallEndQuietOff, ACallerLineWithoutTheLogOffLineWaitsForever) {
  NodeWatch watch(0s, 0s);
  watch.looked(log(300, 286, false, true), kStart);
  EXPECT_EQ(watch.decide(kStart + 24h), kWaiting);
  watch.looked(log(320, 286, true, true), kStart + 24h);
  EXPECT_EQ(watch.decide(kStart + 24h), runTo(320));
}

TEST(SeparatorTest, IsARowOfOneLineCharacter) {
  for (const char* line : {"---", "----------", "======", "-----   ", "~~~~", "___", "****"}) {
    EXPECT_TRUE(isSeparator(line)) << line;
  }
  // Only blanks behind the row are cut before it is checked, so a leading blank or a 0x1A mark in
  // front fails, as do a row under three characters and a mixed one.
  for (const char* line : {"", "--", "-=-=", "14:02 JOHN DOE [1]", " ----", "-----x", "\x1a---",
                           "14:35 NODE 1 READY FOR CALLS"}) {
    EXPECT_FALSE(isSeparator(line)) << line;
  }
}

}  // namespace
}  // namespace morvidan::watch
