#include "platform/host_timer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/break_signal.h"
#include "platform/terminal.h"

namespace morvidan {
namespace {

using std::chrono::nanoseconds;

constexpr std::int64_t kNanosecondsPerTenSeconds = 10'000'000'000;
constexpr int kTicksPerTenSeconds = 182;

nanoseconds monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + nanoseconds(now.tv_nsec);
}

// While input from before is pending the terminal stays readable, so its count is looked at
// this often instead of waiting for it to become readable.
constexpr nanoseconds kPendingCheck = std::chrono::milliseconds(20);

// The bytes waiting on the terminal; -1 when the count cannot be had.
int pendingCount(int terminal) {
  int count = 0;
  return ioctl(terminal, FIONREAD, &count) == 0 ? count : -1;
}

// A key press on `terminal` (-1: none) is input beyond what was pending when the wait began:
// a key from before ends only the pause it was pressed in.
class KeyWatch {
 public:
  explicit KeyWatch(int terminal) : terminal_(terminal), seen_(counted()) {}

  int terminal() const { return terminal_; }
  // True when more input waits than was seen; what another reader took is no key press.
  bool pressed() {
    int now = counted();
    if (now > seen_) return true;
    seen_ = now;
    return false;
  }
  // Old input makes the terminal readable; then only the count can tell a new key.
  bool mustPoll() const { return terminal_ >= 0 && (seen_ > 0 || readableWithoutCount_); }
  // A terminal readable with no more input counted is looked at by its count from then on.
  void sawReadable() { readableWithoutCount_ = true; }
  void lose() { terminal_ = -1; }

 private:
  int counted() {
    int count = terminal_ >= 0 ? pendingCount(terminal_) : 0;
    if (count < 0) terminal_ = -1;
    return count < 0 ? 0 : count;
  }

  int terminal_;
  int seen_;
  bool readableWithoutCount_ = false;
};

// Waits until `deadline`, for a key press on `keyboard` (-1: none) or a break. SIGINT is
// blocked outside the wait itself, so a break between the check and the wait still ends it.
void waitUntil(nanoseconds deadline, int keyboard, const sigset_t& waitMask) {
  KeyWatch keys(keyboard);
  while (!breakRequested() && !keys.pressed()) {
    nanoseconds remaining = deadline - monotonicNow();
    if (remaining <= nanoseconds::zero()) return;
    bool watchInput = keys.terminal() >= 0 && !keys.mustPoll();
    timespec timeout = toTimespec(keys.mustPoll() ? std::min(remaining, kPendingCheck) : remaining);
    pollfd key{keys.terminal(), POLLIN, 0};
    int ready = ppoll(&key, watchInput ? 1 : 0, &timeout, &waitMask);
    if (ready > 0 && (key.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0) {
      keys.sawReadable();
      continue;
    }
    if (ready > 0 || (ready < 0 && errno != EINTR)) {
      // A terminal that hung up or fails is left out; without one a failing wait ends.
      if (keys.terminal() < 0) return;
      keys.lose();
    }
  }
}

}  // namespace

timespec toTimespec(nanoseconds length) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(length);
  return {static_cast<time_t>(seconds.count()), static_cast<long>((length - seconds).count())};
}

nanoseconds ticksToDuration(int ticks) {
  if (ticks <= 0) return nanoseconds::zero();
  // Each 182 ticks last exactly ten seconds; only the rest needs rounding.
  std::int64_t whole = ticks / kTicksPerTenSeconds;
  std::int64_t rest = ticks % kTicksPerTenSeconds;
  return nanoseconds(whole * kNanosecondsPerTenSeconds +
                     (rest * kNanosecondsPerTenSeconds + kTicksPerTenSeconds / 2) /
                         kTicksPerTenSeconds);
}

void pauseFor(nanoseconds length) noexcept {
  BreakBlocked blocked;
  clearBreak();
  const nanoseconds deadline = monotonicNow() + length;
  ControllingTerminal terminal(O_RDONLY);
  // In canonical mode a key without Enter is not readable; the key mode makes it seen.
  KeyMode keys(terminal.descriptor());
  waitUntil(deadline, keys.active() ? terminal.descriptor() : -1, blocked.formerMask());
}

}  // namespace morvidan
