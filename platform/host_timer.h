#pragma once

#include <time.h>

#include <chrono>

namespace morvidan {

/// How long `ticks` ticks of the system timer last, 18.2 to the second, to the nearest
/// nanosecond; no time for 0 or fewer ticks.
std::chrono::nanoseconds ticksToDuration(int ticks);

/// Waits `length` on the monotonic clock without using the processor. Ends early when a key is
/// pressed on the controlling terminal during the wait (it stays pending; input that was
/// pending when the wait began is no key press) or on Ctrl+C; without a terminal it simply
/// waits. Never fails.
void pauseFor(std::chrono::nanoseconds length) noexcept;

/// `length`, which is not negative, as the system's seconds and nanoseconds.
timespec toTimespec(std::chrono::nanoseconds length);

}  // namespace morvidan
