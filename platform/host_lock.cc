#include "platform/host_lock.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "platform/file_system_kind.h"
#include "platform/host_errors.h"
#include "platform/host_file.h"
#include "platform/host_path.h"
#include "platform/host_timer.h"
#include "platform/system_call.h"

namespace morvidan {
namespace {

using namespace std::chrono_literals;

// Nodes that finish at nearly the same moment queue for the lock instead of failing.
constexpr auto kLockWait = 2s;
// A waiting request sleeps until the lock is freed, which it takes at once, or until the wait is
// over; a wake-up that came too early (just before the request blocked) is followed by another
// this much later.
constexpr auto kWakeAgain = 10ms;
// Without a timer, or where the system refuses to block, the lock is tried this often.
constexpr auto kLockPoll = 1ms;
// A lock served over the network is tried less often: each try is a round trip to its server.
constexpr auto kRemoteLockPoll = 10ms;

// A whole-file write lock request; OFD locks belong to the open file, classic ones to the
// process. Returns the call's result as it is.
int lockRequest(int descriptor, int command) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  whole.l_pid = 0;
  return sys::fcntlLock(descriptor, command, &whole);
}

bool lockOnce(int descriptor, int command) {
  return retryInterrupted([&] { return lockRequest(descriptor, command); }) == 0;
}

// Tries the lock once: true when taken, false when another process holds it.
bool tryWholeFileLock(int descriptor) {
  if (lockOnce(descriptor, F_OFD_SETLK)) return true;
  // A system without open-file-description locks refuses the command itself.
  if (errno == EINVAL && lockOnce(descriptor, F_SETLK)) return true;
  if (systemResultOf(errno, HostCall::lock) == SystemResult::sharingViolation) return false;
  throwErrno(HostCall::lock, "lock");
}

enum class Wait { taken, interrupted, refused };

// Waits for the lock until it is taken or a signal ends the wait; `refused` when the system
// would not wait (a deadlock it sees between classic locks).
Wait waitForWholeFileLock(int descriptor) {
  if (lockRequest(descriptor, F_OFD_SETLKW) == 0) return Wait::taken;
  if (errno == EINVAL && lockRequest(descriptor, F_SETLKW) == 0) return Wait::taken;
  if (errno == EINTR) return Wait::interrupted;
  if (errno == EDEADLK || systemResultOf(errno, HostCall::lock) == SystemResult::sharingViolation) {
    return Wait::refused;
  }
  throwErrno(HostCall::lock, "lock");
}

extern "C" void onWakeSignal(int) {}

// Sends SIGALRM after `first`, then every `interval` while it lives, so that a blocked lock
// request returns to look at the clock; one that comes just before the request blocks is
// followed by the next. The former handling of SIGALRM is put back after the timer is gone.
class WakeTimer {
 public:
  WakeTimer(std::chrono::nanoseconds first, std::chrono::nanoseconds interval) {
    struct sigaction wake {};
    wake.sa_handler = onWakeSignal;
    sigemptyset(&wake.sa_mask);
    // No SA_RESTART: the blocked request has to return.
    if (sigaction(SIGALRM, &wake, &former_) != 0) return;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    itimerspec every{toTimespec(interval), toTimespec(first)};
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) {
      sigaction(SIGALRM, &former_, nullptr);
      return;
    }
    if (timer_settime(timer_, 0, &every, nullptr) != 0) {
      timer_delete(timer_);
      sigaction(SIGALRM, &former_, nullptr);
      return;
    }
    armed_ = true;
  }
  ~WakeTimer() {
    if (!armed_) return;
    // A signal the timer sent before it went has been handled by the time this returns.
    timer_delete(timer_);
    sigaction(SIGALRM, &former_, nullptr);
  }
  WakeTimer(const WakeTimer&) = delete;
  WakeTimer& operator=(const WakeTimer&) = delete;

  bool armed() const { return armed_; }

 private:
  struct sigaction former_ {};
  timer_t timer_{};
  bool armed_ = false;
};

void pauseBriefly(std::chrono::nanoseconds length = kLockPoll) {
  timespec pause = toTimespec(length);
  nanosleep(&pause, nullptr);
}

// A blocked request on a FUSE file system returns on the wake signal only when the file
// system's daemon answers the interrupt; one that misses it (GlusterFS's client does, now and
// then) leaves the request, and the node, blocked for good. There the lock is polled.
bool mayBlockOn(int descriptor) { return !onFuseFileSystem(descriptor); }

// Takes the lock within the wait, blocking on it so that it is taken the moment it is freed.
bool lockWithin(int descriptor) {
  // A free lock, the usual case, needs no timer.
  if (tryWholeFileLock(descriptor)) return true;
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  std::optional<WakeTimer> timer;
  if (mayBlockOn(descriptor)) timer.emplace(kLockWait, kWakeAgain);
  for (;;) {
    if (timer && timer->armed()) {
      Wait wait = waitForWholeFileLock(descriptor);
      if (wait == Wait::taken) return true;
      if (wait == Wait::refused) pauseBriefly();
    } else {
      pauseBriefly(timer ? kLockPoll : kRemoteLockPoll);
      if (tryWholeFileLock(descriptor)) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

}  // namespace

RecordLock::~RecordLock() { release(); }

bool RecordLock::take(std::string_view dosName) {
  std::string path = followLinks(findHostName(dosName, "lock").path, "lock");
  // Looking without opening: a second descriptor closed again would drop a classic lock.
  struct stat info;
  if (sys::stat(path.c_str(), &info) == 0 && holds(info.st_dev, info.st_ino)) return true;
  constexpr int kAttempts = 10;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    bool created = false;
    int descriptor = openOrCreate(path, "lock", created);
    // Every node's user must be able to lock the file that the first node created.
    if (created) (void)sys::fchmod(descriptor, 0666);
    bool taken = false;
    try {
      if (sys::fstat(descriptor, &info) != 0) throwErrno(HostCall::other, "lock");
      taken = lockWithin(descriptor);
    } catch (const HostError&) {
      sys::close(descriptor);
      throw;
    }
    if (!taken) {
      sys::close(descriptor);
      return false;
    }
    // A lock file removed or replaced meanwhile locks nothing the other runs look at.
    struct stat now;
    if (sys::stat(path.c_str(), &now) == 0 && now.st_dev == info.st_dev &&
        now.st_ino == info.st_ino) {
      held_.push_back({descriptor, info.st_dev, info.st_ino});
      return true;
    }
    sys::close(descriptor);
  }
  throwResult(SystemResult::other, "lock");
}

void RecordLock::release() noexcept {
  for (const Held& lock : held_) {
    struct flock whole {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    if (sys::fcntlLock(lock.descriptor, F_OFD_SETLK, &whole) != 0)
      sys::fcntlLock(lock.descriptor, F_SETLK, &whole);
    sys::close(lock.descriptor);
  }
  held_.clear();
}

bool RecordLock::holds(std::uint64_t device, std::uint64_t inode) const {
  for (const Held& lock : held_) {
    if (lock.device == device && lock.inode == inode) return true;
  }
  return false;
}

}  // namespace morvidan
