#include "textfile/channels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "textfile/failure_code.h"

namespace morvidan {

namespace {

bool validNumber(int channel) { return channel >= 1 && channel <= 255; }

// The failure code of a system open that failed, by mode.
std::uint16_t openFailure(SystemResult result, OpenMode mode) {
  switch (result) {
    case SystemResult::pathNotFound:
      return failure::pathNotFound;
    case SystemResult::sharingViolation:
      return failure::permissionDenied;
    case SystemResult::accessDenied:
      return failure::pathFileAccessError;
    case SystemResult::directoryFull:
      return mode == OpenMode::input ? failure::fileNotFound : failure::tooManyFiles;
    case SystemResult::fileNotFound:
      return failure::fileNotFound;
    case SystemResult::noHandleLeft:
    case SystemResult::other:
      break;
  }
  switch (mode) {
    case OpenMode::input:
      return failure::fileNotFound;
    case OpenMode::output:
      return failure::tooManyFiles;
    case OpenMode::append:
      break;
  }
  return failure::pathFileAccessError;
}

}  // namespace

Channel::Channel(Host& host, OpenMode mode, CompletedName name, FileHandle file)
    : host_(host), mode_(mode), name_(std::move(name)), file_(file) {
  if (mode_ == OpenMode::input) block_.resize(kInputBlockSize);
}

void Channel::failSystem(const HostError& error, const char* what) const {
  std::uint16_t code = error.result == SystemResult::sharingViolation
                           ? failure::permissionDenied
                           : failure::pathFileAccessError;
  if (name_.device != Device::none) code = failure::deviceIoError;
  throw FailureCode(code, std::string(what) + " of " + name_.upper);
}

bool Channel::refill() {
  if (atEnd_) return false;
  if (visible_ < filled_) {
    // A byte 0x1A hides everything behind it.
    atEnd_ = true;
    return false;
  }
  blockOffset_ += filled_;
  filled_ = index_ = visible_ = 0;
  try {
    filled_ = name_.device == Device::keyboard
                  ? host_.readKeyboard(block_.data(), block_.size())
                  : host_.readAt(file_, blockOffset_, block_.data(), block_.size());
  } catch (const HostError& error) {
    failSystem(error, "read");
  }
  const void* mark = std::memchr(block_.data(), kEndOfData, filled_);
  visible_ = mark ? static_cast<const char*>(mark) - block_.data() : filled_;
  if (visible_ == 0) {
    atEnd_ = true;
    return false;
  }
  return true;
}

void Channel::readPosition(std::uint64_t offset) {
  blockOffset_ = offset;
  filled_ = index_ = visible_ = 0;
  atEnd_ = false;
}

void Channel::put(std::string_view bytes) {
  if (lost_) throw FailureCode(failure::badFileNameOrNumber, "write of " + name_.upper);
  while (!bytes.empty()) {
    std::size_t room = kOutputBufferSize - buffer_.size();
    std::size_t taken = std::min(room, bytes.size());
    buffer_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (buffer_.size() < kOutputBufferSize) continue;
    try {
      writeOut();
    } catch (const FailureCode&) {
      // Bytes already written behind the mark are written over when the statement runs again.
      buffer_ = markBuffer_;
      writeOffset_ = markOffset_;
      throw;
    }
  }
}

void Channel::writeOut() {
  if (buffer_.empty() || lost_) return;
  if (name_.device != Device::none) {
    host_.writeConsole(buffer_);
    buffer_.clear();
    return;
  }
  std::size_t accepted = 0;
  wroteOut_ = true;
  try {
    accepted = host_.writeAt(file_, writeOffset_, buffer_.data(), buffer_.size());
  } catch (const HostError& error) {
    failSystem(error, "write");
  }
  if (accepted < buffer_.size()) {
    // The buffered bytes are lost with the channel; its file keeps what it had before.
    giveUp();
    lost_ = true;
    buffer_.clear();
    throw FailureCode(failure::diskFull, "write of " + name_.upper);
  }
  writeOffset_ += accepted;
  buffer_.clear();
}

void Channel::placeAppend() {
  // Writing starts at the first 0x1A among the last 128 bytes, so a trailing end mark goes.
  try {
    std::uint64_t size = host_.sizeOf(file_);
    std::uint64_t start = size > 128 ? size - 128 : 0;
    char tail[128];
    std::size_t count = host_.readAt(file_, start, tail, static_cast<std::size_t>(size - start));
    const void* mark = std::memchr(tail, kEndOfData, count);
    appendOffset_ = size;
    if (mark) {
      std::size_t at = static_cast<const char*>(mark) - tail;
      appendOffset_ = start + at;
      coveredBytes_.assign(tail + at, count - at);
    }
  } catch (const HostError& error) {
    failSystem(error, "open");
  }
  writeOffset_ = markOffset_ = appendOffset_;
}

void Channel::giveUp() noexcept {
  if (file_ < 0) return;
  if (mode_ == OpenMode::append && wroteOut_ && !coveredBytes_.empty()) {
    // Cutting back to the old length alone would leave the end mark written over.
    try {
      host_.writeAt(file_, appendOffset_, coveredBytes_.data(), coveredBytes_.size());
    } catch (const HostError&) {
      // The file is cut back all the same; only the covered bytes may stay changed.
    }
  }
  host_.abandon(file_);
}

Channels::Channels(Host& host) : host_(host) {}

Channels::~Channels() { abandonAll(); }

bool Channels::isOpen(int channel) const {
  return validNumber(channel) && open_[channel] && !open_[channel]->lost_;
}

Channel& Channels::openOn(int channel) {
  if (!isOpen(channel)) {
    throw FailureCode(failure::badFileNameOrNumber, "channel " + std::to_string(channel));
  }
  return *open_[channel];
}

void Channels::checkFree(int channel, const CompletedName& name, OpenMode mode) const {
  if (!validNumber(channel)) {
    throw FailureCode(failure::badFileNameOrNumber, "channel " + std::to_string(channel));
  }
  if (isOpen(channel)) throw FailureCode(failure::fileAlreadyOpen, "open of " + name.upper);
  if (mode == OpenMode::input || name.device != Device::none) return;
  for (const auto& other : open_) {
    if (other && !other->lost_ && other->name().upper == name.upper) {
      throw FailureCode(failure::fileAlreadyOpen, "open of " + name.upper);
    }
  }
}

FileHandle Channels::systemOpen(const CompletedName& name, OpenMode mode) {
  if (name.device == Device::unavailable) {
    throw FailureCode(failure::deviceUnavailable, "open of " + name.upper);
  }
  if (name.device != Device::none) {
    bool reads = name.device == Device::keyboard;
    if (reads != (mode == OpenMode::input)) {
      throw FailureCode(failure::badFileMode, "open of " + name.upper);
    }
    return -1;
  }
  try {
    switch (mode) {
      case OpenMode::input:
        return host_.openInput(name.written);
      case OpenMode::output:
        return host_.openOutput(name.written);
      case OpenMode::append:
        return host_.openAppend(name.written);
    }
  } catch (const HostError& error) {
    throw FailureCode(openFailure(error.result, mode), "open of " + name.upper);
  }
  return -1;
}

void Channels::openChannel(std::string_view path, int channel, OpenMode mode) {
  if (path.empty()) throw FailureCode(failure::badFileNameOrNumber, "empty file name");
  CompletedName name = completeName(path, host_);
  checkFree(channel, name, mode);
  FileHandle file = systemOpen(name, mode);
  auto opened = std::make_unique<Channel>(host_, mode, std::move(name), file);
  if (mode == OpenMode::append && file >= 0) {
    try {
      opened->placeAppend();
    } catch (...) {
      host_.abandon(file);
      throw;
    }
  }
  open_[channel] = std::move(opened);
}

void Channels::closeChannel(int channel) {
  if (!validNumber(channel) || !open_[channel]) return;
  if (open_[channel]->lost_) {
    // What was written on it never reached the file: closing must not pass for success.
    throw FailureCode(failure::diskFull, "close of channel " + std::to_string(channel));
  }
  Channel& open = *open_[channel];
  if (open.mode() == OpenMode::input) {
    // Nothing was written on an input channel; letting go of its file cannot fail.
    if (open.file_ >= 0) host_.abandon(open.file_);
    open_[channel].reset();
    return;
  }
  open.writeOut();
  if (open.file_ >= 0) {
    try {
      host_.commit(open.file_);
    } catch (const HostError& error) {
      open.failSystem(error, "close");
    }
  }
  open_[channel].reset();
}

void Channels::closeAll() {
  std::optional<FailureCode> first;
  for (int number = 1; number <= 255; ++number) {
    // A lost channel's failure was reported when it was lost.
    if (open_[number] && open_[number]->lost_) open_[number].reset();
    try {
      closeChannel(number);
    } catch (const FailureCode& failed) {
      if (!first) first = failed;
    }
    // A channel lost while closing is forgotten too; its failure is the one thrown below.
    if (open_[number] && open_[number]->lost_) open_[number].reset();
  }
  if (first) throw *first;
}

void Channels::abandonAll() noexcept {
  for (auto& open : open_) {
    if (open && !open->lost_) open->giveUp();
    open.reset();
  }
  unlockFile();
}

std::int32_t Channels::lengthOf(int channel) {
  Channel& open = openOn(channel);
  if (open.name().device != Device::none) return 0;
  if (open.mode() != OpenMode::input) open.writeOut();
  try {
    std::uint64_t size = host_.sizeOf(open.file_);
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(size, std::numeric_limits<std::int32_t>::max()));
  } catch (const HostError& error) {
    open.failSystem(error, "length");
  }
}

