#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvidan {

/// Which file a host path leads to and how long it is now.
struct FileState {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
};

/// The state of the file at host path `path` (through symbolic links); nothing when no file is
/// there. Throws std::system_error when the way to it cannot be searched or it is no regular
/// file.
std::optional<FileState> fileStateOf(const std::string& path);

/// A regular file opened by host path, read at any offset; as a journal, appended to under an
/// exclusive lock that other processes (on this machine and across a network file system that
/// keeps record locks) wait for. Every failure throws std::system_error naming the path.
class SharedFile {
 public:
  /// Opens `path` for reading only. Throws when it cannot be opened.
  static SharedFile openForReading(const std::string& path);
  /// Opens `path` for reading and appending, creating it (mode 0644 less the umask) when
  /// missing, and waits until this process holds the lock on the whole file. Throws when it
  /// cannot be opened or locked.
  static SharedFile openLocked(const std::string& path);

  SharedFile(SharedFile&& other) noexcept;
  SharedFile& operator=(SharedFile&&) = delete;
  SharedFile(const SharedFile&) = delete;
  /// Closes the file, which lets go of the lock.
  ~SharedFile();

  /// The file's length now.
  std::uint64_t size() const;
  /// Which file this is and its length now.
  FileState state() const;
  /// Up to `count` bytes from `offset` (fewer at the end of the file).
  std::string readAt(std::uint64_t offset, std::size_t count) const;
  /// Writes all of `bytes` behind the end in one write and makes them lasting (fdatasync)
  /// before returning. Only for a file opened locked.
  void append(std::string_view bytes);
  /// Cuts the file to `length` bytes. Only for a file opened locked.
  void truncate(std::uint64_t length);

 private:
  SharedFile(int descriptor, std::string path) : descriptor_(descriptor), path_(std::move(path)) {}
  int descriptor_;
  std::string path_;
};

/// Puts `content` at host path `path` as a whole: written to a new file beside it (made lasting
/// first when `lasting`), with the old file's rights (0644 less the umask for a new one), then
/// renamed over it, so that a reader sees the old file or the new one and never part of either.
/// Throws std::system_error; the old file then stays as it was.
void replaceFile(const std::string& path, std::string_view content, bool lasting = true);

/// replaceFile through the temporary file `temporary` beside `path`, for a caller that holds a
/// lock every writer of `path` takes first: no other process writes `temporary` meanwhile, and
/// one that a killed writer left is written over instead of piling up. Throws
/// std::system_error; the old file then stays as it was.
void replaceFileThrough(const std::string& path, const std::string& temporary,
                        std::string_view content, bool lasting = true);

}  // namespace morvidan
