#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux_host.h"
#include "testsupport/host_test_support.h"

namespace morvidan {
namespace {

using namespace std::chrono_literals;
using hosttest::ChildProcess;
using hosttest::Clock;
using hosttest::secondsSince;
using hosttest::TempDir;

// Another node: a child process that takes the lock, says so, and holds it until told to go
// on (or for `hold`), then ends without letting go: its end must free the lock.
std::unique_ptr<ChildProcess> otherNodeHolding(const std::string& lockName,
                                               std::chrono::milliseconds hold = 0ms) {
  auto child = std::make_unique<ChildProcess>([lockName, hold](ChildProcess& self) {
    LinuxHost host;
    self.report(host.tryLock(lockName) ? "locked" : "refused");
    self.ready();
    if (hold > 0ms) {
      std::this_thread::sleep_for(hold);
    } else {
      self.awaitGo();
    }
  });
  EXPECT_TRUE(child->awaitReady());
  return child;
}

// What another node's try gets, and how long it took.
std::pair<std::string, double> otherNodeTries(const std::string& lockName) {
  auto start = Clock::now();
  ChildProcess child([lockName](ChildProcess& self) {
    LinuxHost host;
    self.report(host.tryLock(lockName) ? "locked" : "refused");
  });
  return {child.finish().report, secondsSince(start)};
}

class HostLockTest : public ::testing::Test {
 protected:
  TempDir dir;
  LinuxHost host;
  const std::string lockName = dir.dos("morvidan.lck");
};

TEST_F(HostLockTest, WaitsBoundedlyForALockHeldElsewhereAndGetsItWhenItsHolderEnds) {
  auto holder = otherNodeHolding(lockName);
  auto start = Clock::now();
  EXPECT_FALSE(host.tryLock(lockName));
  EXPECT_GE(secondsSince(start), 1.9);
  EXPECT_LT(secondsSince(start), 4.0);
  EXPECT_EQ(holder->finish().report, "locked");
  start = Clock::now();
  EXPECT_TRUE(host.tryLock(lockName));
  EXPECT_TRUE(host.tryLock(lockName)) << "taking it again while holding it";
  EXPECT_LT(secondsSince(start), 0.5);
}

TEST_F(HostLockTest, QueuesBehindANodeThatIsAboutToFinish) {
  auto holder = otherNodeHolding(lockName, 400ms);
  auto start = Clock::now();
  EXPECT_TRUE(host.tryLock(lockName));
  EXPECT_GE(secondsSince(start), 0.1);
  EXPECT_LT(secondsSince(start), 1.9);
  EXPECT_EQ(holder->finish().report, "locked");
}

TEST_F(HostLockTest, KeepsOtherProcessesOutUntilUnlock) {
  ASSERT_TRUE(host.tryLock(lockName));
  auto [whileHeld, waited] = otherNodeTries(dir.dos("MORVIDAN.LCK"));
  EXPECT_EQ(whileHeld, "refused");
  EXPECT_GE(waited, 1.9);
  host.unlock();
  auto [afterUnlock, took] = otherNodeTries(lockName);
  EXPECT_EQ(afterUnlock, "locked");
  EXPECT_LT(took, 1.0);
}

TEST_F(HostLockTest, CreatesTheLockFileInTheCaseWrittenAndNeverRemovesIt) {
  ASSERT_TRUE(host.tryLock(dir.dos("Morvidan.Lck")));
  host.unlock();
  ASSERT_TRUE(host.tryLock(dir.dos("MORVIDAN.LCK")));
  host.unlock();
  EXPECT_EQ(hosttest::entriesOf(dir.path()), std::vector<std::string>{"Morvidan.Lck"});
}

}  // namespace
}  // namespace morvidan
