/*
 * Drives a Watcher through scripted time and checks what it starts, records, says and returns. A
 * case's `arrange` queues happenings in the fake services' script, each timed from the one before
 * it; `Loop::run` then loads and runs a Watcher on the fakes, which play that script. Where the
 * script ends a run normally, the program itself runs on the fake board's files, so the history
 * checked is its own work. `DecidesAsTheCaseWants` compares the outcome with the case's fields and
 * then calls its `check` for times and counts. Faults, refusals and options have to be set before
 * `run`, unless a happening's action sets them later.
 */
#include "watch/watcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "testsupport/fake_board.h"
#include "testsupport/fake_watch_services.h"

namespace morvidan::watch {
namespace {

using namespace std::chrono_literals;
using Happening = FakeWatchServices::Happening;
using ClaimKind = FakeWatchServices::ClaimKind;

// The host path of the fake board's directory. The scripts' notices carry it as their directory,
// and the watcher's lines show it, as in `/c/BBS/NODE1.CFG`.
constexpr const char* kBoard = "/c/BBS";

// What happens `after` the happening before it: `action` on the files, and the notices given.
Happening happening(Clock::duration after, std::function<void()> action = {},
                    std::vector<DirectoryChange> changes = {}) {
  Happening next;
  // Times are relative: `call(1s)` and then `runEnds(100ms)` puts the end at 1.1 s from the start.
  // A happening added in the middle of a script therefore shifts all that follow it, and the start
  // times a case expects.
  next.after = after;
  next.action = std::move(action);
  next.changes = std::move(changes);
  return next;
}

// The open or read of `name` fails with `result` at its `first`-th time and `count` - 1 after.
FaultRule fault(FileOp op, const std::string& name, int first, int count, SystemResult result) {
  FaultRule rule;
  rule.op = op;
  // Given as a suffix, so the cases can name a file without its directory. With `first` 2 and
  // `count` 2, the second and third matching operations fail and the fourth passes.
  rule.nameSuffix = name;
  rule.first = first;
  rule.count = count;
  rule.result = result;
  return rule;
}

// One node of the fake board watched on the fake services: the watcher's host is the board's
// faulty host, each run the real program run on the board's files.
struct Loop {
  FakeBoard board;
  FakeWatchServices services;
  WatchOptions options;
  std::ostringstream said;
  std::optional<RunReport> lastReport;  ///< the last run's

  Loop() {
    // One configuration makes one node, so the runs and hooks counted in `services` all belong to
    // it, and each expected line can name it as node 1 until a case changes the configuration.
    options.configurations = {"NODE1.CFG"};
    // The log-off line ends a call at once: the loop is tested here, not the settling period.
    options.settle = 0s;
    // Completes a run's end with what the program left behind. A console or report the script gave
    // itself is kept, which lets a case make up a failing run. `lastReport` is not reset between
    // runs, so a made-up end without a report gets none only while no run of the case has gone
    // through `runEnds`. The lambda holds `this`, so a Loop has to stay where it was constructed.
    services.leaves = [this](RunEnd& end) {
      if (end.console.empty()) end.console = board.host.console;
      if (!end.report) end.report = lastReport;
    };
  }

  int run() {
    // The Watcher keeps references to the host, the services and the stream, all members of this
    // Loop, and is destroyed on return. The checks afterwards read those members, not the Watcher.
    Watcher watcher(board.faults, services, options, "morvidan", said);
    // A failed load gives -1 without entering the loop, so that it shows up as a wrong status
    // rather than as a loop that did nothing.
    if (!watcher.load()) return -1;
    return watcher.run();
  }

  // The board writes a whole call; the directory's notice comes with it, unless `noticed` is
  // false.
  void call(Clock::duration after, const std::string& caller, bool noticed = true) {
    // The caller's line and the log-off line are written in one go, so with a settling period of
    // zero the call is over at the very moment of its notice. The log is written when the
    // happening comes, not when the case is arranged.
    services.script.push_back(happening(
        after,
        [this, caller] {
          board.logCall("14:02 " + caller + " [1] 2400", {"14:30 Time Logged: 28"});
        },
        noticed ? std::vector<DirectoryChange>{{kBoard, "CALLERS.LOG"}}
                : std::vector<DirectoryChange>{}));
  }

  // The run under way runs now, with the arguments the watcher gave it, and ends.
  void runEnds(Clock::duration after, Happening end = {}) {
    // `end` is taken by value and only its time, action and run end are replaced. Other marks set
    // by the case, such as `endUnannounced`, stay.
    end.after = after;
    end.action = [this] {
      // Emptied first, so the console text attached to this end is this run's and not an earlier
      // one's.
      board.host.console.clear();
      // Reads the latest start when the happening comes, so a run must have started by then:
      // `back()` on an empty vector is undefined. A script has to place `runEnds` after the time
      // at which the watcher is expected to start the run.
      const std::vector<std::string>& arguments = services.starts.back().arguments;
      // The program works on `board.host`, not on `board.faults`. The faults a case adds therefore
      // hit the watcher's own looks at the files and leave the run alone.
      lastReport = runMorvidan(board.host, arguments.empty() ? "" : arguments[0]);
    };
    // A default end, for the `leaves` function set in the constructor to fill with the console and
    // the report.
    end.runEnd = RunEnd{};
    services.script.push_back(std::move(end));
  }

  // The hook under way ends so, `after` the happening before.
  void hookEnds(Clock::duration after, RunEnd end = {}) {
    Happening ended = happening(after);
    ended.hookEnd = std::move(end);
    services.script.push_back(std::move(ended));
  }

  // How far into the script each hook started.
  std::vector<Clock::duration> hookTimes() const {
    std::vector<Clock::duration> times;
    for (const FakeWatchServices::Hook& hook : services.hooks) {
      // Taken from the fake's start time, so the result compares directly with the sums of a
      // script's steps: a hook started by a run's end at 1 s + 100 ms gives 1100 ms.
      times.push_back(hook.at - services.start);
    }
    return times;
  }

  void signal(Clock::duration after, SignalNotice notice) {
    Happening signalled = happening(after);
    signalled.signals = {notice};
    services.script.push_back(std::move(signalled));
  }

