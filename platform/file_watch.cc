/*
 * Turns inotify events into directory and file names. watch() records the id the kernel gives each
 * directory, and take() drains the descriptor and looks each event's id up in that list.
 */
#include "platform/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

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

DirectoryWatch::DirectoryWatch() noexcept : descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

DirectoryWatch::~DirectoryWatch() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool DirectoryWatch::watch(const std::string& hostPath) {
  if (descriptor_ < 0) return false;
  for (const Watched& watched : watched_) {
    if (watched.directory == hostPath) return true;
  }
  // The kernel gives one id per directory, so two paths to the same directory become two entries
  // sharing an id.
  int id = inotify_add_watch(descriptor_, hostPath.c_str(), kChanges | IN_ONLYDIR);
  if (id < 0) return false;
  watched_.push_back({id, hostPath});
  return true;
}

void DirectoryWatch::clear() noexcept {
  for (const Watched& watched : watched_) inotify_rm_watch(descriptor_, watched.id);
  watched_.clear();
}

std::vector<DirectoryChange> DirectoryWatch::take() {
  std::vector<DirectoryChange> changes;
  if (descriptor_ < 0) return changes;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    ssize_t got = retryInterrupted([&] { return read(descriptor_, buffer, sizeof buffer); });
    // The descriptor is non-blocking: an empty queue ends the loop with an error instead of a
    // wait.
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      // `len` counts the name with its padding: a 16-byte header and a `len` of 16 put the next
      // event 32 bytes on.
      at += static_cast<ssize_t>(sizeof event + event.len);
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        // An overflow event belongs to no watch, so the lookup below would drop it.
        changes.push_back({});
        continue;
      }
      // Goes through the whole list, so a directory watched under two paths is reported under
      // both. Events left over from before clear() match nothing.
      for (const Watched& watched : watched_) {
        if (watched.id != event.wd) continue;
        changes.push_back({watched.directory, event.len > 0 ? std::string(name) : std::string()});
      }
    }
  }
  return changes;
}

}  // namespace morvidan
