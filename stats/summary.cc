/*
 * Counts calls one at a time into totals, hours, days, nodes and callers, and sorts only when a
 * view asks for a list. The constructor sets the day bounds as zero-padded text, so add can
 * compare dates as strings and needs a day number just for the index into perDay_. dayNumber and
 * dateOf convert between that text and days since 1970-01-01. An undated summary skips the date
 * steps and leaves perDay_ empty.
 */
#include "stats/summary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "platform/ascii_case.h"

namespace morvidan::stats {

namespace {

// Node labels in order: those that are numbers by value, before the others by their bytes.
bool labelBefore(const std::string& a, const std::string& b) {
  auto number = [](const std::string& text) {
    // Fewer than ten digits keep std::stol in range even where long has 32 bits; longer runs of
    // digits sort as text.
    return !text.empty() && text.size() < 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  bool aNumber = number(a);
  bool bNumber = number(b);
  if (aNumber != bNumber) return aNumber;
  // Labels of equal value, such as "02" and "2", fall back to their bytes, so that their order is
  // still definite.
  if (aNumber) return std::stol(a) != std::stol(b) ? std::stol(a) < std::stol(b) : a < b;
  return a < b;
}

}  // namespace

std::optional<long> dayNumber(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  std::size_t starts[3] = {0, 5, 8};
  std::size_t lengths[3] = {4, 2, 2};
  for (int part = 0; part < 3; ++part) {
    for (std::size_t i = starts[part]; i < starts[part] + lengths[part]; ++i) {
      if (date[i] < '0' || date[i] > '9') return std::nullopt;
      parts[part] = parts[part] * 10 + (date[i] - '0');
    }
  }
  std::chrono::year_month_day day{std::chrono::year(parts[0]),
                                  std::chrono::month(static_cast<unsigned>(parts[1])),
                                  std::chrono::day(static_cast<unsigned>(parts[2]))};
  // The right shape is not enough: 2027-02-29 gets this far and is turned away here.
  if (!day.ok()) return std::nullopt;
  return std::chrono::sys_days(day).time_since_epoch().count();
}

std::string dateOf(long number) {
  std::chrono::year_month_day day{std::chrono::sys_days(std::chrono::days(number))};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return text;
}

Summary::Summary(Period period) : period_(std::move(period)) {
  if (!period_.dated) return;
  std::optional<long> today = dayNumber(period_.today);
  if (!today) throw std::invalid_argument("no date: " + period_.today);
  todayNumber_ = *today;
  // Both ends count, hence the + 1: 3 days up to 2027-01-02 start on 2026-12-31.
  firstDay_ = dateOf(todayNumber_ - period_.days + 1);
  firstGraphDay_ = dateOf(todayNumber_ - kGraphDays + 1);
  perDay_.assign(kGraphDays, 0);
}

void Summary::add(const Call& call) {
  if (period_.dated) {
    // Dates compare as text; a call without a date or after today is outside every view.
    if (!call.date || *call.date > period_.today) return;
    // Stands before the firstDay_ test because the graph keeps its 28 days even when the period is
    // shorter. With today 2027-01-02, a call of 2026-12-30 goes to index 20817 - 20793 = 24.
    if (*call.date >= firstGraphDay_) {
      std::optional<long> day = dayNumber(*call.date);
      if (day) ++perDay_[static_cast<std::size_t>(*day - (todayNumber_ - kGraphDays + 1))];
    }
    if (*call.date < firstDay_) return;
  }
  ++calls_;
  if (call.newUser) ++newUsers_;
  if (call.upload) ++uploads_;
  if (call.minutes) {
    ++timedCalls_;
    minutes_ += static_cast<std::uint64_t>(*call.minutes);
  }
  // An hour outside 0 to 23, such as -1, stays out of the hours but not out of the totals.
  if (call.hour >= 0 && call.hour < 24) ++byHour_[static_cast<std::size_t>(call.hour)];
  ++perNode_[call.node];
  // A call without a name has counted for the totals and its node by now; it only stays out of the
  // ranking.
  if (call.name.empty()) return;
  TopCaller& caller = callers_[upperCased(call.name)];
  if (caller.calls == 0) caller.name = call.name;
  ++caller.calls;
}

std::optional<std::uint64_t> Summary::averageMinutes() const {
  if (timedCalls_ == 0) return std::nullopt;
  // Adding half the divisor rounds to the nearest: 10 and 11 minutes give (21 + 1) / 2 = 11, where
  // plain division would give 10.
  return (minutes_ + timedCalls_ / 2) / timedCalls_;
}

std::string Summary::dayOf(std::size_t index) const {
  return dateOf(todayNumber_ - kGraphDays + 1 + static_cast<long>(index));
}

std::vector<std::pair<std::string, std::uint64_t>> Summary::perNode() const {
  std::vector<std::pair<std::string, std::uint64_t>> nodes(perNode_.begin(), perNode_.end());
  std::sort(nodes.begin(), nodes.end(),
            [](const auto& a, const auto& b) { return labelBefore(a.first, b.first); });
  return nodes;
}

std::vector<TopCaller> Summary::topCallers() const {
  std::vector<std::pair<std::string, TopCaller>> all(callers_.begin(), callers_.end());
  // The upper-cased key is unique, so equal counts have one fixed order, whatever order the
  // unordered map yields them in.
  auto before = [](const auto& a, const auto& b) {
    return a.second.calls != b.second.calls ? a.second.calls > b.second.calls : a.first < b.first;
  };
  std::size_t shown = std::min(kTopCallers, all.size());
  std::partial_sort(all.begin(), all.begin() + static_cast<long>(shown), all.end(), before);
  std::vector<TopCaller> top;
  for (std::size_t i = 0; i < shown; ++i) top.push_back(all[i].second);
  return top;
}

}  // namespace morvidan::stats
