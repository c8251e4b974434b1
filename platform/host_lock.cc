#include "platform/host_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

#include "platform/host_errors.h"
#include "platform/host_file.h"
#include "platform/host_path.h"
#include "platform/system_call.h"

namespace morvidan {
namespace {

using namespace std::chrono_literals;

// Nodes that finish at nearly the same moment queue for the lock instead of failing.
constexpr auto lockWait = 2s;
constexpr auto lockPoll = 10ms;

// A whole-file write lock; OFD locks belong to the open file, classic ones to the process.
bool lockOnce(int descriptor, int command) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  whole.l_pid = 0;
  return retryInterrupted([&] { return fcntl(descriptor, command, &whole); }) == 0;
}

// Tries the lock once: true when taken, false when another process holds it.
bool tryWholeFileLock(int descriptor) {
  if (lockOnce(descriptor, F_OFD_SETLK)) return true;
  // A system without open-file-description locks refuses the command itself.
  if (errno == EINVAL && lockOnce(descriptor, F_SETLK)) return true;
  if (systemResultOf(errno, HostCall::lock) == SystemResult::sharingViolation) return false;
  throwErrno(HostCall::lock, "lock");
}

bool lockWithin(int descriptor) {
  const auto deadline = std::chrono::steady_clock::now() + lockWait;
  for (;;) {
    if (tryWholeFileLock(descriptor)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    timespec pause{0, std::chrono::nanoseconds(lockPoll).count()};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

RecordLock::~RecordLock() { release(); }

bool RecordLock::take(std::string_view dosName) {
  std::string path = followLinks(findHostName(dosName, "lock").path, "lock");
  // Looking without opening: a second descriptor closed again would drop a classic lock.
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && holds(info.st_dev, info.st_ino)) return true;
  constexpr int kAttempts = 10;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    bool created = false;
    int descriptor = openOrCreate(path, "lock", created);
    // Every node's user must be able to lock the file that the first node created.
    if (created) (void)fchmod(descriptor, 0666);
    bool taken = false;
    try {
      if (fstat(descriptor, &info) != 0) throwErrno(HostCall::other, "lock");
      taken = lockWithin(descriptor);
    } catch (const HostError&) {
      close(descriptor);
      throw;
    }
    if (!taken) {
      close(descriptor);
      return false;
    }
    // A lock file removed or replaced meanwhile locks nothing the other runs look at.
    struct stat now;
    if (stat(path.c_str(), &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino) {
      held_.push_back({descriptor, info.st_dev, info.st_ino});
      return true;
    }
    close(descriptor);
  }
  throwResult(SystemResult::other, "lock");
}

void RecordLock::release() noexcept {
  for (const Held& lock : held_) {
    struct flock whole {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(lock.descriptor, F_OFD_SETLK, &whole) != 0) fcntl(lock.descriptor, F_SETLK, &whole);
    close(lock.descriptor);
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
