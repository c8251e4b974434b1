#pragma once

#include <string>
#include <vector>

namespace morvidan {

/// One change the kernel announced in a watched directory: a file in it was written, closed
/// after writing, created, removed, renamed or had its attributes changed. A change with an
/// empty `directory` says announcements were lost: anything may have changed. A change with
/// `lost` set says the directory itself was removed or moved away: it is watched no more.
struct DirectoryChange {
  std::string directory;  ///< the directory as it was given to watch()
  std::string name;       ///< the file's name in it
  bool lost = false;      ///< the directory's watch is gone

  bool operator==(const DirectoryChange&) const = default;
};

/// Watches directories for changes to the files in them (inotify), through one descriptor
/// however many directories are watched, which stays closed to child processes.
class DirectoryWatch {
 public:
  /// Watches nothing yet. When the system offers no watch, descriptor() is -1, error() says
  /// why and watch() refuses every directory. Never fails.
  DirectoryWatch() noexcept;
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  /// Watches the directory `hostPath` (once, however often it is given). False, with errno
  /// set, when it cannot be watched (missing, no rights, the watch limit reached). Never fails
  /// otherwise.
  bool watch(const std::string& hostPath);

  /// Stops watching every directory. Never fails.
  void clear() noexcept;

  /// The descriptor that becomes readable when changes are waiting; -1 without a watch.
  int descriptor() const { return descriptor_; }

  /// The changes announced since the last call, without waiting. A directory removed or
  /// moved away is announced once as lost and forgotten, so that watch() takes its path
  /// afresh. A read the system refuses ends the changes taken and sets error(); nothing is
  /// thrown.
  std::vector<DirectoryChange> take();

  /// The errno of the last refusal (starting the watch, or the last take()); 0 when the last
  /// take() read everything waiting.
  int error() const { return error_; }

 private:
  struct Watched {
    int id;
    std::string directory;
  };

  void forget(int id, bool remove, std::vector<DirectoryChange>& changes);

  int descriptor_ = -1;
  int error_ = 0;
  std::vector<Watched> watched_;
};

/// Makes the directory `hostPath` this process's current directory when it is not already
/// (the one it was in having been moved away and another put at its path). True when the
/// current directory is `hostPath`'s now; false, with errno set, when it cannot be entered.
bool enterDirectoryAt(const std::string& hostPath) noexcept;

}  // namespace morvidan
