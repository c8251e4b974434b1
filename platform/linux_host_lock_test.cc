#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux_host.h"
#include "platform/system_call.h"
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

// The wait's timer must leave no signal behind: once the lock call returns, SIGALRM is handled
// as before and no more of them come.
TEST_F(HostLockTest, LeavesTheAlarmSignalAsItFoundIt) {
  static volatile sig_atomic_t alarms = 0;
  struct sigaction counting {};
  counting.sa_handler = [](int) { alarms = alarms + 1; };
  sigemptyset(&counting.sa_mask);
  struct sigaction former {};
  ASSERT_EQ(sigaction(SIGALRM, &counting, &former), 0);
  struct Case {
    const char* what;
    std::chrono::milliseconds hold;
    bool taken;
  };
  for (const Case& c :
       {Case{"a wait given up", 0ms, false}, Case{"a wait ended by the holder", 300ms, true}}) {
    SCOPED_TRACE(c.what);
    auto holder = otherNodeHolding(lockName, c.hold);
    alarms = 0;
    EXPECT_EQ(host.tryLock(lockName), c.taken);
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGALRM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, counting.sa_handler);
    alarms = 0;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(alarms, 0);
    host.unlock();
    EXPECT_EQ(holder->finish().report, "locked");
  }
  sigaction(SIGALRM, &former, nullptr);
}

// The lock commands the host makes, while every file system it asks about says it is FUSE.
class OnFuse {
 public:
  OnFuse() : saved_(systemCalls()) {
    commands().clear();
    systemCalls().fstatfs = [](int, struct statfs* info) {
      *info = {};
      info->f_type = FUSE_SUPER_MAGIC;
      return 0;
    };
    systemCalls().fcntlLock = [](int descriptor, int command, struct flock* lock) {
      commands().push_back(command);
      return realSystemCalls().fcntlLock(descriptor, command, lock);
    };
  }
  ~OnFuse() { systemCalls() = saved_; }
  OnFuse(const OnFuse&) = delete;
  OnFuse& operator=(const OnFuse&) = delete;

  static std::vector<int>& commands() {
    static std::vector<int> made;
    return made;
  }
  static long made(int command) { return std::ranges::count(commands(), command); }

 private:
  SystemCalls saved_;
};

// A blocked lock request on FUSE may never return (the daemon can miss the interrupt that the
// wake timer causes), so there the lock is tried again and again, not waited for.
TEST_F(HostLockTest, OnAFuseFileSystemTriesTheLockInsteadOfBlockingOnIt) {
  struct Case {
    const char* what;
    std::chrono::milliseconds hold;
    bool taken;
    double least, most;
  };
  for (const Case& c : {Case{"a wait ended by the holder", 300ms, true, 0.1, 1.9},
                        Case{"a wait given up", 0ms, false, 1.9, 4.0}}) {
    SCOPED_TRACE(c.what);
    auto holder = otherNodeHolding(lockName, c.hold);
    bool taken = false;
    double took = 0;
    {
      OnFuse fuse;
      auto start = Clock::now();
      taken = host.tryLock(lockName);
      took = secondsSince(start);
      EXPECT_EQ(OnFuse::made(F_OFD_SETLKW) + OnFuse::made(F_SETLKW), 0);
      // Tried every 10 ms or so: often enough to queue, seldom enough for a server.
      EXPECT_GE(OnFuse::made(F_OFD_SETLK), 5);
      EXPECT_LE(OnFuse::made(F_OFD_SETLK), 400);
    }
    EXPECT_EQ(taken, c.taken);
    EXPECT_GE(took, c.least);
    EXPECT_LT(took, c.most);
    host.unlock();
    EXPECT_EQ(holder->finish().report, "locked");
  }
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
