/*
 * Plays a script of timed happenings to the watcher, on a clock that moves only inside wait() and
 * sleep(). Both go through advance(), which takes the next due happening and has happen() turn it
 * into queued signals, changes and ended runs. The take and collect calls then empty those queues;
 * one that is refused leaves its queue intact for the next try. Runs and hooks under way are just
 * ids in two lists, oldest first.
 */
#include "testsupport/fake_watch_services.h"

#include <algorithm>
#include <utility>

namespace morvidan::watch {

namespace {

class FakeClaim : public HeldClaim {};

}  // namespace

// `start` is declared before `clock_`, so it already has its value when `clock_` copies it.
FakeWatchServices::FakeWatchServices()
    : start(Clock::time_point{} + std::chrono::hours(1000)), clock_(start) {}

// A wait without a time-out is an empty optional, which never equals 0 ms, so it is not counted.
int FakeWatchServices::zeroWaits() const {
  return static_cast<int>(std::count(waits.begin(), waits.end(), std::chrono::milliseconds(0)));
}

// Each call uses up one place of its queue, also an empty one. With {nothing, failure} planned for
// "start", the first start works, the second fails and later ones work again.
std::optional<ServiceFailure> FakeWatchServices::refused(const std::string& call) {
  auto planned = refusals.find(call);
  if (planned == refusals.end() || planned->second.empty()) return std::nullopt;
  std::optional<ServiceFailure> failure = planned->second.front();
  planned->second.pop_front();
  return failure;
}

std::vector<SignalNotice> FakeWatchServices::takeSignals(std::optional<ServiceFailure>& failure) {
  failure = refused("signals");
  if (failure) return {};
  return std::exchange(signals_, {});
}

std::optional<ServiceFailure> FakeWatchServices::watchDirectory(const std::string& hostPath) {
  watched.push_back(hostPath);
  // A standing `noticesFail` answers first and leaves the planned "watch" refusals unused.
  if (noticesFail) return noticesFail;
  return refused("watch");
}

std::vector<DirectoryChange> FakeWatchServices::takeChanges(
    std::optional<ServiceFailure>& failure) {
  failure = refused("changes");
  if (failure) return {};
  return std::exchange(changes_, {});
}

void FakeWatchServices::happen(Happening& happening) {
  // The action comes first, so the files have changed before the watcher can learn of it from a
  // signal or change.
  if (happening.action) happening.action();
  signals_.insert(signals_.end(), happening.signals.begin(), happening.signals.end());
  changes_.insert(changes_.end(), happening.changes.begin(), happening.changes.end());
  // An end planned while no run is under way is dropped.
  if (happening.runEnd && !running_.empty()) {
    RunEnd end = *happening.runEnd;
    end.id = running_.front();
    running_.erase(running_.begin());
    if (leaves) leaves(end);
    // A run collected elsewhere has left `running_` but never reaches `ended_`, so collectRuns()
    // can report no children without ever having reported this end.
    if (!happening.endCollectedElsewhere) ended_.push_back(end);
    if (!happening.endUnannounced) signals_.push_back(SignalNotice::childEnded);
  }
  if (happening.hookEnd && !hooksRunning_.empty()) {
    RunEnd end = *happening.hookEnd;
    end.id = hooksRunning_.front();
    hooksRunning_.erase(hooksRunning_.begin());
    ended_.push_back(end);
    signals_.push_back(SignalNotice::childEnded);
  }
}

bool FakeWatchServices::advance(Clock::duration length) {
  if (script.empty() || script.front().after > length) {
    // The next happening's delay counts from the clock, so the time passed is taken off it: 500 ms
    // ahead, after an advance of 200 ms, becomes 300 ms ahead.
    if (!script.empty()) script.front().after -= length;
    clock_ += length;
    return false;
  }
  // The happening leaves the script before it is played, so its action may change the script.
  Happening next = std::move(script.front());
  script.pop_front();
  clock_ += next.after;
  happen(next);
  return true;
}

WaitOutcome FakeWatchServices::wait(std::optional<std::chrono::milliseconds> timeout) {
  waits.push_back(timeout);
  // The 2001st wait is the first over the limit.
  if (static_cast<int>(waits.size()) > kWaitsTaken) {
    // A spin: the test fails on `spun`; the watcher is made to end.
    spun = true;
    script.clear();
    for (int id : running_) ended_.push_back({id, true, 0, {}, std::nullopt});
    for (int id : hooksRunning_) ended_.push_back({id, true, 0, {}, std::nullopt});
    running_.clear();
    hooksRunning_.clear();
    signals_.push_back(SignalNotice::stop);
  }
  // What is already queued is answered at once: the clock stands still and no planned "wait"
  // refusal is used up.
  if (signals_.empty() && changes_.empty()) {
    if (std::optional<ServiceFailure> failure = refused("wait")) return {false, false, failure};
    if (script.empty()) {
      // The script is over: the watcher is asked to stop, as a service manager does.
      signals_.push_back(SignalNotice::stop);
    } else if (!advance(timeout ? Clock::duration(*timeout) : Clock::duration::max())) {
      return {};
    }
  }
  // Both flags stay false when the happening had only an action or an unannounced end.
  return {!signals_.empty(), !changes_.empty(), std::nullopt};
}

std::vector<SignalNotice> FakeWatchServices::sleep(std::chrono::milliseconds length) {
  sleeps.push_back(length);
  Clock::duration left = length;
  // Only a signal cuts the sleep short; changes pile up for takeChanges(). Sleeping 100 ms with a
  // change after 30 ms and a signal 50 ms later leaves 70, then 20, and returns with the clock 80
  // ms on.
  while (signals_.empty() && !script.empty() && script.front().after <= left) {
    left -= script.front().after;
    advance(script.front().after);
  }
  if (signals_.empty()) advance(left);
  return std::exchange(signals_, {});
}

int FakeWatchServices::startRun(const std::string& program,
                                const std::vector<std::string>& arguments, const HeldClaim&,
                                std::optional<ServiceFailure>& failure) {
  // A refused start is not recorded in `starts` and uses up no id.
  failure = refused("start");
  if (failure) return 0;
  starts.push_back({program, arguments, clock_});
  running_.push_back(nextId_);
  return nextId_++;
}

Collected FakeWatchServices::collectRuns() {
  Collected collected;
  collected.failure = refused("collect");
  if (collected.failure) return collected;
  collected.ended = std::exchange(ended_, {});
  // As waitpid does: no child left once the last ended ones are taken.
  collected.noChildren = running_.empty() && hooksRunning_.empty();
  return collected;
}

int FakeWatchServices::startHook(const std::string& command,
                                 const std::vector<std::string>& environment,
                                 std::optional<ServiceFailure>& failure) {
  failure = refused("hook");
  if (failure) return 0;
  hooks.push_back({command, environment, clock_, nextId_});
  // Hooks and runs draw ids from the same counter, so an id never stands for both.
  hooksRunning_.push_back(nextId_);
  return nextId_++;
}

void FakeWatchServices::endHook(int id, bool hard) {
  groupEnds.push_back({id, hard, clock_});
  auto running = std::find(hooksRunning_.begin(), hooksRunning_.end(), id);
  // The request is on record even when the hook is already gone or sits out a soft end.
  if (running == hooksRunning_.end() || (!hard && !hooksTakeTerm)) return;
  hooksRunning_.erase(running);
  ended_.push_back({id, false, hard ? 9 : 15, {}, std::nullopt});
  signals_.push_back(SignalNotice::childEnded);
}

std::string FakeWatchServices::newCallId() {
  std::string number = std::to_string(nextCallId_++);
  // Pads the number to 12 digits, so the first id ends in 000000000001. An int has at most 10
  // digits, so the padding length cannot go below zero.
  return "00000000-0000-4000-8000-" + std::string(12 - number.size(), '0') + number;
}

ClaimAnswer FakeWatchServices::claim(const std::string&) {
  claimTries.push_back(clock_);
  // With no answer planned, the claim is granted.
  ClaimKind kind = ClaimKind::claimed;
  if (!claims.empty()) {
    kind = claims.front();
    claims.pop_front();
  }
  switch (kind) {
    case ClaimKind::claimed:
      return {std::make_unique<FakeClaim>(), false, std::nullopt};
    case ClaimKind::heldByAnother:
      return {nullptr, true, std::nullopt};
    case ClaimKind::refused:
      break;
  }
  return {nullptr, false, ServiceFailure{"flock", "No locks available", false}};
}

// C:\BBS\NODE1.LOG, or NODE1.LOG in C:\BBS, lies at /c/BBS/NODE1.LOG.
std::optional<std::string> FakeWatchServices::hostPathOf(const std::string& name) {
  if (refused("hostPath")) return std::nullopt;
  // A name without a drive is taken from C:\BBS, whatever directory was entered.
  const std::string full = name.find(':') == std::string::npos ? "C:\\BBS\\" + name : name;
  std::string path = "/c";
  for (char c : full.substr(full.find(':') + 1)) path += c == '\\' ? '/' : c;
  return path;
}

std::optional<ServiceFailure> FakeWatchServices::enterDirectory(const std::string& hostPath) {
  entered.push_back(hostPath);
  return std::nullopt;
}

}  // namespace morvidan::watch
