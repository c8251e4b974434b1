/*
 * Drives one backoff through four failures, a reset and a fifth failure, on made-up time points.
 */
#include "watch/backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvidan::watch {
namespace {

using namespace std::chrono_literals;

TEST(BackoffTest, DoublesItsPauseUpToTheLongestAndStartsAgainAfterASuccess) {
  Backoff backoff(250ms, 1s);
  const Clock::time_point start{};
  EXPECT_FALSE(backoff.pausing(start)) << "no failure yet";
  std::vector<Clock::duration> pauses;
  Clock::time_point now = start;
  for (int i = 0; i < 4; ++i) {
    backoff.failed(now);
    pauses.push_back(backoff.pause());
    EXPECT_EQ(backoff.dueAt(), now + backoff.pause());
    EXPECT_TRUE(backoff.pausing(backoff.dueAt() - 1ms));
    EXPECT_FALSE(backoff.pausing(backoff.dueAt()));
    now = backoff.dueAt();
  }
  // Doubling 1s would give 2s, so the fourth pause stays at the longest.
  EXPECT_EQ(pauses, (std::vector<Clock::duration>{250ms, 500ms, 1s, 1s}));
  EXPECT_EQ(backoff.failures(), 4);
  backoff.reset();
  // The last due time is still ahead of `start`, so only the cleared count makes this false.
  EXPECT_FALSE(backoff.pausing(start));
  backoff.failed(now);
  EXPECT_EQ(backoff.pause(), 250ms);
}

}  // namespace
}  // namespace morvidan::watch
