#include "platform/host_clock.h"

#include <time.h>

namespace morvidan {
namespace {

constexpr long kNanosecondsPerHundredth = 10'000'000;

// The clock and its local broken-down form; the epoch's when the system cannot give them.
std::tm localNow(long& nanoseconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  nanoseconds = now.tv_nsec;
  std::tm local{};
  if (localtime_r(&now.tv_sec, &local) == nullptr) local = std::tm{};
  return local;
}

}  // namespace

ClockTime clockTimeOf(const std::tm& local, long nanoseconds) {
  return {.hour = local.tm_hour,
          .minute = local.tm_min,
          // A leap second reads as the last second of its minute.
          .second = local.tm_sec > 59 ? 59 : local.tm_sec,
          .hundredths = static_cast<int>(nanoseconds / kNanosecondsPerHundredth)};
}

ClockDate clockDateOf(const std::tm& local) {
  return {.year = local.tm_year + 1900, .month = local.tm_mon + 1, .day = local.tm_mday};
}

ClockTime localTimeOfDay() {
  long nanoseconds = 0;
  std::tm local = localNow(nanoseconds);
  return clockTimeOf(local, nanoseconds);
}

ClockDate localToday() {
  long nanoseconds = 0;
  return clockDateOf(localNow(nanoseconds));
}

}  // namespace morvidan
