#pragma once

#include <string>
#include <vector>

namespace morvidan {

/// One change the kernel announced in a watched directory: a file in it was written, closed
/// after writing, created, removed, renamed or had its attributes changed. A change with an
/// empty `directory` says announcements were lost: anything may have changed.
struct DirectoryChange {
  std::string directory;  ///< the directory as it was given to watch()
  std::string name;       ///< the file's name in it
};

/// Watches directories for changes to the files in them (inotify), through one descriptor
/// however many directories are watched, which stays closed to child processes.
class DirectoryWatch {
 public:
  /// Watches nothing yet. When the system offers no watch, descriptor() is -1 and watch()
  /// refuses every directory. Never fails.
  DirectoryWatch() noexcept;
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  /// Watches the directory `hostPath` (once, however often it is given). False when it cannot
  /// be watched (missing, no rights, the watch limit reached). Never fails otherwise.
  bool watch(const std::string& hostPath);

  /// Stops watching every directory. Never fails.
  void clear() noexcept;

  /// The descriptor that becomes readable when changes are waiting; -1 without a watch.
  int descriptor() const { return descriptor_; }

  /// The changes announced since the last call, without waiting. Never fails.
  std::vector<DirectoryChange> take();

 private:
  struct Watched {
    int id;
    std::string directory;
  };

  int descriptor_ = -1;
  std::vector<Watched> watched_;
};

}  // namespace morvidan