  // A notice for the directory's file `name`, with nothing changed.
  void notice(Clock::duration after, const std::string& name, bool lost = false) {
    DirectoryChange change;
    change.directory = kBoard;
    change.name = name;
    change.lost = lost;
    // The empty action leaves the files alone: the watcher is made to look and finds what it found
    // before.
    services.script.push_back(happening(after, {}, {change}));
  }

  void refuse(const std::string& call, int times, ServiceFailure failure) {
    // Appends to what is already queued for that call; one entry is used up by one refused try.
    // Cases that need some tries to pass in between assign the list themselves, with
    // `std::nullopt` for a try that goes through.
    for (int i = 0; i < times; ++i) services.refusals[call].push_back(failure);
  }

  // The callers the history holds, oldest first.
  std::vector<std::string> recorded() const {
    std::vector<std::string> callers;
    // A missing history reads as an empty one, so a case in which nothing was recorded expects an
    // empty list whether or not the file was made.
    std::istringstream history(board.host.file("HISTORY.TXT").value_or(""));
    for (std::string line; std::getline(history, line);) {
      // The file's lines end in CR LF and `getline` takes off only the LF. The CR has to go before
      // the line is parsed.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      callers.push_back(callerOfHistoryLine(line));
    }
    return callers;
  }

  // How far into the script each run started.
  std::vector<Clock::duration> startTimes() const {
    std::vector<Clock::duration> times;
    for (const FakeWatchServices::Start& start : services.starts) {
      // Holds the starts that succeeded. A refused start leaves no entry, which is why a case with
      // one refusal at 1 s expects the single time 1250 ms.
      times.push_back(start.at - services.start);
    }
    return times;
  }
};

// Counts by moving on one character after each hit, so overlapping hits count separately. An
// expected text that is part of another line is counted there too; the cases add a `\n` or more of
// the line where that matters.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The failures shared by several cases. The call's name and the error text appear in the watcher's
// lines as `poll: Bad file descriptor` or `posix_spawn: Permission denied`, so changing them here
// changes the expected lines below.
const ServiceFailure kBadDescriptor{"poll", "Bad file descriptor", false};
const ServiceFailure kNoProcesses{"posix_spawn", "Resource temporarily unavailable", true};
const ServiceFailure kNotExecutable{"posix_spawn", "Permission denied", false};

// One row of the tables below: how to set up the Loop and what must hold afterwards. The
// constructor's defaults let a case leave out the trailing fields, but they go by position, so a
// case that gives a `check` has to write `{}` for the lists it skips.
struct LoopCase {
  LoopCase(std::string name, std::function<void(Loop&)> arrange, int status,
           std::vector<std::string> recorded, std::vector<std::string> saidOnce = {},
           std::vector<std::string> notSaid = {}, std::vector<Clock::duration> startedAt = {},
           std::function<void(const Loop&)> check = {})
      : name(std::move(name)),
        arrange(std::move(arrange)),
        status(status),
        recorded(std::move(recorded)),
        saidOnce(std::move(saidOnce)),
        notSaid(std::move(notSaid)),
        startedAt(std::move(startedAt)),
        check(std::move(check)) {}

