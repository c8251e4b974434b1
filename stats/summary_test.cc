/*
 * Checks the day arithmetic, the period's bounds, the counters and the ranking of callers on calls
 * built by hand. The dated test gives 2027-01-02 as today, so its results do not hang on the
 * clock; the others that count calls use an undated period. callOn fills in the date, name, hour
 * and node, and the last test adds the minutes and flags itself.
 */
#include "stats/summary.h"

#include <gtest/gtest.h>

#include <numeric>

namespace morvidan::stats {
namespace {

Call callOn(std::optional<std::string> date, std::string name = "JOHN DOE", int hour = 14,
            std::string node = "1") {
  Call call;
  call.date = std::move(date);
  call.name = std::move(name);
  call.hour = hour;
  call.node = std::move(node);
  return call;
}

TEST(SummaryTest, DatesToAndFromDayNumbers) {
  EXPECT_EQ(dayNumber("1970-01-01"), 0);
  EXPECT_EQ(dayNumber("2027-01-02"), 20820);
  EXPECT_EQ(dateOf(20820), "2027-01-02");
  // 2028 is a leap year, so 02-29 is accepted and the next day starts March.
  EXPECT_EQ(dateOf(*dayNumber("2028-02-29") + 1), "2028-03-01");
  // The first two have the right shape but name no real day; the others fail on their length or
  // separators.
  for (const char* wrong : {"2027-02-29", "2027-13-01", "2027-1-02", "2027/01/02", "", "x"})
    EXPECT_FALSE(dayNumber(wrong)) << wrong;
}

TEST(SummaryTest, ThePeriodsDaysCountAndNoOthers) {
  Summary summary(Period{true, "2027-01-02", 3});
  EXPECT_EQ(summary.firstDay(), "2026-12-31");
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"2027-01-03", false},  // after the last day
      {"2027-01-02", true},  {"2026-12-31", true},
      {"2026-12-30", false},  // the day before the first
      {std::nullopt, false},
  };
  std::uint64_t counted = 0;
  for (const auto& [date, inside] : cases) {
    summary.add(callOn(date));
    if (inside) ++counted;
    // Compared after each call, so a failure names the date that was wrongly counted or dropped.
    EXPECT_EQ(summary.calls(), counted) << date.value_or("no date");
  }
  // The graph of days keeps four weeks whatever the period.
  const std::vector<std::uint64_t>& days = summary.perDay();
  // An assertion that ends the test, because the lines below index the vector up to 27.
  ASSERT_EQ(days.size(), static_cast<std::size_t>(kGraphDays));
  EXPECT_EQ(summary.dayOf(27), "2027-01-02");
  EXPECT_EQ(summary.dayOf(0), "2026-12-06");
  EXPECT_EQ(days[27], 1u);
  EXPECT_EQ(days[25], 1u);
  EXPECT_EQ(days[24], 1u);  // 12-30: outside the period, inside the graph
  // One day before dayOf(0). `days` refers to the summary's own vector, so the sum would show this
  // call if it had been counted.
  summary.add(callOn("2026-12-05"));
  EXPECT_EQ(std::accumulate(days.begin(), days.end(), std::uint64_t{0}), 3u);
}

TEST(SummaryTest, WithoutDatesEveryCallCounts) {
  Summary summary(Period{false, "", 30});
  summary.add(callOn(std::nullopt));
  summary.add(callOn("1999-01-01"));
  EXPECT_EQ(summary.calls(), 2u);
  EXPECT_TRUE(summary.perDay().empty());
}

TEST(SummaryTest, TopCallersMostFirstNamesAsTheProgramComparesThem) {
  Summary summary(Period{false, "", 30});
  const std::pair<std::string, int> calls[] = {
      {"Bob", 3}, {"BOB", 2}, {"ALICE", 5}, {"CAROL", 5}, {"", 9}, {"DAVE", 1},
  };
  for (const auto& [name, count] : calls) {
    for (int i = 0; i < count; ++i) summary.add(callOn(std::nullopt, name));
  }
  // Bob's 3 and BOB's 2 calls share one key and keep the first spelling. The three callers with 5
  // calls stand by name, and the nine nameless calls are absent.
  std::vector<TopCaller> expected = {{"ALICE", 5}, {"Bob", 5}, {"CAROL", 5}, {"DAVE", 1}};
  EXPECT_EQ(summary.topCallers(), expected);
  for (int i = 0; i < 20; ++i) summary.add(callOn(std::nullopt, "X" + std::to_string(i)));
  EXPECT_EQ(summary.topCallers().size(), kTopCallers);
  // DAVE and the twenty new callers have one call each, and D sorts before X.
  EXPECT_EQ(summary.topCallers()[3].name, "DAVE");
}

TEST(SummaryTest, HoursNodesCommentsAndTheAverageLength) {
  Summary summary(Period{false, "", 30});
  // Without a timed call there is no average, and no division by zero.
  EXPECT_FALSE(summary.averageMinutes());
  const std::tuple<int, std::string, std::optional<int>, bool, bool> calls[] = {
      {0, "10", 10, true, false},
      {23, "2", 11, false, true},
      {23, "2", std::nullopt, false, true},
      {-1, "BBS", 12, false, false},
  };
  for (const auto& [hour, node, minutes, newUser, upload] : calls) {
    Call call = callOn(std::nullopt, "X", hour, node);
    call.minutes = minutes;
    call.newUser = newUser;
    call.upload = upload;
    summary.add(call);
  }
  EXPECT_EQ(summary.byHour()[0], 1u);
  EXPECT_EQ(summary.byHour()[23], 2u);
  EXPECT_EQ(summary.newUsers(), 1u);
  EXPECT_EQ(summary.uploads(), 2u);
  EXPECT_EQ(summary.averageMinutes(), 11u);  // (10 + 11 + 12) / 3; the untimed call left out
  // By bytes alone "10" would come before "2"; the label that is no number goes last.
  std::vector<std::pair<std::string, std::uint64_t>> nodes = {{"2", 2}, {"10", 1}, {"BBS", 1}};
  EXPECT_EQ(summary.perNode(), nodes);
}

}  // namespace
}  // namespace morvidan::stats
