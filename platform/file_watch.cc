/*
 * Keeps a list pairing kernel watch numbers with the paths given to watch(), and translates
 * inotify events back into those paths. watch() adds pairs, take() reads the events and drops
 * pairs through forget() when a directory goes, and clear() drops them all. Events whose number is
 * no longer listed produce nothing.
 */
#include "platform/file_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system_call.h"

namespace morvidan {

namespace {

// What a board's writes, a rotation and a log made anew look like.
constexpr std::uint32_t kChanges = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                   IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                   IN_MOVE_SELF;

}  // namespace

DirectoryWatch::DirectoryWatch() noexcept : descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (descriptor_ < 0) error_ = errno;
}

DirectoryWatch::~DirectoryWatch() {
  if (descriptor_ >= 0) close(descriptor_);
}

// A repeated path is matched as text. Another spelling of the same directory gets its own entry,
// though the kernel returns the same number for both.
bool DirectoryWatch::watch(const std::string& hostPath) {
  if (descriptor_ < 0) {
    errno = error_;
    return false;
  }
  for (const Watched& watched : watched_) {
    if (watched.directory == hostPath) return true;
  }
  int id = inotify_add_watch(descriptor_, hostPath.c_str(), kChanges | IN_ONLYDIR);
  if (id < 0) return false;
  watched_.push_back({id, hostPath});
  return true;
}

void DirectoryWatch::clear() noexcept {
  for (const Watched& watched : watched_) inotify_rm_watch(descriptor_, watched.id);
  watched_.clear();
}

// Reports and drops every path listed under the number. The IN_IGNORED event that follows a
// removed watch finds no entry and returns early, so a loss is announced once.
void DirectoryWatch::forget(int id, bool remove, std::vector<DirectoryChange>& changes) {
  // The same directory under two paths shares the kernel's watch.
  auto gone = std::remove_if(watched_.begin(), watched_.end(), [&](const Watched& watched) {
    if (watched.id != id) return false;
    changes.push_back({watched.directory, "", true});
    return true;
  });
  if (gone == watched_.end()) return;
  watched_.erase(gone, watched_.end());
  // A directory moved away is still watched where it went: that watch goes too.
  if (remove) inotify_rm_watch(descriptor_, id);
}

std::vector<DirectoryChange> DirectoryWatch::take() {
  std::vector<DirectoryChange> changes;
  if (descriptor_ < 0) return changes;
  error_ = 0;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    // Reads until the non-blocking descriptor has nothing left; that ending, EAGAIN, is no error.
    ssize_t got = retryInterrupted([&] { return read(descriptor_, buffer, sizeof buffer); });
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) error_ = errno;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      // Events vary in length: with a 16-byte header and len 16, the next starts 32 bytes on. A
      // len of 0 means no name follows.
      at += static_cast<ssize_t>(sizeof event + event.len);
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        // An overflow belongs to no single watch, so the change carries no directory.
        changes.push_back({});
        continue;
      }
      if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
        forget(event.wd, (event.mask & IN_MOVE_SELF) != 0, changes);
        continue;
      }
      for (const Watched& watched : watched_) {
        if (watched.id != event.wd) continue;
        changes.push_back({watched.directory, event.len > 0 ? std::string(name) : std::string()});
      }
    }
  }
  return changes;
}

bool enterDirectoryAt(const std::string& hostPath) noexcept {
  struct stat here;
  struct stat there;
  if (stat(hostPath.c_str(), &there) != 0) return false;
  // Device and inode are compared because a path's text cannot show that another directory has
  // taken its place.
  if (stat(".", &here) == 0 && here.st_dev == there.st_dev && here.st_ino == there.st_ino) {
    return true;
  }
  return retryInterrupted([&] { return chdir(hostPath.c_str()); }) == 0;
}

}  // namespace morvidan
