#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvidan {

/// What a host file service reports when it fails; the file layer turns it into a failure code.
enum class SystemResult {
  fileNotFound,      ///< the last component of the name does not exist
  pathNotFound,      ///< a directory on the way does not exist or is no directory
  sharingViolation,  ///< another process holds the file or its lock
  accessDenied,      ///< no permission, read-only file system, a directory or device named
  directoryFull,     ///< no room for a new file on the disk (only when creating)
  noHandleLeft,      ///< the process or the system has no file handle left
  deviceIoError,     ///< the disk or device reported an input/output error
  other,             ///< any other failure of the system
};

/// Thrown by every host file service that fails; `operation` names the service ("open", "read").
struct HostError {
  SystemResult result;
  std::string operation;
};

/// A file opened through the host; only the host that opened it knows what the number means.
using FileHandle = int;

/// Which file a name leads to: two names with equal identities are one file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// Where a file that no name leads to yet would be made: the directory it would be created in
/// and its name there. The host finds names whatever their case, so two places whose
/// directories are one and whose names differ only in the case of ASCII letters are one place.
struct MissingFile {
  FileIdentity directory;
  std::string name;
  friend bool operator==(const MissingFile&, const MissingFile&) = default;
};

/// What identifyAll() finds for one name.
struct NameIdentity {
  /// The file the name leads to; nothing when no file has the name or it could not be looked up.
  std::optional<FileIdentity> file;
  /// Why the name could not be looked up, when it could not: what identify() would throw.
  std::optional<SystemResult> failure;
  /// When no file has the name: where a write to it would create the file, through symbolic
  /// links to nothing; nothing when it could be created nowhere (a missing directory).
  std::optional<MissingFile> missing;
  friend bool operator==(const NameIdentity&, const NameIdentity&) = default;
};

/// A reading of the clock's time of day, local time.
struct ClockTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

/// A reading of the clock's date, local time.
struct ClockDate {
  int year = 1980;
  int month = 1;
  int day = 1;
};

/// Every service the program takes from the machine it runs on: files, console, clock, keyboard
/// and timer. The real one is made only in main; tests use a fake that records what happened.
///
/// File names given to the host are completed names in DOS form ("C:\BBS\node1.cfg"), with the
/// letters in the case they were written in; the host finds each component case-insensitively.
class Host {
 public:
  virtual ~Host() = default;

  /// The current directory in DOS form, e.g. "C:\home\sysop\bbs". Throws HostError.
  virtual std::string currentDirectory() = 0;

  /// The file that `name` leads to (through symbolic links), or nothing when no file has that
  /// name. Throws HostError when the way to it cannot be searched.
  virtual std::optional<FileIdentity> identify(const std::string& name) = 0;
  /// identify() of each of `names`, one entry each, taken together, and for a missing file
  /// where it would be made. Other processes may replace files meanwhile, and a file removed
  /// may hand its number to the next new one; two names are given one identity (or one place)
  /// only when they were found so while every file found was held, and on a local file system
  /// a held file keeps its number, so such names lead to one file (a network file system's
  /// server may not know of the hold). A name's failure is in its entry. Throws nothing but
  /// std::bad_alloc.
  virtual std::vector<NameIdentity> identifyAll(const std::vector<std::string>& names) = 0;

  /// Opens an existing file for reading. Throws HostError.
  virtual FileHandle openInput(const std::string& name) = 0;
  /// Opens a replacement for `name`: writes go to a new file beside it that takes its place only
  /// at commit(); until then `name` stays as it was, and a missing `name` is not created.
  /// Throws HostError.
  virtual FileHandle openOutput(const std::string& name) = 0;
  /// Opens `name` for writing behind its content, creating it when missing; abandon() cuts it
  /// back to the length it had here (and removes it again when this open created it).
  /// Throws HostError.
  virtual FileHandle openAppend(const std::string& name) = 0;

  /// Reads up to `size` bytes at byte `offset`; fewer only at the end of the file.
  /// Throws HostError.
  virtual std::size_t readAt(FileHandle file, std::uint64_t offset, char* data,
                             std::size_t size) = 0;
  /// Writes at byte `offset` and returns how many bytes the disk accepted: fewer than `size`
  /// when it is full. Throws HostError for any other failure.
  virtual std::size_t writeAt(FileHandle file, std::uint64_t offset, const char* data,
                              std::size_t size) = 0;
  /// The file's size in bytes as written so far. Throws HostError.
  virtual std::uint64_t sizeOf(FileHandle file) = 0;
  /// Makes what was written lasting and closes the file: an output takes its target's place
  /// atomically. When it throws HostError the file is still open: abandon() gives it up, and
  /// commit may be tried again, which throws again after a failed flush (what was written may
  /// be lost).
  virtual void commit(FileHandle file) = 0;
  /// Closes the file keeping nothing of what was written: an output leaves its target as it
  /// was, an append is cut back. Never fails.
  virtual void abandon(FileHandle file) noexcept = 0;

  /// Takes the lock on the lock file `name` (created when missing, never replaced) that keeps
  /// other processes out; returns false when another process holds it. Taking it again while
  /// holding it is no failure. Throws HostError when the lock file cannot be opened.
  virtual bool tryLock(const std::string& name) = 0;
  /// Lets go of the lock, if held. Never fails.
  virtual void unlock() noexcept = 0;

  /// Writes the bytes to standard output, as they are.
  virtual void writeConsole(std::string_view bytes) = 0;
  /// Blanks the terminal and homes its cursor; never touches standard output.
  virtual void clearScreen() = 0;
  /// Reads from the keyboard device (KYBD:); returns 0 when there is nothing more to read.
  virtual std::size_t readKeyboard(char* data, std::size_t size) = 0;
  /// True when both standard input and standard output are terminals.
  virtual bool consoleIsInteractive() = 0;
  /// Discards pending key presses, then waits for one key press.
  virtual void waitForKey() = 0;

  /// The clock's time of day, local time.
  virtual ClockTime timeOfDay() = 0;
  /// The clock's date, local time.
  virtual ClockDate today() = 0;

  /// Waits `ticks` ticks of the system timer (18.2 a second) without using the processor; ends
  /// early when a key is pressed during it (the key stays pending; a key already pending when
  /// it begins ends no later pause) or on Ctrl+C.
  virtual void pause(int ticks) = 0;
};

}  // namespace morvidan
