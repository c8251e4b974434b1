/*
 * Forwards the host's calls to free functions of the platform headers and keeps in State what must
 * outlive a single call: the open files, the lock, the directory. An open stores its HostFile
 * under a new handle, reads and writes find it again by that handle, and commit or abandon ends
 * the handle.
 */
#include "platform/linux_host.h"

#include <map>

#include "platform/break_signal.h"
#include "platform/console.h"
#include "platform/host_clock.h"
#include "platform/host_errors.h"
#include "platform/host_file.h"
#include "platform/host_lock.h"
#include "platform/host_path.h"
#include "platform/host_timer.h"

namespace morvidan {

// Members are destroyed in reverse order, so breakHandling is set up before the others and taken
// down after them.
struct LinuxHost::State {
  BreakHandling breakHandling;
  std::map<FileHandle, HostFile> files;
  FileHandle nextHandle = 1;
  RecordLock lock;
  UnflushedDirectories unflushed;
  // The program never changes its directory, so it is read once; a failed read is not kept.
  std::string workingDirectory;

  FileHandle keep(HostFile file) {
    // Handles count up from 1 and are not given out again, so a handle used after its commit or
    // abandon finds nothing instead of a newer file.
    FileHandle handle = nextHandle++;
    files.emplace(handle, std::move(file));
    return handle;
  }

  HostFile& fileOf(FileHandle handle, std::string_view operation) {
    auto found = files.find(handle);
    if (found == files.end()) throwResult(SystemResult::other, operation);
    return found->second;
  }
};

LinuxHost::LinuxHost() {
  // A closed standard stream gets /dev/null before the host opens anything that could take
  // its number.
  openClosedStandardStreams();
  state_ = std::make_unique<State>();
}

// The body runs before state_ is destroyed, so files are abandoned while a lock still held is not
// yet let go.
LinuxHost::~LinuxHost() {
  // Whatever is still open was never committed.
  for (auto& [handle, file] : state_->files) abandonFile(file);
}

std::string LinuxHost::currentDirectory() {
  if (state_->workingDirectory.empty()) state_->workingDirectory = dosWorkingDirectory();
  return state_->workingDirectory;
}

std::optional<FileIdentity> LinuxHost::identify(const std::string& name) {
  return identifyFile(name);
}

std::vector<NameIdentity> LinuxHost::identifyAll(const std::vector<std::string>& names) {
  return identifyFilesTogether(names);
}

FileHandle LinuxHost::openInput(const std::string& name) {
  return state_->keep(openInputFile(name));
}

FileHandle LinuxHost::openOutput(const std::string& name) {
  return state_->keep(openOutputFile(name));
}

FileHandle LinuxHost::openAppend(const std::string& name) {
  return state_->keep(openAppendFile(name));
}

std::size_t LinuxHost::readAt(FileHandle file, std::uint64_t offset, char* data, std::size_t size) {
  return readFile(state_->fileOf(file, "read"), offset, data, size);
}

std::size_t LinuxHost::writeAt(FileHandle file, std::uint64_t offset, const char* data,
                               std::size_t size) {
  return writeFile(state_->fileOf(file, "write"), offset, data, size);
}

std::uint64_t LinuxHost::sizeOf(FileHandle file) {
  return sizeOfFile(state_->fileOf(file, "size"));
}

void LinuxHost::commit(FileHandle file) {
  // The erase must come second: when commitFile throws, the handle stays in the map and the caller
  // can still abandon the file.
  commitFile(state_->fileOf(file, "commit"), state_->unflushed, state_->lock.held());
  state_->files.erase(file);
}

void LinuxHost::abandon(FileHandle file) noexcept {
  // Looks the handle up itself because fileOf throws, which would end the program in a noexcept
  // function; an unknown handle is ignored.
  auto found = state_->files.find(file);
  if (found == state_->files.end()) return;
  abandonFile(found->second);
  state_->files.erase(found);
}

bool LinuxHost::tryLock(const std::string& name) { return state_->lock.take(name); }

void LinuxHost::unlock() noexcept { state_->lock.release(); }

void LinuxHost::writeConsole(std::string_view bytes) { writeToStandardOutput(bytes); }

void LinuxHost::clearScreen() { clearTerminalScreen(); }

std::size_t LinuxHost::readKeyboard(char* data, std::size_t size) {
  return readTerminalKeyboard(data, size);
}

bool LinuxHost::consoleIsInteractive() { return standardStreamsAreTerminals(); }

void LinuxHost::waitForKey() { waitForTerminalKey(); }

ClockTime LinuxHost::timeOfDay() { return localTimeOfDay(); }

ClockDate LinuxHost::today() { return localToday(); }

void LinuxHost::pause(int ticks) { pauseFor(ticksToDuration(ticks)); }

}  // namespace morvidan
