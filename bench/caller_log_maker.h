#pragma once

// Caller logs as a board writes them, for the benchmarks: the same bytes for the same seed on
// every machine.

#include <cstdint>
#include <random>
#include <string>

namespace morvidan::bench {

/// Makes one node's caller log, call after call. Each call's lines end in CR LF: first what the
/// board logged while the node waited (the node ready for calls, now and then an event or a
/// failed log-on, each after a separator line), then the call itself: a separator, the caller's
/// entry (a new user now and then), what the caller did (messages read and posted, downloads,
/// uploads, doors, notes to the sysop on lines that start with six blanks) and the log-off line.
class CallerLogMaker {
 public:
  /// A log of node `node`, whose clock starts at 00:00; `seed` fixes every choice.
  CallerLogMaker(std::uint32_t seed, int node);

  /// The lines of the next call, with what the board logged before it.
  std::string nextCall();

  /// A separator and the entry of a call, as the first lines of a fresh log: a run from position
  /// 1 passes over the separator and finds the caller.
  std::string firstCall();

 private:
  std::uint32_t below(std::uint32_t limit);
  bool chance(std::uint32_t percent);
  template <typename Choices>
  const char* oneOf(const Choices& choices) {
    return choices[below(static_cast<std::uint32_t>(choices.size()))];
  }
  std::string clock() const;
  void advance(int minutes);
  std::string waitingLines();
  std::string callLines();
  std::string callerName();
  std::string fileName();

  std::mt19937 random_;
  int node_;
  int minuteOfDay_ = 0;
};

/// Writes calls of CallerLogMaker(seed, node), the first from firstCall(), to `path` until it
/// holds at least `bytes` bytes; returns the length written. Throws std::runtime_error when the
/// file cannot be written.
std::uint64_t writeCallerLog(const std::string& path, std::uint64_t bytes, std::uint32_t seed,
                             int node);

}  // namespace morvidan::bench
