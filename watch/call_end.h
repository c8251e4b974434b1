#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace morvidan::watch {

/// The watcher's clock: steady, so a change of the system time moves no quiet period.
using Clock = std::chrono::steady_clock;

/// What one look at a node's caller log found in the part the node's next run would read: the
/// first call there and where it ends.
struct LogLook {
  bool present = false;        ///< the log could be opened
  std::uint64_t length = 0;    ///< its length in bytes
  float savedPosition = 0;     ///< the position the last run saved (1 when it cannot be read)
  std::uint64_t readFrom = 0;  ///< the offset of the first byte the next run reads
  /// The first call has begun: a line is there that a run examining it takes for a caller's
  /// entry (no board event, ready line, separator, empty line or line of six blanks).
  bool callerLine = false;
  bool endLine = false;  ///< the first call's " Time Logged: " or " ILLEGAL LOGIN ATTEMPT"
                         ///< line is whole
  /// Where the first call ends, 0 while that is not known: behind its end line (and behind the
  /// board's lines after it that the next run passes over, or the marks 0x1A right behind it),
  /// or behind the board's ready line after its caller's line when it has no end line.
  std::uint64_t callEnd = 0;
  /// The board has gone on past the first call: a whole ready line follows its caller's line,
  /// or a ready line, another caller's line or another end line follows its end line.
  bool over = false;
  /// No call end was found, and the log's last line is whole (its CR LF is there) and no
  /// separator: a run may read up to the log's end after a call without an end line.
  bool lastLineSafe = false;

  bool operator==(const LogLook&) const = default;
};

/// Whether `line` (without its line end) is one of the board's separators: a row of at least
/// three of one line-drawing character ("-", "=", "_", "*" or "~"), blanks after it allowed.
bool isSeparator(std::string_view line);

/// Reads the lines of the part of a caller log a run would read, in order, and finds the first
/// call in them and where it ends (the fields of LogLook from callerLine on). Lines are what
/// the run takes as lines: up to a CR, with one LF behind it; a line is whole once its CR is
/// followed by its LF or by any other byte. Byte 0x1A is a byte like any other here: where the
/// call ends does not depend on what the run can read of it.
class CallScan {
 public:
  /// A scan of the lines from offset `from` on.
  explicit CallScan(std::uint64_t from) : lineEnd_(from) {}

  /// Takes the next line: its bytes without the CR and LF, whether it is whole, and the offset
  /// behind it (behind its line end when whole).
  void line(std::string_view text, bool whole, std::uint64_t end);
  /// True once further lines cannot change what was found.
  bool done() const { return phase_ == Phase::done; }
  /// Copies what was found into `look`.
  void fill(LogLook& look) const;

 private:
  enum class Phase { before, inCall, ended, done };
  void inCall(std::string_view text, std::uint64_t end);
  void afterEnd(std::string_view text, std::uint64_t end);

  Phase phase_ = Phase::before;
  bool entry_ = false;
  bool endLine_ = false;
  bool over_ = false;
  std::uint64_t callEnd_ = 0;
  bool lastLineSafe_ = false;
  std::uint64_t lineEnd_;
  std::optional<std::uint64_t> separatorStart_;  // where the last line began, a separator
  // After the end line: whether the next run still passes over every line up to here in pairs,
  // and whether a pair's first line is waiting for its second.
  bool passing_ = true;
  bool pairOpen_ = false;
  bool pairFirstPassable_ = false;
};

/// What the node should do now.
enum class Verdict {
  idle,     ///< nothing to run: no call, or nothing new
  waiting,  ///< a call is under way (or a run is): look again at `wakeAt`, or at the next change
  run,      ///< a call has ended: run the node now on the log up to `runTo`
};

/// What decide() tells, and when to look again.
struct Decision {
  Verdict verdict = Verdict::idle;
  std::optional<Clock::time_point> wakeAt;  ///< when a settling or quiet period ends the wait
  std::uint64_t runTo = 0;                  ///< a run's view of the log ends here

  bool operator==(const Decision&) const = default;
};

/// One node's watch: the looks at its caller log and its runs, and the rule that says when a
/// call has ended. The first call behind the saved position has ended when the board has gone
/// on past it (LogLook::over), or when its end line is whole and the log has then not grown for
/// the settling period; a call with a caller's line and no end line ends when the log's last
/// line is whole and the log has not grown for the quiet period (a zero period turns that rule
/// off). A run reads the log up to where the call ends, never more. At most one run at a time;
/// a log that grew during a run is judged afresh at the first look after it. A run that left
/// the log and the saved position as they were is not repeated until one of them changes, so a
/// node whose runs fail is not run over and over.
class NodeWatch {
 public:
  /// A watch with the quiet period `quiet` and the settling period `settle`, which has not
  /// looked yet.
  NodeWatch(Clock::duration quiet, Clock::duration settle) : quiet_(quiet), settle_(settle) {}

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
  Decision after(Clock::duration period, Clock::time_point now, std::uint64_t runTo) const;

  Clock::duration quiet_;
  Clock::duration settle_;
  std::optional<LogLook> last_;
  Clock::time_point lastGrowth_{};
  bool running_ = false;
  bool judgingRun_ = false;
  std::optional<LogLook> atRunStart_;
  bool stuck_ = false;
};

}  // namespace morvidan::watch
