#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/access_check.h"
#include "platform/forwarding_host.h"

namespace morvidan::check {

/// Throws the HostError the real open of the file `dosName` for writing (as `how`) would throw,
/// opening nothing, judging the file as it is or the replacement an earlier dry run put in its
/// place (`target`); the real one is checkWriteOpen.
using WriteCheck =
    std::function<void(const std::string& dosName, WriteOpen how, WriteTarget target)>;

/// A host for a dry run of the program over the real one: reads see the real files and the
/// rights this user has, writes stay in memory, and nothing on the disk changes. A file written
/// in a dry run (committed) is kept in an overlay, which later reads and dry runs see instead of
/// the file on the disk. Opens for writing throw the HostError the real open would, found by
/// looking at the rights alone (on a file a dry run has replaced, the rights its replacement
/// would have), and so does a replacement's commit where it could not take the file's place. Pauses
/// are counted, not waited out; the console is captured; the clock is the real one.
class DryRunHost : public ForwardingHost {
 public:
  /// A dry-run host over `real`, which must outlive it; `writeCheck` tells whether a file
  /// could be opened for writing.
  DryRunHost(Host& real, WriteCheck writeCheck)
      : ForwardingHost(real), writeCheck_(std::move(writeCheck)) {}
  /// Closes the real files still open. Never fails.
  ~DryRunHost() override;
  DryRunHost(const DryRunHost&) = delete;
  DryRunHost& operator=(const DryRunHost&) = delete;

  /// The content a dry run has given the file `dosName` (a completed DOS-form name), or
  /// nothing when no dry run has written it.
  std::optional<std::string> written(const std::string& dosName);
  /// The file's content as the next dry run sees it: the overlay's, else the disk's; nothing
  /// when it has none or cannot be read.
  std::optional<std::string> contentOf(const std::string& dosName);
  /// Whether the board's appends to `dosName` would reach a run that reads it: the file can be
  /// opened as a run opens it, or it is missing from a directory that exists (the board makes
  /// it). False for a file a run cannot read (no rights, a directory, a device) or a missing
  /// directory, where an append changes nothing the run sees.
  bool boardAppendReachesRuns(const std::string& dosName);
  /// Puts `content` in the overlay as the file `dosName`, as if a run had written it.
  void setContent(const std::string& dosName, std::string content);

  /// The ticks of the pauses asked for since the last clearCounts().
  std::int64_t pausedTicks() const { return pausedTicks_; }
  /// What was written to the console since the last clearCounts(), one string a write.
  const std::vector<std::string>& consoleWrites() const { return consoleWrites_; }
  /// One open or close of a file, as the run asked for it.
  struct FileEvent {
    enum class Kind {
      opened,   ///< the file was opened
      refused,  ///< the open (or the lock) failed
      closed,   ///< the file was committed or abandoned
    };
    Kind kind = Kind::opened;
    std::string name;        ///< the name the run gave
    FileHandle handle = -1;  ///< opened and closed: the handle
  };
  /// The opens and closes since the last clearCounts(), in order.
  const std::vector<FileEvent>& events() const { return events_; }
  /// Starts a new dry run's counts: no pause, no console output, no file event.
  void clearCounts();

  std::optional<FileIdentity> identify(const std::string& name) override;
  /// The real host's identifyAll(), but for the names of files only a dry run has written.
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
  /// Takes no lock and creates no lock file: succeeds when the lock file could be opened.
  bool tryLock(const std::string& name) override;
  void unlock() noexcept override {}
  void writeConsole(std::string_view bytes) override { consoleWrites_.emplace_back(bytes); }
  void clearScreen() override {}
  std::size_t readKeyboard(char*, std::size_t) override { return 0; }
  bool consoleIsInteractive() override { return false; }
  void waitForKey() override {}
  void pause(int ticks) override { pausedTicks_ += ticks; }

 private:
  enum class Kind { realInput, memoryInput, output, append };
  struct OpenFile {
    Kind kind = Kind::realInput;
    FileHandle real = -1;  // realInput: the real host's handle
    std::string name;      // output: the name it replaces
    std::string key;       // memory files: the overlay's key
    std::string content;   // memory files: what the file holds now
  };

  // The overlay's key of a name: the replacement a dry run put in its place; else the file's
  // identity where it exists on the disk, so that two names of one file share their content;
  // else the name in upper case.
  std::string keyOf(const std::string& name);
  // The write check of `name`, on the replacement where a dry run has replaced it.
  void checkWrite(const std::string& name, WriteOpen how);
  OpenFile& fileOf(FileHandle file);
  FileHandle add(OpenFile file);
  // Opens through `open`, telling the open or its refusal in the events.
  template <class Open>
  FileHandle logged(const std::string& name, Open&& open);

  WriteCheck writeCheck_;
  std::map<std::string, std::string> overlay_;
  // A replacement is a new file: the name leads to it, other links to the old file stay.
  std::map<std::string, std::string> replacements_;
  std::map<std::string, FileIdentity> createdIdentities_;
  std::map<FileHandle, OpenFile> files_;
  FileHandle nextHandle_ = 1;
  std::int64_t pausedTicks_ = 0;
  std::vector<std::string> consoleWrites_;
  std::vector<FileEvent> events_;
};

}  // namespace morvidan::check
