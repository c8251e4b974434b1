#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace morvidan::watch {

/// The watcher's clock: steady, so a change of the system time moves no quiet period.
using Clock = std::chrono::steady_clock;

/// What one look at a node's caller log found in the part the node's next run would read.
struct LogLook {
  bool present = false;      ///< the log could be opened
  std::uint64_t length = 0;  ///< its length in bytes
  float savedPosition = 0;   ///< the position the last run saved (1 when it cannot be read)
  bool endLine = false;      ///< a line holds " Time Logged: " or " ILLEGAL LOGIN ATTEMPT"
  bool callerLine = false;   ///< a line is one a run takes as a caller's line

  bool operator==(const LogLook&) const = default;
};

/// What the node should do now.
enum class Verdict {
  idle,     ///< nothing to run: no call, or nothing new
  waiting,  ///< a call is under way (or a run is): look again at `wakeAt`, or at the next change
  run,      ///< a call has ended: run the node now
};

/// What decide() tells, and when to look again.
struct Decision {
  Verdict verdict = Verdict::idle;
  std::optional<Clock::time_point> wakeAt;  ///< when the quiet period ends a waiting call

  bool operator==(const Decision&) const = default;
};

/// One node's watch: the looks at its caller log and its runs, and the rule that says when a
/// call has ended. A call has ended when the part behind the saved position holds an end line,
/// or holds a caller line and the log has not grown for the quiet period (a zero period turns
/// that rule off). At most one run at a time; a log that grew during a run is judged afresh at
/// the first look after it. A run that left the log and the saved position as they were is not
/// repeated until one of them changes, so a node whose runs fail is not run over and over.
class NodeWatch {
 public:
  /// A watch with the quiet period `quiet`, which has not looked yet.
  explicit NodeWatch(Clock::duration quiet) : quiet_(quiet) {}

  /// Takes in a look made at `now`. A change of the log's length counts as growth.
  void looked(const LogLook& look, Clock::time_point now);
  /// A run of the node has started.
  void runStarted();
  /// The run has ended; the next look decides whether another is due.
  void runEnded();

  /// What to do at `now`.
  Decision decide(Clock::time_point now) const;

  /// True from runStarted() to runEnded().
  bool running() const { return running_; }
  /// The last look taken in; nothing before the first.
  const std::optional<LogLook>& lastLook() const { return last_; }

 private:
  Clock::duration quiet_;
  std::optional<LogLook> last_;
  Clock::time_point lastGrowth_{};
  bool running_ = false;
  bool judgingRun_ = false;
  std::optional<LogLook> atRunStart_;
  bool stuck_ = false;
};

}  // namespace morvidan::watch
