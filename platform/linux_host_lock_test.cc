#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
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
// on, then for `afterGo` more, then ends without letting go: its end must free the lock.
std::unique_ptr<ChildProcess> otherNodeHolding(const std::string& lockName,
                                               std::chrono::milliseconds afterGo = 0ms) {
  auto child = std::make_unique<ChildProcess>([lockName, afterGo](ChildProcess& self) {
    LinuxHost host;
    self.report(host.tryLock(lockName) ? "locked" : "refused");
    self.ready();
    self.awaitGo();
    std::this_thread::sleep_for(afterGo);
  });
  EXPECT_TRUE(child->awaitReady());
  return child;
}

// The requests for the lock the host makes while this lives, each with whether it was granted
// (letting go is left out). `atFirstRefusal` runs once, right after the first request refused:
// a holder told then to finish is one the request waits behind, whatever the machine's load.
// With `onFuse` every file system the host asks about says it is FUSE.
class LockRequests {
 public:
  struct Request {
    int command;
    bool granted;
  };

  explicit LockRequests(std::function<void()> atFirstRefusal = {}, bool onFuse = false)
      : saved_(systemCalls()) {
    state() = State{{}, std::move(atFirstRefusal)};
    if (onFuse) {
      systemCalls().fstatfs = [](int, struct statfs* info) {
        *info = {};
        info->f_type = FUSE_SUPER_MAGIC;
        return 0;
      };
    }
    systemCalls().fcntlLock = [](int descriptor, int command, struct flock* lock) {
      const bool release = lock->l_type == F_UNLCK;
      int result = realSystemCalls().fcntlLock(descriptor, command, lock);
      if (release) return result;
      const int error = errno;
      state().made.push_back({command, result == 0});
      if (result != 0 && state().atFirstRefusal) {
        std::function<void()> act = std::move(state().atFirstRefusal);
        state().atFirstRefusal = nullptr;
        act();
      }
      errno = error;
      return result;
    };
  }
  ~LockRequests() { systemCalls() = saved_; }
  LockRequests(const LockRequests&) = delete;
  LockRequests& operator=(const LockRequests&) = delete;

  static const std::vector<Request>& made() { return state().made; }
  static long made(int command) {
    return std::ranges::count_if(made(), [&](const Request& r) { return r.command == command; });
  }
  // What the requests came to, in order: "refused" for a try refused, "interrupted" for a wait
  // that returned without the lock, "tried" and "waited" for one granted.
  static std::vector<std::string> outcomes() {
    std::vector<std::string> named;
    for (const Request& r : made()) {
      const bool waits = r.command == F_OFD_SETLKW || r.command == F_SETLKW;
      named.push_back(r.granted ? (waits ? "waited" : "tried")
                                : (waits ? "interrupted" : "refused"));
    }
    return named;
  }

 private:
  struct State {
    std::vector<Request> made;
    std::function<void()> atFirstRefusal;
  };
  static State& state() {
    static State kept;
    return kept;
  }
  SystemCalls saved_;
};

// What another node's try gets, how long it took (the child's start included), and whether
// its first request for the lock was granted.
struct OtherTry {
  std::string report;
  double seconds;
};

OtherTry otherNodeTries(const std::string& lockName) {
  auto start = Clock::now();
  ChildProcess child([lockName](ChildProcess& self) {
    LinuxHost host;
    LockRequests requests;
    bool taken = host.tryLock(lockName);
    self.report(taken ? "locked" : "refused");
    if (taken) {
      self.report(LockRequests::made().size() == 1 ? " at the first request"
                                                   : " after several requests");
    }
  });
  std::string report = child.finish().report;
  return {report, secondsSince(start)};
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
  {
    // Free now: taken at once, without a wait; and taken again while held.
    LockRequests requests;
    EXPECT_TRUE(host.tryLock(lockName));
    EXPECT_TRUE(host.tryLock(lockName)) << "taking it again while holding it";
    EXPECT_EQ(LockRequests::made(F_OFD_SETLKW) + LockRequests::made(F_SETLKW), 0);
    EXPECT_LE(LockRequests::made().size(), 2u);
  }
}

