/*
 * Drives a NodeWatch through scripted looks, run starts and run ends, then asks it once what to do
 * at a chosen time. Each table row is replayed in order on a fresh watch, so rows share no state.
 * Times are offsets from one fixed origin and are passed in by hand, so no test sleeps or reads a
 * real clock. A separate test covers a quiet period of zero, where passing time alone must not end
 * a call.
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
  // Selects which of the other two fields count: the replay loop reads `at` and `log` only for a
  // look, so run starts and ends leave them empty.
  enum Kind { look, runStart, runEnd } kind = look;
  Clock::duration at{};
  LogLook log{};
};

Step lookAt(Clock::duration at, LogLook log) { return {Step::look, at, log}; }
Step runStart() { return {Step::runStart, {}, {}}; }
Step runEnd() { return {Step::runEnd, {}, {}}; }

// A log that is present, with its length, saved position, end line and caller line in that order.
// log(300, 286, false, true) is a log of 300 bytes, read up to 286, with a caller's line but no
// end line behind that. A missing log is written LogLook{} instead.
LogLook log(std::uint64_t length, float saved, bool endLine, bool callerLine) {
  return {true, length, saved, endLine, callerLine};
}

struct Case {
  std::string name;
  std::vector<Step> steps;
  Clock::duration askedAt;
  Decision expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Clock::time_point kStart{};

class CallEndTest : public ::testing::TestWithParam<Case> {};

TEST_P(CallEndTest, Decides) {
  const Case& c = GetParam();
  // The rows' wake times rest on these 30 seconds: growth last seen at 10 s gives a wake-up at 40
  // s.
  NodeWatch watch(30s);
  for (const Step& step : c.steps) {
    if (step.kind == Step::look) watch.looked(step.log, kStart + step.at);
    if (step.kind == Step::runStart) watch.runStarted();
    if (step.kind == Step::runEnd) watch.runEnded();
  }
  // The asking time may lie well after the last step, which is how a row lets the quiet period run
  // out without another look.
  EXPECT_EQ(watch.decide(kStart + c.askedAt), c.expected) << c.name;
}

const Decision kIdle{Verdict::idle, std::nullopt};
const Decision kRun{Verdict::run, std::nullopt};
const Decision kWaiting{Verdict::waiting, std::nullopt};
// kWaiting carries no wake-up time, so the two forms are not equal: a row that expects one fails
// if the watch gives the other.
Decision waitingUntil(Clock::duration at) { return {Verdict::waiting, kStart + at}; }

// Growth, not the look itself, restarts the quiet period: 300 to 320 bytes at 10 s waits until 40
// s, while 300 bytes seen again at 20 s still runs at 30 s. A shorter log counts as growth too, so
// 343 down to 40 bytes at 50 s waits until 80 s. After a run, an unchanged look (343, 286) stays
// idle, and a length of 360 tries again. Tests are named by index because GoogleTest names cannot
// hold the spaces and punctuation of the row names.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallEndTest,
    ::testing::Values(
        Case{"nothing looked at yet", {}, 0s, kIdle},
        Case{"nothing new behind the position",
             {lookAt(0s, log(286, 286, false, false))},
             0s,
             kIdle},
        Case{"the log-off line ends the call at once",
             {lookAt(0s, log(300, 286, false, true)), lookAt(5s, log(343, 286, true, true))},
             5s,
             kRun},
        Case{"an illegal log-in ends it at once (an end line without a caller line)",
             {lookAt(0s, log(340, 286, true, false))},
             0s,
             kRun},
        Case{"a caller's line without the log-off line waits for the quiet period",
             {lookAt(0s, log(300, 286, false, true)), lookAt(10s, log(320, 286, false, true))},
             15s,
             waitingUntil(40s)},
        Case{"the quiet period after the last growth ends the call",
             {lookAt(0s, log(300, 286, false, true)), lookAt(10s, log(320, 286, false, true))},
             40s,
             kRun},
        Case{"a look that finds the same length is no growth",
             {lookAt(0s, log(300, 286, false, true)), lookAt(20s, log(300, 286, false, true))},
             30s,
             kRun},
        Case{"only board events and separators behind the position: no call",
             {lookAt(0s, log(340, 286, false, false))},
             100s,
             kIdle},
        Case{"a missing log: nothing to run on", {lookAt(0s, LogLook{})}, 100s, kIdle},
        Case{"a missing log that comes back with an ended call",
             {lookAt(0s, LogLook{}), lookAt(3s, log(60, 286, true, true))},
             3s,
             kRun},
        Case{"a rotated log: a new short log in mid-call waits, its growth counted anew",
             {lookAt(0s, log(343, 343, false, false)), lookAt(50s, log(40, 343, false, true))},
             60s,
             waitingUntil(80s)},
        Case{"a rotated log whose call has ended runs",
             {lookAt(0s, log(343, 343, false, false)), lookAt(50s, log(80, 343, true, true))},
             50s,
             kRun},
        Case{"a log that shrank to nothing", {lookAt(0s, log(0, 343, false, false))}, 100s, kIdle},
        Case{"no run while one is under way",
             {lookAt(0s, log(343, 286, true, true)), runStart(),
              lookAt(1s, log(400, 286, true, true))},
             1s,
             kWaiting},
        Case{"after a run the next look decides: nothing new",
             {lookAt(0s, log(343, 286, true, true)), runStart(), runEnd(),
              lookAt(1s, log(343, 343, false, false))},
             1s,
             kIdle},
        Case{"a log that grew during a run with a whole call runs again",
             {lookAt(0s, log(343, 286, true, true)), runStart(), runEnd(),
              lookAt(1s, log(420, 343, true, true))},
             1s,
             kRun},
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
             2s,
             kIdle},
        Case{"after such a run a change of the log tries again",
             {lookAt(0s, log(343, 286, true, true)), runStart(), runEnd(),
              lookAt(1s, log(343, 286, true, true)), lookAt(9s, log(360, 286, true, true))},
             9s,
             kRun}),
    [](const ::testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

TEST(CallEndQuietOff, ACallerLineWithoutTheLogOffLineWaitsForever) {
  NodeWatch watch(0s);
  watch.looked(log(300, 286, false, true), kStart);
  // Comparing with kWaiting also proves that no wake-up time is given, so a caller of decide has
  // no timer to set for this node.
  EXPECT_EQ(watch.decide(kStart + 24h), kWaiting);
  // The end line still decides at once with the quiet period off, at the very time that only
  // waited before.
  watch.looked(log(320, 286, true, true), kStart + 24h);
  EXPECT_EQ(watch.decide(kStart + 24h), kRun);
}

}  // namespace
}  // namespace morvidan::watch
