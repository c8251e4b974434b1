#include "platform/host_timer.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "platform/break_signal.h"
#include "platform/terminal.h"

namespace morvidan {
namespace {

using std::chrono::nanoseconds;

constexpr std::int64_t nanosecondsPerTenSeconds = 10'000'000'000;
constexpr int ticksPerTenSeconds = 182;

nanoseconds monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + nanoseconds(now.tv_nsec);
}

timespec toTimespec(nanoseconds length) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(length);
  return {static_cast<time_t>(seconds.count()), static_cast<long>((length - seconds).count())};
}

// Waits until `deadline`, for a key on `keyboard` (-1: none) or a break. SIGINT is blocked
// outside the wait itself, so a break between the check and the wait still ends it.
void waitUntil(nanoseconds deadline, int keyboard, const sigset_t& waitMask) {
  while (!breakRequested()) {
    nanoseconds remaining = deadline - monotonicNow();
    if (remaining <= nanoseconds::zero()) return;
    timespec timeout = toTimespec(remaining);
    pollfd key{keyboard, POLLIN, 0};
    int ready = ppoll(&key, keyboard >= 0 ? 1 : 0, &timeout, &waitMask);
    if (ready > 0 && (key.revents & POLLIN) != 0) return;  // the key stays for its reader
    if (ready > 0 || (ready < 0 && errno != EINTR)) {
      // A terminal that hung up or fails is left out; without one a failing wait ends.
      if (keyboard < 0) return;
      keyboard = -1;
    }
  }
}

}  // namespace

nanoseconds ticksToDuration(int ticks) {
  if (ticks <= 0) return nanoseconds::zero();
  // Each 182 ticks last exactly ten seconds; only the rest needs rounding.
  std::int64_t whole = ticks / ticksPerTenSeconds;
  std::int64_t rest = ticks % ticksPerTenSeconds;
  return nanoseconds(whole * nanosecondsPerTenSeconds +
                     (rest * nanosecondsPerTenSeconds + ticksPerTenSeconds / 2) /
                         ticksPerTenSeconds);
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