TEST_F(HostLockTest, QueuesBehindANodeThatIsAboutToFinish) {
  auto holder = otherNodeHolding(lockName, 200ms);
  std::vector<std::string> outcomes;
  bool taken = false;
  {
    // The holder is told to finish once this node's first try has been refused.
    LockRequests requests([&] { holder->go(); });
    taken = host.tryLock(lockName);
    outcomes = LockRequests::outcomes();
  }
  EXPECT_TRUE(taken);
  // Refused while held, then a wait that ends the moment the holder's end frees the lock
  // (a wake-up of the wait's timer may come between).
  ASSERT_GE(outcomes.size(), 2u);
  EXPECT_EQ(outcomes.front(), "refused");
  EXPECT_EQ(outcomes.back(), "waited");
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), "refused"), 1);
  EXPECT_EQ(holder->finish().report, "locked");
}

TEST_F(HostLockTest, KeepsOtherProcessesOutUntilUnlock) {
  ASSERT_TRUE(host.tryLock(lockName));
  OtherTry whileHeld = otherNodeTries(dir.dos("MORVIDAN.LCK"));
  EXPECT_EQ(whileHeld.report, "refused");
  EXPECT_GE(whileHeld.seconds, 1.9);
  host.unlock();
  EXPECT_EQ(otherNodeTries(lockName).report, "locked at the first request");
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
    {
      // A holder that ends is told to once the first try has been refused, so that the wait
      // and its timer are under way.
      LockRequests requests([&] {
        if (c.taken) holder->go();
      });
      EXPECT_EQ(host.tryLock(lockName), c.taken);
      EXPECT_GE(LockRequests::made(F_OFD_SETLKW) + LockRequests::made(F_SETLKW), 1)
          << "no wait, so no timer";
    }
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

// A blocked lock request on FUSE may never return (the daemon can miss the interrupt that the
// wake timer causes), so there the lock is tried again and again, not waited for.
TEST_F(HostLockTest, OnAFuseFileSystemTriesTheLockInsteadOfBlockingOnIt) {
  struct Case {
    const char* what;
    std::chrono::milliseconds hold;
    bool taken;
  };
  for (const Case& c :
       {Case{"a wait ended by the holder", 300ms, true}, Case{"a wait given up", 0ms, false}}) {
    SCOPED_TRACE(c.what);
    auto holder = otherNodeHolding(lockName, c.hold);
    bool taken = false;
    double took = 0;
    std::vector<std::string> outcomes;
    {
      // A holder that ends is told to once the first try has been refused; it then holds the
      // lock 0.3 s more, while this node tries again and again.
      LockRequests requests(
          [&] {
            if (c.taken) holder->go();
          },
          true);
      auto start = Clock::now();
      taken = host.tryLock(lockName);
      took = secondsSince(start);
      outcomes = LockRequests::outcomes();
      EXPECT_EQ(LockRequests::made(F_OFD_SETLKW) + LockRequests::made(F_SETLKW), 0);
      // Tried every 10 ms or so: often enough to queue, seldom enough for a server.
      EXPECT_GE(LockRequests::made(F_OFD_SETLK), 5);
      EXPECT_LE(LockRequests::made(F_OFD_SETLK), 400);
    }
    EXPECT_EQ(taken, c.taken);
    // Granted only by the last try, after the holder was told to finish.
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes.front(), "refused");
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), "tried"), c.taken ? 1 : 0);
    EXPECT_EQ(outcomes.back(), c.taken ? "tried" : "refused");
    if (!c.taken) {
      // Given up when the wait is over, not before.
      EXPECT_GE(took, 1.9);
      EXPECT_LT(took, 4.0);
    }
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
