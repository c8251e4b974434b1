#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/host.h"

namespace morvidan {

/// An in-memory host for tests: a tree of files on drive C:, a console that records its bytes,
/// a settable clock, a timer that advances without waiting and queued key presses. Faults
/// are planned by a FaultyHost over it.
class FakeHost : public Host {
 public:
  FakeHost();

  // Set-up and inspection. Names may be full ("C:\BBS\X") or relative to the current directory.
  /// Makes the directory (and those above it) exist.
  void makeDirectory(const std::string& name);
  /// Creates or replaces a file, making its directory exist.
  void setFile(const std::string& name, std::string content);
  /// The file's content, or nothing when there is no such file.
  std::optional<std::string> file(const std::string& name) const;
  /// Removes a file when it exists.
  void removeFile(const std::string& name);
  /// Makes `name` a second name of the file `other` for identify(), as a hard link or a name
  /// the host finds whatever its case would be; reading and writing still go by name.
  void setSameFile(const std::string& name, const std::string& other);
  /// Makes a file refuse to be written or replaced.
  void setReadOnly(const std::string& name);
  /// Every file's upper-cased full name and content.
  const std::map<std::string, std::string>& files() const { return files_; }
  /// The full upper-cased form of a name.
  std::string fullName(const std::string& name) const;
  /// How many handles are open now.
  std::size_t openHandles() const { return open_.size(); }

  std::string currentDirectoryName = "C:\\BBS";
  bool currentDirectoryFails = false;
  std::string console;
  int screenClears = 0;
  bool interactive = false;
  int keyWaits = 0;
  std::string keyboardInput;
  /// Time readings handed out in turn; when empty, `time` is handed out.
  std::deque<ClockTime> times;
  ClockTime time{12, 0, 0, 0};
  ClockDate date{2026, 12, 22};
  /// The ticks each pause asked for, and the ticks it really waited.
  std::vector<int> pausesAsked;
  std::vector<int> pausesWaited;
  /// A key press comes this many ticks into the n-th pause (index n - 1); -1: none.
  std::vector<int> keyAfterTicks;
  /// tryLock answers false this many times, as when another process holds the lock.
  int lockRefusals = 0;
  bool lockHeld = false;
  std::vector<std::string> events;

  std::string currentDirectory() override;
  std::optional<FileIdentity> identify(const std::string& name) override;
  /// identify() of each name, and for a missing file where it would be made (as setSameFile
  /// says, a name may lead where another is missing): the fake's files do not change while it
  /// looks.
  std::vector<NameIdentity> identifyAll(const std::vector<std::string>& names) override;
  FileHandle openInput(const std::string& name) override;
  FileHandle openOutput(const std::string& name) override;
  FileHandle openAppend(const std::string& name) override;
  std::size_t readAt(FileHandle file, std::uint64_t offset, char* data, std::size_t size) override;
  std::size_t writeAt(FileHandle file, std::uint64_t offset, const char* data,
                      std::size_t size) override;
  std::uint64_t sizeOf(FileHandle file) override;
  void commit(FileHandle file) override;
  void abandon(FileHandle file) noexcept override;
  bool tryLock(const std::string& name) override;
  void unlock() noexcept override;
  void writeConsole(std::string_view bytes) override;
  void clearScreen() override;
  std::size_t readKeyboard(char* data, std::size_t size) override;
  bool consoleIsInteractive() override { return interactive; }
  void waitForKey() override { ++keyWaits; }
  ClockTime timeOfDay() override;
  ClockDate today() override { return date; }
  void pause(int ticks) override;

 private:
  enum class Kind { input, output, append };
  struct OpenFile {
    Kind kind;
    std::string key;
    std::string pending;
    std::size_t openedSize = 0;
    bool created = false;
  };

  std::string checkedKey(const std::string& name, const char* operation) const;
  OpenFile& handle(FileHandle file);
  FileHandle remember(OpenFile file);

  std::map<std::string, std::string> files_;
  std::set<std::string> directories_;
  std::set<std::string> readOnly_;
  std::map<std::string, std::string> sameFileAs_;
  std::map<std::string, std::uint64_t> inodes_;
  std::map<FileHandle, OpenFile> open_;
  FileHandle nextHandle_ = 1;
};

}  // namespace morvidan
