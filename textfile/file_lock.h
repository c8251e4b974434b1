#pragma once

#include <string_view>

#include "platform/host.h"

namespace morvidan {

/// The cross-process lock taken through a lock file, which keeps the runs of several nodes
/// apart while one of them works on a shared file. The host holds at most one such lock.
class FileLock {
 public:
  /// A lock over `host`, not taken.
  explicit FileLock(Host& host) : host_(host) {}
  /// Lets go of the lock.
  ~FileLock() { release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  /// Takes the lock on the lock file `path`, made when missing. Throws FailureCode 70
  /// when another process holds it, 64 or 68 for the name, and the open codes of an append
  /// when the lock file cannot be opened.
  void take(std::string_view path);
  /// Lets go of the lock, if held. Never fails.
  void release() noexcept { host_.unlock(); }

 private:
  Host& host_;
};

}  // namespace morvidan
