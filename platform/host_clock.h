#pragma once

#include <ctime>

#include "platform/host.h"

namespace morvidan {

/// The time of day in the broken-down local time `local`, with the hundredths taken (cut, not
/// rounded) from `nanoseconds`, the sub-second part of the same reading.
ClockTime clockTimeOf(const std::tm& local, long nanoseconds);

/// The date in the broken-down local time `local`.
ClockDate clockDateOf(const std::tm& local);

/// The host's local time of day now.
ClockTime localTimeOfDay();

/// The host's local date now.
ClockDate localToday();

}  // namespace morvidan
