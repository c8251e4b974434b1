#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace morvidan {

/// Exclusive record locks on lock files, which are created when missing and never replaced or
/// removed. A lock holds across processes and network file systems and goes with its process.
/// Each lock file is opened once and stays open while its lock is held, so no other descriptor
/// can let go of it by closing.
class RecordLock {
 public:
  /// Holds no lock yet.
  RecordLock() = default;
  /// Lets go of every lock still held.
  ~RecordLock();
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

  /// Takes the lock on the lock file `dosName` (found and created by the case rules). True when
  /// taken or already held; false when another process kept it throughout a wait of about two
  /// seconds. Throws HostError{..., "lock"} when the lock file cannot be opened or the system
  /// cannot lock it.
  bool take(std::string_view dosName);

  /// Lets go of every lock held. Never fails.
  void release() noexcept;

  /// True while a lock is held.
  bool held() const { return !held_.empty(); }

 private:
  struct Held {
    int descriptor;
    std::uint64_t device;
    std::uint64_t inode;
  };

  bool holds(std::uint64_t device, std::uint64_t inode) const;

  std::vector<Held> held_;
};

}  // namespace morvidan
