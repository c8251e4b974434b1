#include "platform/host_clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

#include "platform/linux_host.h"

namespace morvidan {
namespace {

std::tm brokenDown(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  return local;
}

TEST(ClockTest, TakesTheHundredthsFromTheSubSecondPartCuttingTheRest) {
  const std::pair<long, int> cases[] = {
      {0, 0}, {9'999'999, 0}, {10'000'000, 1}, {505'000'000, 50}, {999'999'999, 99}};
  for (const auto& [nanoseconds, hundredths] : cases) {
    ClockTime time = clockTimeOf(brokenDown(2024, 2, 29, 23, 59, 59), nanoseconds);
    EXPECT_EQ(time.hundredths, hundredths) << nanoseconds;
    EXPECT_EQ(time.hour, 23);
    EXPECT_EQ(time.minute, 59);
    EXPECT_EQ(time.second, 59);
  }
  EXPECT_EQ(clockTimeOf(brokenDown(2016, 12, 31, 23, 59, 60), 0).second, 59) << "leap second";
}

TEST(ClockTest, GivesTheDateAsTheCalendarWritesIt) {
  ClockDate date = clockDateOf(brokenDown(2024, 2, 29, 0, 0, 0));
  EXPECT_EQ(date.year, 2024);
  EXPECT_EQ(date.month, 2);
  EXPECT_EQ(date.day, 29);
}

// Sets the time zone for the life of the object.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* former = getenv("TZ")) former_ = former;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (former_) {
      setenv("TZ", former_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> former_;
};

std::tm utcShifted(time_t now, long offsetSeconds) {
  time_t shifted = now + offsetSeconds;
  std::tm utc{};
  gmtime_r(&shifted, &utc);
  return utc;
}

// The seconds of the clock the host reads; time() may read a coarser clock that lags behind it
// by a tick, and so name the second before.
time_t realtimeSeconds() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

TEST(ClockTest, ReadsTheHostsLocalTime) {
  // Fourteen hours east and twelve west of Greenwich: never the same date, rarely the same hour.
  const std::pair<const char*, long> zones[] = {{"XST-14", 14 * 3600}, {"YST+12", -12 * 3600}};
  for (const auto& [zone, offset] : zones) {
    SCOPED_TRACE(zone);
    TimeZone local(zone);
    LinuxHost host;
    time_t before = realtimeSeconds();
    ClockTime clock = host.timeOfDay();
    ClockDate date = host.today();
    time_t after = realtimeSeconds();
    if (before != after) continue;  // a second passed between the readings
    std::tm expected = utcShifted(before, offset);
    EXPECT_EQ(clock.hour, expected.tm_hour);
    EXPECT_EQ(clock.minute, expected.tm_min);
    EXPECT_EQ(clock.second, expected.tm_sec);
    EXPECT_EQ(date.year, expected.tm_year + 1900);
    EXPECT_EQ(date.month, expected.tm_mon + 1);
    EXPECT_EQ(date.day, expected.tm_mday);
  }
}

}  // namespace
}  // namespace morvidan
