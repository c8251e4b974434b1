/*
 * Keeps files, directories, a lock, a console, a keyboard and a clock in memory, so that tests can
 * set up a machine and inspect what a run did to it. Names are turned into full upper-case keys,
 * and the file, directory, alias and read-only tables are all searched by them. An open file is a
 * numbered table entry: output gathers in the entry and reaches the file table on commit, while
 * append changes the file table at once and is cut back on abandon. Opens, commits, abandons and
 * lock steps go into one event list that shows their order.
 */
#include "testsupport/fake_host.h"

#include <algorithm>
#include <cstring>

#include "platform/ascii_case.h"

namespace morvidan {

namespace {

// "c:/bbs/" becomes "C:\BBS", while "c:/" becomes "C:\": names of three characters keep their last
// backslash, so a root stays a root.
std::string upperDosName(std::string_view written) {
  std::string name = upperCased(written);
  std::ranges::replace(name, '/', '\\');
  while (name.size() > 3 && name.back() == '\\') name.pop_back();
  return name;
}

// "C:\BBS\A.TXT" has its last backslash at 6 and gives "C:\BBS"; "C:\A.TXT" has it at 2 and gives
// "C:\", backslash kept. A root is its own parent.
std::string parentOf(const std::string& key) {
  auto cut = key.rfind('\\');
  if (cut == std::string::npos || cut < 2) return key.substr(0, 2) + "\\";
  if (cut == 2) return key.substr(0, 3);
  return key.substr(0, cut);
}

}  // namespace

FakeHost::FakeHost() {
  directories_.insert("C:\\");
  makeDirectory(currentDirectoryName);
}

std::string FakeHost::fullName(const std::string& name) const {
  if (name.size() >= 2 && name[1] == ':') return upperDosName(name);
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return upperDosName("C:" + name);
  return upperDosName(currentDirectoryName + "\\" + name);
}

// Climbs through the parents until an insert finds a directory already there. On a new drive the
// root comes up twice, and its second insert ends the loop.
void FakeHost::makeDirectory(const std::string& name) {
  std::string key = fullName(name);
  while (directories_.insert(key).second) key = parentOf(key);
}

void FakeHost::setFile(const std::string& name, std::string content) {
  std::string key = fullName(name);
  makeDirectory(parentOf(key));
  files_[key] = std::move(content);
}

std::optional<std::string> FakeHost::file(const std::string& name) const {
  auto found = files_.find(fullName(name));
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

void FakeHost::removeFile(const std::string& name) { files_.erase(fullName(name)); }

void FakeHost::setSameFile(const std::string& name, const std::string& other) {
  sameFileAs_[fullName(name)] = fullName(other);
}

void FakeHost::setReadOnly(const std::string& name) { readOnly_.insert(fullName(name)); }

// Another drive or a missing parent directory is pathNotFound, and a name that is itself a
// directory is accessDenied. Whether the file exists is left to the caller, since opens for output
// and append accept a new name.
std::string FakeHost::checkedKey(const std::string& name, const char* operation) const {
  std::string key = fullName(name);
  if (key.rfind("C:", 0) != 0) throw HostError{SystemResult::pathNotFound, operation};
  if (!directories_.count(parentOf(key))) throw HostError{SystemResult::pathNotFound, operation};
  if (directories_.count(key)) throw HostError{SystemResult::accessDenied, operation};
  return key;
}

FakeHost::OpenFile& FakeHost::handle(FileHandle file) {
  auto found = open_.find(file);
  if (found == open_.end()) throw HostError{SystemResult::other, "bad handle"};
  return found->second;
}

FileHandle FakeHost::remember(OpenFile file) {
  open_[nextHandle_] = std::move(file);
  return nextHandle_++;
}

std::string FakeHost::currentDirectory() {
  if (currentDirectoryFails) throw HostError{SystemResult::other, "directory"};
  return currentDirectoryName;
}

std::optional<FileIdentity> FakeHost::identify(const std::string& name) {
  std::string key = checkedKey(name, "open");
  // The alias is followed one step, so both names end at one key and get the same identity.
  if (auto alias = sameFileAs_.find(key); alias != sameFileAs_.end()) key = alias->second;
  if (!files_.count(key)) return std::nullopt;
  // A file keeps the inode it was first given; later files get new ones.
  auto [inode, added] = inodes_.try_emplace(key, inodes_.size() + 1);
  return FileIdentity{1, inode->second};
}

// A HostError is stored in the entry of the name that raised it, so one bad name does not stop the
// others.
std::vector<NameIdentity> FakeHost::identifyAll(const std::vector<std::string>& names) {
  std::vector<NameIdentity> found(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    try {
      found[i].file = identify(names[i]);
      if (found[i].file) continue;
      // A missing file is made where its name, or the name it is a second name of, says.
      std::string key = checkedKey(names[i], "open");
      if (auto alias = sameFileAs_.find(key); alias != sameFileAs_.end()) key = alias->second;
      std::string directory = parentOf(key);
      // checkedKey has already tested the directory of the name itself, so only an alias target
      // can fail here; its entry then stays without file, missing or failure.
      if (!directories_.count(directory)) continue;
      auto [inode, added] = inodes_.try_emplace(directory, inodes_.size() + 1);
      found[i].missing = MissingFile{{1, inode->second}, key.substr(key.rfind('\\') + 1)};
    } catch (const HostError& error) {
      found[i].failure = error.result;
    }
  }
  return found;
}

FileHandle FakeHost::openInput(const std::string& name) {
  std::string key = checkedKey(name, "open");
  if (!files_.count(key)) throw HostError{SystemResult::fileNotFound, "open"};
  events.push_back("open input " + key);
  return remember({Kind::input, key, {}, 0, false});
}

// The file table is not touched yet: the old content stays in place until commit, and an abandoned
// output leaves it as it was.
FileHandle FakeHost::openOutput(const std::string& name) {
  std::string key = checkedKey(name, "open");
  if (readOnly_.count(key)) throw HostError{SystemResult::accessDenied, "open"};
  events.push_back("open output " + key);
  return remember({Kind::output, key, {}, 0, false});
}

FileHandle FakeHost::openAppend(const std::string& name) {
  std::string key = checkedKey(name, "open");
  if (readOnly_.count(key)) throw HostError{SystemResult::accessDenied, "open"};
  // This has to be asked before the next line, where files_[key] creates an empty entry for a
  // missing file.
  bool created = !files_.count(key);
  std::size_t size = files_[key].size();
  events.push_back("open append " + key);
  return remember({Kind::append, key, {}, size, created});
}

std::size_t FakeHost::readAt(FileHandle file, std::uint64_t offset, char* data, std::size_t size) {
  OpenFile& open = handle(file);
  // An output handle reads back its own pending bytes, not the content still stored under the
  // name.
  const std::string& content = open.kind == Kind::output ? open.pending : files_[open.key];
  if (offset >= content.size()) return 0;
  std::size_t count = std::min<std::size_t>(size, content.size() - offset);
  std::memcpy(data, content.data() + offset, count);
  return count;
}

std::size_t FakeHost::writeAt(FileHandle file, std::uint64_t offset, const char* data,
                              std::size_t size) {
  OpenFile& open = handle(file);
  if (open.kind == Kind::input) throw HostError{SystemResult::accessDenied, "write"};
  std::size_t accepted = size;
  std::string& content = open.kind == Kind::output ? open.pending : files_[open.key];
  // Writing 2 bytes at offset 5 of a 3-byte content first grows it to 7, with bytes 3 and 4 zero;
  // the replace then overwrites without changing the length.
  if (content.size() < offset + accepted) content.resize(offset + accepted);
  content.replace(offset, accepted, data, accepted);
  return accepted;
}

std::uint64_t FakeHost::sizeOf(FileHandle file) {
  OpenFile& open = handle(file);
  return open.kind == Kind::output ? open.pending.size() : files_[open.key].size();
}

void FakeHost::commit(FileHandle file) {
  OpenFile& open = handle(file);
  if (open.kind == Kind::output) files_[open.key] = std::move(open.pending);
  events.push_back("commit " + open.key);
  open_.erase(file);
}

void FakeHost::abandon(FileHandle file) noexcept {
  auto found = open_.find(file);
  // An unknown handle is passed over here, because the exception from handle() would end the
  // program in a noexcept function.
  if (found == open_.end()) return;
  OpenFile& open = found->second;
  // Only append needs undoing: a file this open created goes away, and an older one is cut to its
  // size at opening. Pending output vanishes with the entry.
  if (open.kind == Kind::append) {
    if (open.created) {
      files_.erase(open.key);
    } else {
      files_[open.key].resize(open.openedSize);
    }
  }
  events.push_back("abandon " + open.key);
  open_.erase(found);
}

bool FakeHost::tryLock(const std::string& name) {
  std::string key = checkedKey(name, "lock");
  // A lock already held is granted again without an event and without using up a refusal. With
  // lockRefusals at 2, two calls fail and the third takes the lock.
  if (lockHeld) return true;
  if (lockRefusals > 0) {
    --lockRefusals;
    events.push_back("lock refused " + key);
    return false;
  }
  files_.try_emplace(key);
  lockHeld = true;
  events.push_back("lock " + key);
  return true;
}

void FakeHost::unlock() noexcept {
  if (lockHeld) events.push_back("unlock");
  lockHeld = false;
}

void FakeHost::writeConsole(std::string_view bytes) { console.append(bytes); }

void FakeHost::clearScreen() { ++screenClears; }

std::size_t FakeHost::readKeyboard(char* data, std::size_t size) {
  std::size_t count = std::min(size, keyboardInput.size());
  std::memcpy(data, keyboardInput.data(), count);
  keyboardInput.erase(0, count);
  return count;
}

ClockTime FakeHost::timeOfDay() {
  // Queued readings are handed out first, one a call; once they are used up the fixed time is
  // returned.
  if (times.empty()) return time;
  ClockTime reading = times.front();
  times.pop_front();
  return reading;
}

void FakeHost::pause(int ticks) {
  std::size_t index = pausesAsked.size();
  pausesAsked.push_back(ticks);
  // Nothing really sleeps. With keyAfterTicks holding just 3, a first pause of 10 records 3 ticks
  // waited and a second records the full 10, as does a key planned at tick 10 or later.
  int keyAt = index < keyAfterTicks.size() ? keyAfterTicks[index] : -1;
  pausesWaited.push_back(keyAt >= 0 && keyAt < ticks ? keyAt : ticks);
}

}  // namespace morvidan
