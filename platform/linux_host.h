#pragma once

#include <memory>

#include "platform/host.h"

namespace morvidan {

/// The real host: the Linux machine the program runs on. Made once, in main.
///
/// Names: drive C: is the root "/", other drives name nothing (pathNotFound); each component is
/// found case-insensitively, and a new file gets the case it was written in. Only regular files
/// are opened. Output goes to a temporary file beside its target (through symbolic links) that
/// replaces the target at commit. The console is standard output; the keyboard, the screen
/// clear and the pause's key use the controlling terminal when there is one.
class LinuxHost final : public Host {
 public:
  /// Makes Ctrl+C only end a pause instead of the program, from here to the process's end,
  /// and ignores SIGPIPE and SIGXFSZ until the host is destroyed, so that neither a closed
  /// standard output nor the file-size limit can end it either. Never fails.
  LinuxHost();
  /// Abandons every file still open, lets go of the lock and puts back the former handling of
  /// SIGPIPE and SIGXFSZ. Ctrl+C stays caught: a break between here and the process's exit
  /// must not end the run with its files half done.
  ~LinuxHost() override;
  LinuxHost(const LinuxHost&) = delete;
  LinuxHost& operator=(const LinuxHost&) = delete;

  /// The working directory as "C:\..." with "\" separators, read at the first call that
  /// succeeds and kept (the program never changes its directory). Throws HostError{other}.
  std::string currentDirectory() override;

  /// The device and inode of the file `name` finally names, or nothing when it is missing (a
  /// symbolic link to nothing included). Throws HostError.
  std::optional<FileIdentity> identify(const std::string& name) override;
  /// Looks at each name once; only when two of them are found to be one file (or one place)
  /// are they all looked at again, each file found (and each missing file's directory) held
  /// open as a path only, which reads nothing and needs no right on the file, until all are
  /// identified. Where no file handle is left, a name is looked at without one, as identify()
  /// does.
  std::vector<NameIdentity> identifyAll(const std::vector<std::string>& names) override;

  /// Opens an existing regular file; a directory, pipe or device is accessDenied. Throws
  /// HostError.
  FileHandle openInput(const std::string& name) override;
  /// Opens a replacement of `name`, or of the file a symbolic link `name` names; a target we
  /// may not write, a directory or device is accessDenied. Throws HostError.
  FileHandle openOutput(const std::string& name) override;
  /// Opens `name` (through links) for writing at given offsets, creating it when missing.
  /// Throws HostError.
  FileHandle openAppend(const std::string& name) override;

  /// Reads at `offset`, fewer bytes only at the end. Throws HostError (accessDenied on an
  /// output).
  std::size_t readAt(FileHandle file, std::uint64_t offset, char* data, std::size_t size) override;
  /// Writes at `offset`; a full disk or the file-size limit gives a short count, possibly 0.
  /// Throws HostError (accessDenied on an input) for any other failure.
  std::size_t writeAt(FileHandle file, std::uint64_t offset, const char* data,
                      std::size_t size) override;
  /// The size written so far. Throws HostError.
  std::uint64_t sizeOf(FileHandle file) override;
  /// Flushes, renames an output onto its target and closes; an append that created its file
  /// flushes the file's directory too. Throws HostError, the file staying open (abandon still
  /// removes a file the append created); after a failed flush, of the file or of that
  /// directory, every commit of the file throws.
  void commit(FileHandle file) override;
  /// Closes, removing an output's temporary or cutting an append back. Never fails.
  void abandon(FileHandle file) noexcept override;

  /// Takes the record lock on `name`, waiting up to about two seconds for another process to
  /// let go of it. Throws HostError{..., "lock"} when the lock file cannot be opened or locked.
  bool tryLock(const std::string& name) override;
  /// Lets go of the lock, if held. Never fails.
  void unlock() noexcept override;

  /// Writes the bytes to standard output; drops them when it is closed. Never fails.
  void writeConsole(std::string_view bytes) override;
  /// Clears the controlling terminal, if any; never standard output. Never fails.
  void clearScreen() override;
  /// Reads the controlling terminal when standard input is a terminal, else returns 0.
  std::size_t readKeyboard(char* data, std::size_t size) override;
  /// True when standard input and standard output are both terminals.
  bool consoleIsInteractive() override;
  /// Discards typed keys and waits for one on the controlling terminal; returns at once
  /// without one.
  void waitForKey() override;

  /// The local time of day now.
  ClockTime timeOfDay() override;
  /// The local date now.
  ClockDate today() override;

  /// Waits `ticks` / 18.2 seconds; ends early on a key pending on the controlling terminal or
  /// on Ctrl+C. Never fails.
  void pause(int ticks) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace morvidan