  std::string name;
  // Runs before the Watcher exists. Lambdas it puts into the script may hold the Loop by
  // reference, since the Loop outlives the run.
  std::function<void(Loop&)> arrange;
  int status;
  // The callers in HISTORY.TXT in the order of their lines, compared as a whole: a caller too
  // many, one missing or one out of order fails the case.
  std::vector<std::string> recorded;
  /// Each said exactly once.
  std::vector<std::string> saidOnce;
  // Parts of lines that must not turn up anywhere in what was said, so a short part such as `hook`
  // rules out every line containing it.
  std::vector<std::string> notSaid;
  /// When each run started, from the script's start; not checked when empty.
  std::vector<Clock::duration> startedAt;
  // Called last, for what the lists cannot express. As an empty `startedAt` checks nothing, a case
  // that wants no run at all has to say so here.
  std::function<void(const Loop&)> check;
};

// Found by GoogleTest through argument-dependent lookup, so it must stay in the namespace of
// LoopCase. With it a failure names the case instead of dumping the object's bytes.
void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

class WatchLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(WatchLoopTest, DecidesAsTheCaseWants) {
  const LoopCase& c = GetParam();
  Loop loop;
  c.arrange(loop);
  EXPECT_EQ(loop.run(), c.status);
  // Read after the run, so the trace carries everything the watcher said to each failure reported
  // below. The status check above comes before the trace is set.
  const std::string said = loop.said.str();
  SCOPED_TRACE("the watcher said:\n" + said);
  EXPECT_FALSE(loop.services.spun) << "the loop turned without end";
  // A wait of zero length is a turn of the loop in which no time passes. Holding this at zero for
  // each case catches a deadline that has passed but is still handed to the wait, even if the loop
  // goes on to the right result.
  EXPECT_EQ(loop.services.zeroWaits(), 0) << "the loop turned without waiting";
  EXPECT_EQ(loop.recorded(), c.recorded);
  for (const std::string& line : c.saidOnce) EXPECT_EQ(occurrences(said, line), 1u) << line;
  for (const std::string& line : c.notSaid) EXPECT_EQ(occurrences(said, line), 0u) << line;
  if (!c.startedAt.empty()) {
    // Compares the whole list, so it fixes the number of runs as well as their times.
    EXPECT_EQ(loop.startTimes(), c.startedAt);
  }
  // Without a command in `then` no hook may start. Checked here, it covers all the cases that have
  // nothing to do with hooks.
  if (loop.options.then.empty()) {
    EXPECT_TRUE(loop.services.hooks.empty()) << "a hook not asked";
  }
  // Holds for each ending, the failing ones included: `run` may not return while a hook it started
  // still runs.
  EXPECT_EQ(loop.services.hooksRunning(), 0u) << "the watcher left a hook running";
  // An empty `std::function` throws when called, and most cases give no `check`.
  if (c.check) c.check(loop);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchLoopTest,
    ::testing::Values(
        LoopCase{"a call's notice starts a run, whose end is reported",
                 [](Loop& loop) {
                   // The call is over at 1 s and the run starts at that moment; its end 100 ms
                   // later gives the 0.10 s in the report.
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(100ms);
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"node 1 (NODE1.CFG): recorded JOHN DOE, run 0.10 s"},
                 {"no caller recorded"},
                 {1s}},
        LoopCase{"a notice of another file starts nothing",
                 [](Loop& loop) {
                   // The caller log does grow here, but the notice names another file.
                   loop.services.script.push_back(
                       happening(1s, [&loop] { loop.board.logCall("14:02 JOHN DOE [1]"); },
                                 {{kBoard, "OTHER.TXT"}}));
                 },
                 kStopped,
                 {},
                 {},
                 {},
                 {},
                 [](const Loop& loop) { EXPECT_TRUE(loop.services.starts.empty()); }},
        LoopCase{"SIGTERM during a run: no new run, the run under way is waited for",
                 [](Loop& loop) {
                   loop.call(1s, "JOHN DOE");
                   // The signal comes at 1.05 s, within the run from 1 s to 2.1 s, and the second
                   // call at 1.1 s. That call is already in the log when the program runs at 2.1
                   // s, yet just JOHN DOE is expected: one run records one call, and after the
                   // signal no second run may start.
                   loop.signal(50ms, SignalNotice::stop);
                   loop.call(50ms, "JANE ROE");
                   loop.runEnds(1s);
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"recorded JOHN DOE"},
                 {},
                 {1s}},
        LoopCase{"SIGHUP reads the configurations again, and the node goes on",
                 [](Loop& loop) {
                   // The node's state is read anew at 1 s, and the call at 2 s has to start its
                   // run at once, as if nothing had happened.
                   loop.signal(1s, SignalNotice::reread);
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(100ms);
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"read the configurations again: 1 nodes", "recorded JOHN DOE"},
                 {},
                 {2s}},
        LoopCase{"a caller's line and then quiet: the time-out ends the call",
                 [](Loop& loop) {
                   // No log-off line follows, so only the quiet period can end the call: the line
                   // at 1 s plus 30 s gives the run at 31 s. The end scripted 31 s after the line
                   // comes at 32 s, when the run is already under way.
                   loop.options.quiet = 30s;
                   loop.services.script.push_back(
                       happening(1s, [&loop] { loop.board.logCall("14:02 JOHN DOE [1] 2400"); },
                                 {{kBoard, "CALLERS.LOG"}}));
                   loop.runEnds(31s);
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"recorded JOHN DOE"},
                 {},
                 {31s},
                 [](const Loop& loop) {
                   // After the line at 1 s the loop has to sleep until the deadline at 31 s, a
                   // single wait of 30 s. A loop that woke up more often than needed could still
                   // start the run on time but would fail here.
                   EXPECT_NE(std::find(loop.services.waits.begin(), loop.services.waits.end(),
                                       std::optional<std::chrono::milliseconds>(30s)),
                             loop.services.waits.end())
                       << "the wait is for the quiet period";
                 }},
        LoopCase{"a wait refused once is said, paused for and passes",
                 [](Loop& loop) {
                   loop.refuse("wait", 1, kBadDescriptor);
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(100ms);
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"poll: Bad file descriptor: trying again in 0.10 s"},
                 {"giving up"},
                 {},
                 [](const Loop& loop) {
                   // One refusal, one pause of the shortest length: the pause is taken through the
                   // services' sleep, as the wait itself is what failed.
                   EXPECT_EQ(loop.services.sleeps, (std::vector<std::chrono::milliseconds>{100ms}));
                 }},
        LoopCase{
            "a wait refused for good: said once, pauses growing, then exit 1",
            [](Loop& loop) {
              // As many refusals in a row as the watcher takes. The call at one minute lies beyond
              // all the pauses, which add up to 11.3 s, so it is not reached.
              loop.refuse("wait", Watcher::kLoopFailuresTaken, kBadDescriptor);
              loop.call(1min, "JOHN DOE");
            },
            kFailed,
            {},
            {"poll: Bad file descriptor: trying again", "giving up: poll: Bad file descriptor"},
            {},
            {},
            [](const Loop& loop) {
              // Seven pauses for eight failures, because the eighth gives up instead of pausing.
              // They double from 100 ms to 3200 ms, and the next, which would be 6400 ms, is held
              // to 5000 ms.
              EXPECT_EQ(loop.services.sleeps,
                        (std::vector<std::chrono::milliseconds>{100ms, 200ms, 400ms, 800ms, 1600ms,
                                                                3200ms, 5000ms}));
            }},
        LoopCase{"SIGTERM in the pause after a refused wait ends the watcher at once",
                 [](Loop& loop) {
                   loop.refuse("wait", Watcher::kLoopFailuresTaken, kBadDescriptor);
                   // The first pause runs from 0 to 100 ms and the second to 300 ms, so the signal
                   // falls into the second. There must be no third pause of 400 ms, and the status
                   // is that of an ordinary stop although refusals are still queued.
                   loop.signal(250ms, SignalNotice::stop);
                 },
                 kStopped,
                 {},
                 {"poll: Bad file descriptor: trying again"},
                 {"giving up"},
                 {},
                 [](const Loop& loop) {
                   EXPECT_EQ(loop.services.sleeps,
                             (std::vector<std::chrono::milliseconds>{100ms, 200ms}));
                 }},
        LoopCase{"reads of the signal notices refused for good: exit 1",
                 [](Loop& loop) {
                   loop.refuse("signals", Watcher::kLoopFailuresTaken,
                               {"read of the signal notices", "Input/output error", true});
                   // As many notices as refusals, so that there is something to read at each of
                   // the failing tries.
                   for (int i = 0; i < Watcher::kLoopFailuresTaken; ++i) {
                     loop.signal(1s, SignalNotice::reread);
                   }
                 },
                 kFailed,
                 {},
                 {"read of the signal notices: Input/output error: trying again",
                  "giving up: read of the signal notices"}},
        LoopCase{
            "reads of the file notices refused once: the call is run all the same",
            [](Loop& loop) {
              // The refusal meets the first read, the one that would have told of JOHN DOE's call.
              // The caller must be recorded even so.
              loop.refuse("changes", 1, {"read of the file notices", "Input/output error", true});
              loop.call(1s, "JOHN DOE");
              loop.call(1s, "JANE ROE");
              // Each call is run on its own, the second once the first run has ended.
              loop.runEnds(100ms);
              loop.runEnds(100ms);
            },
            kStopped,
            {"JOHN DOE", "JANE ROE"},
            {"read of the file notices: Input/output error: trying again"}},
        LoopCase{"collecting the runs refused for good: exit 1",
                 [](Loop& loop) {
                   // No end of the run is scripted, so the program does not run on the board's
                   // files and the history stays empty. The case is about the watcher giving up on
                   // a call of its own while a run is under way.
                   loop.refuse("collect", Watcher::kLoopFailuresTaken,
                               {"waitpid", "Invalid argument", false});
                   loop.call(1s, "JOHN DOE");
                 },
                 kFailed,
                 {},
                 {"waitpid: Invalid argument: trying again", "giving up: waitpid"}},
        LoopCase{"a spawn refused once: tried again on a timer, said once",
                 [](Loop& loop) {
                   // The start fails at 1 s and is tried again after the 0.25 s that the line
                   // announces. That makes 1250 ms, with no notice or signal to wake the loop.
                   loop.refuse("start", 1, kNoProcesses);
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(1s);
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"cannot start morvidan (posix_spawn: Resource temporarily unavailable): trying "
                  "again in 0.25 s",
                  "morvidan could be started again", "recorded JOHN DOE"},
                 {},
                 {1250ms}},
        LoopCase{"a program not executable until fixed: tried again, pauses growing, said once",
                 [](Loop& loop) {
                   // Four refusals cost pauses of 250 ms, 500 ms, 1 s and 2 s, so the fifth try
                   // succeeds at 4.75 s. The end at 11 s leaves room for it. The growing pause is
                   // not said again; the line about the failure appears once.
                   loop.refuse("start", 4, kNotExecutable);
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(10s);
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"cannot start morvidan (posix_spawn: Permission denied)",
                  "morvidan could be started again"},
                 {},
                 {1s + 250ms + 500ms + 1s + 2s}},
        LoopCase{"a claim held by another: tried every poll period, said once, then the call run",
                 [](Loop& loop) {
                   // The tries come at 0, 2 and 4 s and are refused; the fourth, at 6 s, succeeds.
                   // JOHN DOE's run starts then and ends at 12 s, where JANE ROE's starts.
                   loop.services.claims = {ClaimKind::heldByAnother, ClaimKind::heldByAnother,
                                           ClaimKind::heldByAnother};
                   loop.call(1s, "JOHN DOE");
                   loop.call(1s, "JANE ROE");
                   // Both calls ended while the claim was held: each is run on its own.
                   loop.runEnds(10s);
                   loop.runEnds(1s);
                 },
                 kStopped,
                 {"JOHN DOE", "JANE ROE"},
                 {"waiting: another morvidan-watch, or a run one left running, holds NODE1.CFG",
                  "claimed /c/BBS/NODE1.CFG now"},
                 {},
                 {6s, 12s},
                 [](const Loop& loop) {
                   const std::vector<Clock::time_point>& tries = loop.services.claimTries;
                   // A fatal assertion, since the loop below would be meaningless with another
                   // number of tries. Even spacing shows that the notices of the calls at 1 s and
                   // 2 s did not bring extra tries.
                   ASSERT_EQ(tries.size(), 4u);
                   for (std::size_t i = 1; i < tries.size(); ++i) {
                     EXPECT_EQ(tries[i] - tries[i - 1], 2s);
                   }
                   // A bound rather than an exact number: it leaves the watcher free in how it
                   // divides its waits and still fails if it wakes up far more often than its
                   // tries and notices call for.
                   EXPECT_LE(loop.services.waits.size(), 12u) << "a wait for each notice and try";
                 }},
        LoopCase{"flock refused for good: said as such, tried with growing pauses",
                 [](Loop& loop) {
                   // Enough refusals to outlast the script's 121 s. With pauses doubling from 250
                   // ms and held at 30 s, about ten tries fit into that time, so the claim is not
                   // made and no run may start.
                   loop.services.claims.assign(12, ClaimKind::refused);
                   loop.call(1s, "JOHN DOE");
                   loop.services.script.push_back(happening(2min));
                 },
                 kStopped,
                 {},
                 {"/c/BBS/NODE1.CFG cannot be claimed (flock: No locks available)"},
                 {"another morvidan-watch"},
                 {},
                 [](const Loop& loop) {
                   const std::vector<Clock::time_point>& tries = loop.services.claimTries;
                   // The later lines index from both ends of the list. Eight tries also take the
                   // pauses far enough up for the last one to have reached its limit.
                   ASSERT_GE(tries.size(), 8u);
                   EXPECT_EQ(tries[1] - tries[0], 250ms);
                   EXPECT_EQ(tries[2] - tries[1], 500ms);
                   // The last pause is the limit of 30 s. A claim held by another is tried at the
                   // steady poll period instead; this one is a failure of the system call and
                   // backs off.
                   EXPECT_EQ(tries[tries.size() - 1] - tries[tries.size() - 2], 30s);
                   EXPECT_TRUE(loop.services.starts.empty());
                 }},
        LoopCase{"where the configuration lies cannot be told once at the start: claimed later",
                 [](Loop& loop) {
                   // The board's directory is asked first, then the configuration, the caller
                   // log and the position file; the configuration again at the claim.
                   loop.services.refusals["hostPath"] = {std::nullopt, kBadDescriptor, std::nullopt,
                                                         std::nullopt, kBadDescriptor};
                   // The claim fails at the start and is made on a later try before this call
                   // comes, so the run starts at 1 s without delay.
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(1s);
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"where NODE1.CFG lies cannot be told now", "claimed /c/BBS/NODE1.CFG now"},
                 {"another morvidan-watch"},
                 {1s}},
        LoopCase{"the claim first unplaced, then held by another, then made: each said once",
                 [](Loop& loop) {
                   loop.services.refusals["hostPath"] = {std::nullopt, kBadDescriptor, std::nullopt,
                                                         std::nullopt, kBadDescriptor};
                   // Two different reasons one after the other: the place is unknown at 0 s, and
                   // the try 250 ms later finds the claim held. From there the poll period of 2 s
                   // applies, so the claim and the run come at 2250 ms.
                   loop.services.claims = {ClaimKind::heldByAnother};
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(2s);
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"where NODE1.CFG lies cannot be told now", "waiting: another morvidan-watch",
                  "claimed /c/BBS/NODE1.CFG now"},
                 {},
                 {2250ms}},
        LoopCase{"a run's end with no notice is collected all the same",
                 [](Loop& loop) {
                   loop.call(1s, "JOHN DOE");
                   Happening silent;
                   // The run ends at 1.5 s, but nothing tells the loop. JANE ROE's run can start
                   // only if that end was found without a notice, since a node has one run at a
                   // time; if it were missed, the node would be stuck.
                   silent.endUnannounced = true;
                   loop.runEnds(500ms, silent);
                   loop.call(10s, "JANE ROE");
                   loop.runEnds(500ms);
                 },
                 kStopped,
                 {"JOHN DOE", "JANE ROE"},
                 {"recorded JOHN DOE", "recorded JANE ROE"}},
        LoopCase{"a run the system collected is told, and the node goes on",
                 [](Loop& loop) {
                   loop.call(1s, "JOHN DOE");
                   Happening unseen;
                   // The run's end cannot be collected by the watcher, so there is no exit status
                   // to show. The node must be freed all the same, or the call 10 s later would
                   // not be run.
                   unseen.endCollectedElsewhere = true;
                   loop.runEnds(500ms, unseen);
                   loop.call(10s, "JANE ROE");
                   loop.runEnds(500ms);
                 },
                 kStopped,
                 {"JOHN DOE", "JANE ROE"},
                 {"recorded JOHN DOE, run 0.50 s, its end not seen", "recorded JANE ROE"}},
        LoopCase{"the caller log's open refused once: looked at again, the call run",
                 [](Loop& loop) {
                   // The second open is the look brought by the notice at 1 s; the first is the
                   // one at the start. A single failure costs one pause, so the run starts at 1250
                   // ms.
                   loop.board.faults.addFault(
                       fault(FileOp::open, "CALLERS.LOG", 2, 1, SystemResult::noHandleLeft));
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(1s);
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"CALLERS.LOG cannot be read now (no file handle left): looking again in 0.25 s",
                  "its files can be read again"},
                 {},
                 {1250ms}},
        LoopCase{
            "a read of the caller log failing with EIO: looked at again, the call run",
            [](Loop& loop) {
              // The fault is added by a happening at 500 ms, so its first read is the look at 1 s
              // rather than one at the start. The look 250 ms later succeeds.
              loop.services.script.push_back(happening(500ms, [&loop] {
                loop.board.faults.addFault(
                    fault(FileOp::read, "CALLERS.LOG", 1, 1, SystemResult::deviceIoError));
              }));
              loop.call(500ms, "JOHN DOE");
              loop.runEnds(2s);
            },
            kStopped,
            {"JOHN DOE"},
            {"CALLERS.LOG cannot be read now (input/output error)", "its files can be read again"},
            {},
            {1250ms}},
        LoopCase{"the position file refused twice: pauses growing, said once, then the call run",
                 [](Loop& loop) {
                   // The position file's second and third opens fail, at 1 s and 1.25 s. The pause
                   // after the second failure is 500 ms, so the look at 1.75 s is the one that
                   // passes.
                   loop.board.faults.addFault(
                       fault(FileOp::open, "NODE1.POS", 2, 2, SystemResult::accessDenied));
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(2s);
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"NODE1.POS cannot be read now (access denied)", "its files can be read again"},
                 {},
                 {1s + 250ms + 500ms}},
        LoopCase{"no caller log: said once however often it is looked at",
                 [](Loop& loop) {
                   loop.board.host.removeFile("CALLERS.LOG");
                   // Three looks at a directory with no caller log, to show that the line is not
                   // repeated. The call at 4 s makes the log appear, which is said once as well.
                   for (int i = 0; i < 3; ++i) loop.notice(1s, "CALLERS.LOG");
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(1s);
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"no caller log CALLERS.LOG in /c/BBS: is morvidan-watch run in the board's "
                  "directory",
                  "its caller log CALLERS.LOG is there now"}},
        LoopCase{
            "the directory removed: looked for every poll period, watched again, said once",
            [](Loop& loop) {
              // Gone at 1 s: looked for at 3 and 5 s, back at 6 s with a call in it,
              // found at 7 s.
              Happening removed = happening(1s, [&loop] {
                // Queued when the directory goes, not before the start: the first watch has to
                // succeed, and the two refusals are for the looks at 3 s and 5 s.
                loop.refuse("watch", 2, {"inotify_add_watch", "No such file or directory", false});
              });
              // No file name and `lost` set: the notice is about the directory itself.
              removed.changes = {{kBoard, "", true}};
              loop.services.script.push_back(std::move(removed));
              loop.call(5s, "JOHN DOE", false);
              loop.runEnds(2s);
              // This call comes at 12 s with its notice and has to be run at that moment, which
              // shows that the watch set up again at 7 s delivers notices.
              loop.call(4s, "JANE ROE");
              loop.runEnds(1s);
            },
            kStopped,
            {"JOHN DOE", "JANE ROE"},
            {"/c/BBS was removed or moved away: its caller log is looked at every 2.00 s",
             "watching /c/BBS again"},
            {"cannot be watched"},
            {7s, 12s},
            [](const Loop& loop) {
              EXPECT_FALSE(loop.services.entered.empty())
                  << "the board's directory is entered again by its path";
            }},
        LoopCase{"no file notices from the system: said why, every log polled",
                 [](Loop& loop) {
                   // Without any notices the looks come at 2 s and 4 s. The call written at 3 s is
                   // therefore seen at 4 s, and its run ends at 5 s.
                   loop.services.noticesFail =
                       ServiceFailure{"inotify_init1", "Too many open files", true};
                   loop.call(3s, "JOHN DOE", false);
                   loop.runEnds(2s);
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"the system offers no file notices (inotify_init1: Too many open files): every "
                  "caller log is looked at every 2.00 s"},
                 {},
                 {4s}},
        LoopCase{"a directory that cannot be watched: said once, polled until it can be",
                 [](Loop& loop) {
                   // Refused at the start and at 2 s, watched at 4 s.
                   loop.refuse("watch", 2, {"inotify_add_watch", "No space left on device", true});
                   loop.call(1s, "JOHN DOE", false);
                   loop.runEnds(2s);
                   // The run is over at 3 s, but the watch succeeds only at 4 s. This empty
                   // happening at 6 s keeps the fake's time going until then.
                   loop.services.script.push_back(happening(3s));
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"/c/BBS cannot be watched (inotify_add_watch: No space left on device)",
                  "watching /c/BBS again"},
                 {},
                 {2s}},
        LoopCase{"a configuration changed on disk is read again without SIGHUP",
                 [](Loop& loop) {
                   // The last line of the configuration changes from 1 to 7. The line about the
                   // change still names node 1, being said before the new values are read, and the
                   // call after it is reported for node 7.
                   loop.services.script.push_back(happening(
                       1s,
                       [&loop] {
                         loop.board.host.setFile("NODE1.CFG",
                                                 "CALLERS.LOG\r\nBULLETIN.TXT\r\nHISTORY.TXT\r\n"
                                                 "NODE1.POS\r\n7\r\n");
                       },
                       {{kBoard, "NODE1.CFG"}}));
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(1s);
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"node 1 (NODE1.CFG): NODE1.CFG changed: reading the configurations again",
                  "read the configurations again: 1 nodes", "node 7 (NODE1.CFG): recorded"}},
        LoopCase{"a configuration changed with the call that ends: the run has the new values",
                 [](Loop& loop) {
                   // Both notices belong to one happening, so the watcher learns of them together.
                   // It has to take the new configuration before it acts on the call, or the run
                   // would be reported under node 1.
                   loop.services.script.push_back(happening(
                       1s,
                       [&loop] {
                         loop.board.host.setFile("NODE1.CFG",
                                                 "CALLERS.LOG\r\nBULLETIN.TXT\r\nHISTORY.TXT\r\n"
                                                 "NODE1.POS\r\n7\r\n");
                         loop.board.logCall("14:02 JOHN DOE [1] 2400", {"14:30 Time Logged: 28"});
                       },
                       {{kBoard, "NODE1.CFG"}, {kBoard, "CALLERS.LOG"}}));
                   loop.runEnds(1s);
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"node 7 (NODE1.CFG): recorded JOHN DOE"},
                 {"node 1 (NODE1.CFG): recorded"},
                 {},
                 [](const Loop& loop) {
                   // The history line the program wrote also carries the new value, so the report
                   // and the history agree.
                   EXPECT_NE(loop.board.history().find(" node 7\r\n"), std::string::npos)
                       << loop.board.history();
                 }},
        LoopCase{"a run that stopped with its fatal report: the report's line is shown",
                 [](Loop& loop) {
                   // The error log's directory is missing: the first failure stops the run.
                   loop.board.host.setFile("NODE1.CFG",
                                           "CALLERS.LOG\r\nNOWHERE\\BULLETIN.TXT\r\n"
                                           "HISTORY.TXT\r\nNODE1.POS\r\nLOGS\\1\r\n");
                   // The configuration is in place before the Watcher loads, so nothing is read
                   // again. Its node value `LOGS\1` is also the stem of the error log's name,
                   // hence the path `C:\BBS\LOGS\1.ERR` in the expected line.
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(1s);
                 },
                 kStopped,
                 {},
                 {"node LOGS\\1 (NODE1.CFG): recorded JOHN DOE, run 1.00 s; fatal report: "
                  "Path not found in open of C:\\BBS\\LOGS\\1.ERR\n"}},
        // The run by hand finds the two names of one file and writes none of the node's files.
        LoopCase{"the caller log named as the history too: the run writes nothing, as by hand",
                 [](Loop& loop) {
                   // The third line, the history's, names the caller log. HISTORY.TXT is therefore
                   // not made, and `recorded` finds no callers.
                   loop.board.host.setFile("NODE1.CFG",
                                           "CALLERS.LOG\r\nBULLETIN.TXT\r\nCALLERS.LOG\r\n"
                                           "NODE1.POS\r\n1\r\n");
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(1s);
                 },
                 kStopped,
                 {},
                 {"no caller recorded"},
                 {},
                 {},
                 [](const Loop& loop) {
                   EXPECT_EQ(loop.board.errorLog(), logLine("general error #", 55));
                   // The log's lines are counted because a history line appended to it would add a
                   // line end. The unchanged position shows that the call was not taken as done
                   // either.
                   EXPECT_EQ(occurrences(loop.board.file("CALLERS.LOG"), "\r\n"), 4u);
                   EXPECT_EQ(loop.board.bulletin(), "<none>");
                   EXPECT_EQ(loop.board.position(), " 10 \r\n");
                 }},
        LoopCase{"the configuration named as the bulletin too: it stays as it is",
                 [](Loop& loop) {
                   // The second line, the bulletin's, names the configuration itself, so writing
                   // the bulletin would overwrite the file the node depends on. The check compares
                   // it byte for byte with what was set here.
                   loop.board.host.setFile("NODE1.CFG",
                                           "CALLERS.LOG\r\nNODE1.CFG\r\nHISTORY.TXT\r\n"
                                           "NODE1.POS\r\n1\r\n");
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(1s);
                 },
                 kStopped,
                 {},
                 {"no caller recorded"},
                 {},
                 {},
                 [](const Loop& loop) {
                   EXPECT_EQ(loop.board.errorLog(), logLine("general error #", 55));
                   EXPECT_EQ(loop.board.file("NODE1.CFG"),
                             "CALLERS.LOG\r\nNODE1.CFG\r\nHISTORY.TXT\r\nNODE1.POS\r\n1\r\n");
                   EXPECT_EQ(loop.board.history(), "<none>");
                 }},
        LoopCase{"a run that failed with no report: its console's last lines are shown",
                 [](Loop& loop) {
                   loop.call(1s, "JOHN DOE");
                   // Built by hand rather than with `runEnds`, so the program does not run: there
                   // is no report, and the history stays empty. The text has five lines that are
                   // not blank, of which the last four are shown; the blank one is skipped and
                   // `one` is dropped.
                   Happening failed = happening(1s);
                   failed.runEnd =
                       RunEnd{0, true, 127, "one\r\n\r\ntwo\nthree\nfour\nfive\r\n", std::nullopt};
                   loop.services.script.push_back(std::move(failed));
                 },
                 kStopped,
                 {},
                 {"no caller recorded, run 1.00 s, exit status 127; console: two; console: three; "
                  "console: four; console: five\n"}}));

// The hook after each recorded call: when it starts, what it is told, how it is bounded, and
// that the node's next call is still run after it, whatever becomes of it.
INSTANTIATE_TEST_SUITE_P(
    Hooks, WatchLoopTest,
    ::testing::Values(
        LoopCase{
            "a recorded caller's hook is told the call and its output and end are reported",
            [](Loop& loop) {
              loop.options.then = "post";
              loop.call(1s, "JOHN DOE");
              loop.runEnds(100ms);
              // The run ends at 1.1 s and the hook at 1.3 s, hence 0.20 s. Its output is shown
              // line by line without the CR, and the blank line between is left out, which the
              // unwanted `hook: ` followed by a line end checks.
              loop.hookEnds(200ms, RunEnd{0, true, 0, "posted\r\n\nto chat\n", {}});
            },
            kStopped,
            {"JOHN DOE"},
            {"node 1 (NODE1.CFG): recorded JOHN DOE, run 0.10 s\n",
             "node 1 (NODE1.CFG): hook: posted\n", "node 1 (NODE1.CFG): hook: to chat\n",
             "node 1 (NODE1.CFG): hook for JOHN DOE done, 0.20 s\n"},
            {"hook: \n"},
            {1s},
            [](const Loop& loop) {
              // Fatal, since the next line takes the first element.
              ASSERT_EQ(loop.services.hooks.size(), 1u);
              const FakeWatchServices::Hook& hook = loop.services.hooks[0];
              EXPECT_EQ(hook.command, "post");
              EXPECT_EQ(loop.hookTimes(), std::vector<Clock::duration>{1100ms})
                  << "started as the run ended";
              const std::vector<std::string>& told = hook.environment;
              // Each entry has the form `NAME=value` and is looked for by its whole text. The
              // order is not fixed, and further variables may be present.
              for (const char* variable :
                   {"MORVIDAN_NAME=JOHN DOE", "MORVIDAN_NODE=1", "MORVIDAN_CONFIGURATION=NODE1.CFG",
                    "MORVIDAN_LOG_ON=14:02", "MORVIDAN_ID=00000000-0000-4000-8000-000000000001",
                    "MORVIDAN_TIME=2027-01-02T14:31:05+01:00"}) {
                EXPECT_NE(std::find(told.begin(), told.end(), variable), told.end()) << variable;
              }
              // The line the run appended, as the history file holds it.
              std::string history = loop.board.host.file("HISTORY.TXT").value_or("");
              // One line was recorded, so cutting at the first CR leaves exactly that line without
              // its line end, as the hook is to be given it.
              history.erase(history.find('\r'));
              EXPECT_NE(std::find(told.begin(), told.end(), "MORVIDAN_LINE=" + history),
                        told.end());
            }},
        LoopCase{"a run that recorded no caller starts no hook",
                 [](Loop& loop) {
                   // A hook is set but the run fails before recording a caller, so there is
                   // nothing to tell it. The unwanted part `hook` rules out any line about one.
                   loop.options.then = "post";
                   loop.call(1s, "JOHN DOE");
                   Happening failed = happening(1s);
                   failed.runEnd = RunEnd{0, true, 127, "not found\n", std::nullopt};
                   loop.services.script.push_back(std::move(failed));
                 },
                 kStopped,
                 {},
                 {"no caller recorded"},
                 {"hook"},
                 {},
                 [](const Loop& loop) { EXPECT_TRUE(loop.services.hooks.empty()); }},
        LoopCase{"a hook that hangs is ended at its time-out, SIGKILL after SIGTERM, and the "
                 "node's next call runs then, with its own hook",
                 [](Loop& loop) {
                   loop.options.then = "post";
                   loop.options.thenTimeout = 10s;
                   // SIGTERM has no effect on this hook, so the whole path is taken: the time-out
                   // 10 s after 1.1 s falls at 11.1 s, and SIGKILL follows after the grace of 2 s,
                   // at 13.1 s. That makes the 12.00 s reported.
                   loop.services.hooksTakeTerm = false;
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(100ms);        // the hook starts at 1.1 s
                   loop.call(2s, "JANE ROE");  // during the hook: waits for its end
                   loop.runEnds(11s);          // 14.1 s: the run started at 13.1 s ends
                   loop.hookEnds(300ms);       // JANE ROE's hook
                 },
                 kStopped,
                 {"JOHN DOE", "JANE ROE"},
                 {"the hook for JOHN DOE has run 10.00 s: ending it (SIGTERM)\n",
                  "the hook for JOHN DOE is still running: killing it\n",
                  "hook for JOHN DOE ended by signal 9, 12.00 s, ended at its time-out\n",
                  "hook for JANE ROE done, 0.30 s\n"},
                 {"JANE ROE has run"},
                 {1s, 13100ms},
                 [](const Loop& loop) {
                   // One soft and one hard end, both for the first hook. JANE ROE's hook finishes
                   // within its time-out, so no third may follow.
                   ASSERT_EQ(loop.services.groupEnds.size(), 2u);
                   const int first = loop.services.hooks.at(0).id;
                   EXPECT_EQ(loop.services.groupEnds[0].id, first);
                   EXPECT_FALSE(loop.services.groupEnds[0].hard);
                   EXPECT_EQ(loop.services.groupEnds[0].at - loop.services.start, 11100ms);
                   EXPECT_EQ(loop.services.groupEnds[1].id, first);
                   EXPECT_TRUE(loop.services.groupEnds[1].hard);
                   EXPECT_EQ(loop.services.groupEnds[1].at - loop.services.start, 13100ms);
                   EXPECT_EQ(loop.hookTimes(), (std::vector<Clock::duration>{1100ms, 14100ms}));
                 }},
        LoopCase{"a hook whose shell takes SIGTERM at its time-out: the node goes on at once, "
                 "and what is left of its group is killed after the grace",
                 [](Loop& loop) {
                   loop.options.then = "post";
                   // The hook's time runs out at 4.1 s, and here it ends at once on SIGTERM. The
                   // next call's run starts at that moment, without waiting for the grace.
                   loop.options.thenTimeout = 3s;
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(100ms);        // the hook starts at 1.1 s
                   loop.call(1s, "JANE ROE");  // waits for the hook: run at 4.1 s
                   loop.runEnds(3s);           // 5.1 s
                   loop.hookEnds(100ms);
                   // Keeps time going after the second hook's end at 5.2 s, so that the kill due
                   // at 6.1 s can come while the watcher still runs.
                   loop.services.script.push_back(happening(1h));
                 },
                 kStopped,
                 {"JOHN DOE", "JANE ROE"},
                 {"hook for JOHN DOE ended by signal 15, 3.00 s, ended at its time-out\n"},
                 {"killing it"},
                 {1s, 4100ms},
                 [](const Loop& loop) {
                   // The hook's shell is gone after the first signal, yet its group still gets
                   // SIGKILL 2 s later, at 4.1 s + 2 s = 6.1 s, as other processes of the group
                   // may remain. This passes without a line, for the hook is no longer running.
                   ASSERT_EQ(loop.services.groupEnds.size(), 2u);
                   EXPECT_FALSE(loop.services.groupEnds[0].hard);
                   EXPECT_TRUE(loop.services.groupEnds[1].hard);
                   EXPECT_EQ(loop.services.groupEnds[1].id, loop.services.hooks.at(0).id);
                   EXPECT_EQ(loop.services.groupEnds[1].at - loop.services.start, 6100ms);
                 }},
        LoopCase{"hooks that fail or are killed are reported, and each next call still runs",
                 [](Loop& loop) {
                   loop.options.then = "post";
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(100ms);
                   // The second field tells an exit from a signal and the third is the status or
                   // the signal's number: `true, 1` is reported as exit status 1, and `false, 11`
                   // further down as signal 11.
                   loop.hookEnds(100ms, RunEnd{0, true, 1, "curl: (7) Failed to connect", {}});
                   loop.call(1s, "JANE ROE");
                   loop.runEnds(100ms);
                   loop.hookEnds(100ms, RunEnd{0, false, 11, "", {}});
                   loop.call(1s, "MARY MAJOR");
                   loop.runEnds(100ms);
                   loop.hookEnds(100ms);
                 },
                 kStopped,
                 {"JOHN DOE", "JANE ROE", "MARY MAJOR"},
                 {"hook: curl: (7) Failed to connect\n",
                  "hook for JOHN DOE failed, exit status 1, 0.10 s\n",
                  "hook for JANE ROE ended by signal 11, 0.10 s\n",
                  "hook for MARY MAJOR done, 0.10 s\n"},
                 {},
                 {1s, 2200ms, 3400ms},
                 [](const Loop& loop) {
                   // All three hooks end by themselves, so the watcher has no reason to signal a
                   // group.
                   EXPECT_TRUE(loop.services.groupEnds.empty());
                   // Each call its own id.
                   ASSERT_EQ(loop.services.hooks.size(), 3u);
                   EXPECT_NE(loop.services.hooks[0].environment,
                             loop.services.hooks[1].environment);
                 }},
        LoopCase{"a hook that cannot be started is said, and the next call runs with its hook",
                 [](Loop& loop) {
                   loop.options.then = "post";
                   // Unlike a refused start of the program, a refused hook is not tried again.
                   // JOHN DOE's hook is given up, and the node is free for the call at 2.1 s.
                   loop.refuse("hook", 1, kNoProcesses);
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(100ms);
                   loop.call(1s, "JANE ROE");
                   loop.runEnds(100ms);
                   loop.hookEnds(100ms);
                 },
                 kStopped,
                 {"JOHN DOE", "JANE ROE"},
                 {"cannot start the hook for JOHN DOE (posix_spawn: Resource temporarily "
                  "unavailable)\n",
                  "hook for JANE ROE done"},
                 {"hook for JOHN DOE done"},
                 {1s, 2100ms}},
        LoopCase{"SIGTERM while a hook runs: the watcher waits for it, bounded by its time-out",
                 [](Loop& loop) {
                   loop.options.then = "post";
                   loop.options.thenTimeout = 5s;
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(100ms);
                   // The stop comes at 1.2 s while the hook runs, and the call at 1.3 s must not
                   // be run. The hook's time-out still applies, so the watcher is held up until
                   // 6.1 s at the latest.
                   loop.signal(100ms, SignalNotice::stop);
                   loop.call(100ms, "JANE ROE");
                   // Time goes on: the fake's clock moves only towards a happening.
                   loop.services.script.push_back(happening(1h));
                 },
                 kStopped,
                 {"JOHN DOE"},
                 {"hook for JOHN DOE ended by signal 15, 5.00 s, ended at its time-out\n"},
                 {},
                 {1s},
                 [](const Loop& loop) {
                   EXPECT_EQ(loop.services.elapsed(), 6100ms) << "stopped once the hook ended";
                   // What is left of its group is not left behind the watcher.
                   ASSERT_EQ(loop.services.groupEnds.size(), 2u);
                   // Both ends of the group come at 6.1 s: a stopping watcher does not wait out
                   // the grace, since nobody would be there afterwards to send SIGKILL.
                   EXPECT_TRUE(loop.services.groupEnds[1].hard);
                   EXPECT_EQ(loop.services.groupEnds[1].at - loop.services.start, 6100ms);
                 }},
        LoopCase{"SIGHUP while a hook runs: the hook is still bounded and collected",
                 [](Loop& loop) {
                   loop.options.then = "post";
                   loop.options.thenTimeout = 5s;
                   loop.call(1s, "JOHN DOE");
                   loop.runEnds(100ms);
                   // The reread at 1.2 s builds the nodes anew while the hook runs. Hook and
                   // deadline have to be carried over: it is still ended at 6.1 s, 5 s after its
                   // start, and the node is free for the call at 11.2 s.
                   loop.signal(100ms, SignalNotice::reread);
                   loop.call(10s, "JANE ROE");
                   loop.runEnds(100ms);
                   loop.hookEnds(100ms);
                 },
                 kStopped,
                 {"JOHN DOE", "JANE ROE"},
                 {"hook for JOHN DOE ended by signal 15, 5.00 s, ended at its time-out\n",
                  "hook for JANE ROE done"},
                 {},
                 {1s, 11200ms}}));

// A plain TEST, as no script is needed: the watcher fails before its loop. The parameterized
// suites carry their prefixes, `Cases/` and `Hooks/`, so the shared name does not clash.
TEST(WatchLoopTest, SaysWhenTheSignalsCannotBeTaken) {
  Loop loop;
  loop.services.signalsFail = ServiceFailure{"signalfd", "Too many open files", true};
  EXPECT_EQ(loop.run(), kFailed);
  // Compares the whole text, so this line has to be the only one said.
  EXPECT_EQ(loop.said.str(), "cannot take the signals: signalfd: Too many open files\n");
}

}  // namespace
}  // namespace morvidan::watch
