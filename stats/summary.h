#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "stats/calls.h"

namespace morvidan::stats {

/// How many days the graph of calls per day shows: the last four weeks.
inline constexpr int kGraphDays = 28;
/// How many callers the top list shows.
inline constexpr std::size_t kTopCallers = 10;

/// The days the statistics cover.
struct Period {
  bool dated = true;  ///< false: history files alone, every call counted, no day known
  std::string today;  ///< "YYYY-MM-DD": the last day counted
  int days = 30;      ///< the totals, hours, nodes and top callers cover this many days
};

/// A caller of the top list.
struct TopCaller {
  std::string name;  ///< as first seen (plainName)
  std::uint64_t calls = 0;
  bool operator==(const TopCaller&) const = default;
};

/// The counts of the calls added, in the room of the callers' names and the days shown, so
/// that a journal of any length is counted as it streams by.
class Summary {
 public:
  /// A summary of `period`. Throws std::invalid_argument for a `today` that is no date.
  explicit Summary(Period period);

  /// Counts `call` when the period holds it: a dated call on one of the period's days (or, for
  /// the graph of days, the last kGraphDays days), any call when the period is not dated.
  void add(const Call& call);

  const Period& period() const { return period_; }
  /// The first day the totals cover, "YYYY-MM-DD".
  const std::string& firstDay() const { return firstDay_; }
  std::uint64_t calls() const { return calls_; }
  std::uint64_t newUsers() const { return newUsers_; }
  std::uint64_t uploads() const { return uploads_; }
  /// The average length of the calls whose two times were read, in whole minutes (rounded);
  /// nothing when there was none.
  std::optional<std::uint64_t> averageMinutes() const;
  const std::array<std::uint64_t, 24>& byHour() const { return byHour_; }
  /// Calls on each of the last kGraphDays days, oldest first; empty when not dated.
  const std::vector<std::uint64_t>& perDay() const { return perDay_; }
  /// The date of perDay()[index], "YYYY-MM-DD".
  std::string dayOf(std::size_t index) const;
  /// Calls per node label, in the labels' order (numbers by value: 2 before 10).
  std::vector<std::pair<std::string, std::uint64_t>> perNode() const;
  /// The kTopCallers callers with the most calls, most first, equal counts by name; names
  /// compared with a-z upper-cased, as the program compares them.
  std::vector<TopCaller> topCallers() const;

 private:
  Period period_;
  std::string firstDay_;
  std::string firstGraphDay_;
  long todayNumber_ = 0;
  std::uint64_t calls_ = 0;
  std::uint64_t newUsers_ = 0;
  std::uint64_t uploads_ = 0;
  std::uint64_t timedCalls_ = 0;
  std::uint64_t minutes_ = 0;
  std::array<std::uint64_t, 24> byHour_{};
  std::vector<std::uint64_t> perDay_;
  std::map<std::string, std::uint64_t> perNode_;
  std::unordered_map<std::string, TopCaller> callers_;
};

/// The day number (days since 1970-01-01) of a "YYYY-MM-DD" date; nothing when it is no date.
std::optional<long> dayNumber(std::string_view date);

/// The "YYYY-MM-DD" date of a day number. Never fails.
std::string dateOf(long dayNumber);

}  // namespace morvidan::stats