void Channels::seekTo(int channel, std::int32_t position) {
  Channel& open = openOn(channel);
  if (position <= 0) {
    throw FailureCode(failure::badRecordNumber, "seek of " + open.name().upper);
  }
  if (open.name().device != Device::none) return;
  if (open.mode() == OpenMode::input) {
    open.readPosition(static_cast<std::uint64_t>(position) - 1);
  } else {
    open.writeOut();
    open.writeOffset_ = static_cast<std::uint64_t>(position) - 1;
  }
}

bool Channels::atEnd(int channel) {
  Channel& open = openOn(channel);
  if (open.mode() != OpenMode::input) {
    throw FailureCode(failure::badFileMode, "end test of " + open.name().upper);
  }
  return open.peek() < 0;
}

Channel& Channels::inputChannel(int channel) {
  Channel& open = openOn(channel);
  if (open.mode() != OpenMode::input) {
    throw FailureCode(failure::inputPastEnd, "read of " + open.name().upper);
  }
  return open;
}

Channel& Channels::outputChannel(int channel) {
  Channel& open = openOn(channel);
  if (open.mode() == OpenMode::input) {
    throw FailureCode(failure::badFileMode, "write of " + open.name().upper);
  }
  return open;
}

void Channels::lockFile(std::string_view path) {
  CompletedName name = completeName(path, host_);
  bool taken = false;
  try {
    taken = host_.tryLock(name.written);
  } catch (const HostError& error) {
    throw FailureCode(openFailure(error.result, OpenMode::append), "lock of " + name.upper);
  }
  if (!taken) throw FailureCode(failure::permissionDenied, "lock of " + name.upper);
}

void Channels::unlockFile() noexcept { host_.unlock(); }

std::int32_t roundPosition(float position) {
  double whole = std::nearbyint(static_cast<double>(position));
  // Any position below the range is still a position below 1, which seeking refuses with 63.
  if (whole < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  if (!(whole <= std::numeric_limits<std::int32_t>::max())) {
    throw FailureCode(failure::overflow, "position");
  }
  return static_cast<std::int32_t>(whole);
}

}  // namespace morvidan
