#pragma once

// The watcher's services without a machine behind them: a clock that moves only when the
// watcher waits, and a script of what happens meanwhile.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "watch/watch_services.h"

namespace morvidan::watch {

/// Happenings the watcher's wait takes in turn, on a clock that jumps to each one; refusals
/// planned call by call; and a record of what the watcher asked. Never sleeps.
class FakeWatchServices : public WatchServices {
 public:
  /// What happens `after` the one before it (or the watcher's start).
  struct Happening {
    Clock::duration after{};
    std::function<void()> action;  ///< what happens to the files then, first
    std::vector<SignalNotice> signals;
    std::vector<DirectoryChange> changes;
    /// The oldest run under way ends so (its id filled in, and what `leaves` adds).
    std::optional<RunEnd> runEnd;
    bool endUnannounced = false;         ///< the run's end comes with no SIGCHLD notice
    bool endCollectedElsewhere = false;  ///< the system collects the run: it is gone unseen
    /// The oldest hook under way ends so (its id filled in).
    std::optional<RunEnd> hookEnd;
  };

  /// A hook the watcher started, and when.
  struct Hook {
    std::string command;
    std::vector<std::string> environment;
    Clock::time_point at;
    int id = 0;
  };

  /// A hook's process group the watcher ended, and when.
  struct GroupEnd {
    int id = 0;
    bool hard = false;
    Clock::time_point at;
  };

  /// What a claim answers.
  enum class ClaimKind { claimed, heldByAnother, refused };

  /// A run the watcher started, and when.
  struct Start {
    std::string program;
    std::vector<std::string> arguments;
    Clock::time_point at;
  };

  /// More waits than this are a spin: the fake then asks the watcher to stop, and ends its runs.
  static constexpr int kWaitsTaken = 2000;

  FakeWatchServices();

  // The script and the planned refusals, set by the test.
  std::deque<Happening> script;
  /// Planned refusals by call ("wait", "signals", "changes", "start", "collect", "watch",
  /// "hostPath", "hook"), taken in turn; nothing in a place: that call works.
  std::map<std::string, std::deque<std::optional<ServiceFailure>>> refusals;
  std::deque<ClaimKind> claims;
  std::optional<ServiceFailure> signalsFail;
  std::optional<ServiceFailure> noticesFail;
  std::set<std::string> unannounced;  ///< directories whose changes go unannounced
  /// Fills in what each run leaves (its console, its report) where its happening left them
  /// empty.
  std::function<void(RunEnd&)> leaves;

  // What the watcher did.
  Clock::time_point start;
  std::vector<Start> starts;
  std::vector<Hook> hooks;
  std::vector<GroupEnd> groupEnds;
  /// A hook's group ended softly ends with SIGTERM unless this is false (it takes no SIGTERM);
  /// ended hard, it always ends with SIGKILL.
  bool hooksTakeTerm = true;
  std::vector<std::optional<std::chrono::milliseconds>> waits;
  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<Clock::time_point> claimTries;
  std::vector<std::string> watched;  ///< each directory watch asked, in turn
  std::vector<std::string> entered;
  bool spun = false;

  /// How long into the script the clock stands now.
  Clock::duration elapsed() const { return clock_ - start; }
  /// Waits asked with a time-out of 0 (the loop turning without waiting).
  int zeroWaits() const;
  /// The runs under way now.
  std::size_t running() const { return running_.size(); }
  /// The hooks under way now.
  std::size_t hooksRunning() const { return hooksRunning_.size(); }

  Clock::time_point now() override { return clock_; }
  std::optional<ServiceFailure> signalsRefused() override { return signalsFail; }
  std::vector<SignalNotice> takeSignals(std::optional<ServiceFailure>& failure) override;
  std::optional<ServiceFailure> noticesRefused() override { return noticesFail; }
  std::optional<ServiceFailure> watchDirectory(const std::string& hostPath) override;
  void forgetDirectories() override {}
  std::vector<DirectoryChange> takeChanges(std::optional<ServiceFailure>& failure) override;
  bool changesMayGoUnannounced(const std::string& hostPath) override {
    return unannounced.count(hostPath) > 0;
  }
  WaitOutcome wait(std::optional<std::chrono::milliseconds> timeout) override;
  std::vector<SignalNotice> sleep(std::chrono::milliseconds length) override;
  int startRun(const std::string& program, const std::vector<std::string>& arguments,
               const HeldClaim& claim, std::optional<ServiceFailure>& failure) override;
  Collected collectRuns() override;
  int startHook(const std::string& command, const std::vector<std::string>& environment,
                std::optional<ServiceFailure>& failure) override;
  void endHook(int id, bool hard) override;
  std::string newCallId() override;
  std::string localTime() override { return "2027-01-02T14:31:05+01:00"; }
  ClaimAnswer claim(const std::string& hostPath) override;
  std::optional<std::string> hostPathOf(const std::string& name) override;
  std::optional<ServiceFailure> enterDirectory(const std::string& hostPath) override;

 private:
  std::optional<ServiceFailure> refused(const std::string& call);
  void happen(Happening& happening);
  // Takes in the happenings due within `length`; true when one came.
  bool advance(Clock::duration length);

  Clock::time_point clock_;
  std::vector<SignalNotice> signals_;
  std::vector<DirectoryChange> changes_;
  std::vector<int> running_;
  std::vector<int> hooksRunning_;
  int nextCallId_ = 1;
  std::vector<RunEnd> ended_;
  int nextId_ = 100;
};

}  // namespace morvidan::watch
