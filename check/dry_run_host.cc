/*
 * Lets the program run for real while its writes end in memory. Each name is turned into a key by
 * keyOf(), and the overlay holds the content under that key; a read takes the overlay first and
 * the real host otherwise. Opens for writing pass the write check, collect their bytes in an
 * OpenFile and reach the overlay only at commit(), so an abandoned file leaves no trace there.
 * Overlay and replacements outlast a run, which lets one dry run see what the one before wrote,
 * while clearCounts() resets just the counts and events.
 */
#include "check/dry_run_host.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/ascii_case.h"

namespace morvidan::check {

// Only real inputs hold something on the real host; the other kinds are plain memory.
DryRunHost::~DryRunHost() {
  for (auto& [handle, file] : files_) {
    if (file.kind == Kind::realInput) target().abandon(file.real);
  }
}

std::string DryRunHost::keyOf(const std::string& name) {
  // Replacements come first: the disk still has the old file under this name, and its identity
  // would lead back to the old content.
  if (auto replaced = replacements_.find(upperCased(name)); replaced != replacements_.end()) {
    return replaced->second;
  }
  try {
    if (std::optional<FileIdentity> identity = target().identify(name)) {
      return "file " + std::to_string(identity->device) + ":" + std::to_string(identity->inode);
    }
  } catch (const HostError&) {
    // The name leads nowhere the real host can look; the open will tell why.
  }
  // Upper case makes two spellings of a name that is not on the disk meet in one entry. identify()
  // and identifyAll() rely on the prefixes, so they must change together.
  return "name " + upperCased(name);
}

void DryRunHost::checkWrite(const std::string& name, WriteOpen how) {
  const bool replaced = replacements_.contains(upperCased(name));
  writeCheck_(name, how, replaced ? WriteTarget::replaced : WriteTarget::asItIs);
}

DryRunHost::OpenFile& DryRunHost::fileOf(FileHandle file) {
  auto found = files_.find(file);
  // Reached for a handle never given out or already closed.
  if (found == files_.end()) throw HostError{SystemResult::other, "file"};
  return found->second;
}

FileHandle DryRunHost::add(OpenFile file) {
  // Handles only count up, so a stale one cannot reach a file opened later.
  FileHandle handle = nextHandle_++;
  files_.emplace(handle, std::move(file));
  return handle;
}

std::optional<std::string> DryRunHost::written(const std::string& dosName) {
  auto found = overlay_.find(keyOf(dosName));
  if (found == overlay_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> DryRunHost::contentOf(const std::string& dosName) {
  if (std::optional<std::string> content = written(dosName)) return content;
  try {
    FileHandle handle = target().openInput(dosName);
    std::string data;
    try {
      data.resize(target().sizeOf(handle));
      // Cut to the bytes really read, in case fewer came than the size promised.
      data.resize(target().readAt(handle, 0, data.data(), data.size()));
    } catch (const HostError&) {
      // The handle must be given back here, as the outer catch no longer knows it.
      target().abandon(handle);
      return std::nullopt;
    }
    target().abandon(handle);
    return data;
  } catch (const HostError&) {
    return std::nullopt;
  }
}

bool DryRunHost::boardAppendReachesRuns(const std::string& dosName) {
  if (overlay_.contains(keyOf(dosName))) return true;
  try {
    // Opening is the test itself; the handle is dropped at once.
    target().abandon(target().openInput(dosName));
    return true;
  } catch (const HostError& error) {
    return error.result == SystemResult::fileNotFound;
  }
}

void DryRunHost::setContent(const std::string& dosName, std::string content) {
  overlay_[keyOf(dosName)] = std::move(content);
}

void DryRunHost::clearCounts() {
  // Files still open, the overlay and the replacements are left alone.
  pausedTicks_ = 0;
  consoleWrites_.clear();
  events_.clear();
}

std::optional<FileIdentity> DryRunHost::identify(const std::string& name) {
  const std::string key = keyOf(name);
  // Any other key names a file that exists on the disk and was not replaced, so the real host can
  // answer.
  if (!key.starts_with("new ") && !key.starts_with("name ")) return target().identify(name);
  // A name neither on the disk nor in the overlay has no identity. Otherwise the first question
  // makes one and later questions get the same.
  if (!overlay_.contains(key)) return std::nullopt;
  // A file only this dry run has made: an identity no file on the disk has.
  auto [entry, made] = createdIdentities_.try_emplace(
      key, FileIdentity{std::numeric_limits<std::uint64_t>::max(), createdIdentities_.size()});
  return entry->second;
}

std::vector<NameIdentity> DryRunHost::identifyAll(const std::vector<std::string>& names) {
  // The disk's files are identified together, as the run would have them.
  std::vector<NameIdentity> found = target().identifyAll(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string key = keyOf(names[i]);
    if ((key.starts_with("new ") || key.starts_with("name ")) && overlay_.contains(key)) {
      // Only these entries are overwritten: the real host knows nothing of a new file, and would
      // give a replaced one its old identity.
      found[i] = NameIdentity{identify(names[i]), std::nullopt, std::nullopt};
    }
  }
  return found;
}

// Records the outcome of an open whichever way it ends. The refusal is passed on unchanged, so the
// run meets the same error as without the record.
template <class Open>
FileHandle DryRunHost::logged(const std::string& name, Open&& open) {
  try {
    FileHandle handle = open();
    events_.push_back({FileEvent::Kind::opened, name, handle});
    return handle;
  } catch (const HostError&) {
    events_.push_back({FileEvent::Kind::refused, name, -1});
    throw;
  }
}

FileHandle DryRunHost::openInput(const std::string& name) {
  return logged(name, [&] {
    const std::string key = keyOf(name);
    if (auto found = overlay_.find(key); found != overlay_.end()) {
      // The reader gets a copy, so a commit made while it is open does not change what it reads.
      return add({Kind::memoryInput, -1, {}, key, found->second});
    }
    return add({Kind::realInput, target().openInput(name), {}, {}, {}});
  });
}

FileHandle DryRunHost::openOutput(const std::string& name) {
  return logged(name, [&] {
    // Checked before add(), so a refused open leaves no handle behind.
    checkWrite(name, WriteOpen::replace);
    return add({Kind::output, -1, name, keyOf(name), {}});
  });
}

FileHandle DryRunHost::openAppend(const std::string& name) {
  return logged(name, [&] {
    checkWrite(name, WriteOpen::append);
    // The old content is loaded at the open, so offsets count from the start of the whole file;
    // without any, it starts empty.
    return add({Kind::append, -1, {}, keyOf(name), contentOf(name).value_or("")});
  });
}

std::size_t DryRunHost::readAt(FileHandle file, std::uint64_t offset, char* data,
                               std::size_t size) {
  OpenFile& open = fileOf(file);
  if (open.kind == Kind::realInput) return target().readAt(open.real, offset, data, size);
  if (open.kind == Kind::output) throw HostError{SystemResult::accessDenied, "read"};
  // Besides reporting the end, this keeps the subtraction below from wrapping. With 10 bytes held,
  // a read of 8 at offset 6 gives 4.
  if (offset >= open.content.size()) return 0;
  std::size_t count = std::min<std::uint64_t>(size, open.content.size() - offset);
  std::memcpy(data, open.content.data() + offset, count);
  return count;
}

std::size_t DryRunHost::writeAt(FileHandle file, std::uint64_t offset, const char* data,
                                std::size_t size) {
  OpenFile& open = fileOf(file);
  if (open.kind == Kind::realInput || open.kind == Kind::memoryInput) {
    throw HostError{SystemResult::accessDenied, "write"};
  }
  // A write beyond the end fills the gap with zero bytes: 2 bytes at offset 6 of a 4-byte file
  // make it 8 long, with bytes 4 and 5 zero.
  if (open.content.size() < offset + size) open.content.resize(offset + size);
  std::memcpy(open.content.data() + offset, data, size);
  return size;
}

std::uint64_t DryRunHost::sizeOf(FileHandle file) {
  OpenFile& open = fileOf(file);
  if (open.kind == Kind::realInput) return target().sizeOf(open.real);
  return open.content.size();
}

void DryRunHost::commit(FileHandle file) {
  OpenFile& open = fileOf(file);
  if (open.kind == Kind::realInput) {
    // Nothing was written through an input, so closing it is all there is to do.
    target().abandon(open.real);
  } else if (open.kind == Kind::output) {
    // As the real commit, a refused one leaves the file open.
    try {
      checkWrite(open.name, WriteOpen::rename);
    } catch (const HostError&) {
      // The handle stays valid after this throw, and the run still has to abandon it.
      events_.push_back({FileEvent::Kind::refused, open.name, file});
      throw;
    }
    const std::string key = "new " + std::to_string(replacements_.size() + 1);
    replacements_[upperCased(open.name)] = key;
    overlay_[key] = std::move(open.content);
  } else if (open.kind == Kind::append) {
    // An append changes the file itself rather than replacing it, so it goes under the key found
    // at the open, where the file's other names find it too.
    overlay_[open.key] = std::move(open.content);
  }
  // Erased last, as `open` refers into the map until here.
  files_.erase(file);
  events_.push_back({FileEvent::Kind::closed, {}, file});
}

void DryRunHost::abandon(FileHandle file) noexcept {
  auto found = files_.find(file);
  // An unknown handle is ignored, so abandoning after a successful commit does no harm.
  if (found == files_.end()) return;
  if (found->second.kind == Kind::realInput) target().abandon(found->second.real);
  files_.erase(found);
  // Adding the event may need memory and throw, which would end the program in a noexcept
  // function.
  try {
    events_.push_back({FileEvent::Kind::closed, {}, file});
  } catch (...) {
    // Without memory for the event the abandon still stands.
  }
}

bool DryRunHost::tryLock(const std::string& name) {
  // Goes through logged() for the sake of a refusal, which stays in the events and leaves as an
  // exception. The -1 stands for no handle.
  logged(name, [&] {
    checkWrite(name, WriteOpen::lock);
    return FileHandle{-1};
  });
  // A lock held is no open file: the run is not at it when it fails later.
  events_.pop_back();
  return true;
}

}  // namespace morvidan::check
