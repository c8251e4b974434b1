#include "textfile/channel.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "textfile/failure_code.h"

namespace morvidan {

Channel::Channel(Host& host, OpenMode mode, CompletedName name, FileHandle file)
    : host_(host), mode_(mode), name_(std::move(name)), file_(file) {
  if (mode_ == OpenMode::input) block_.resize(kInputBlockSize);
  if (mode_ != OpenMode::append || file_ < 0) return;
  try {
    placeAppend();
  } catch (...) {
    // The destructor does not run for a channel that was never made.
    host_.abandon(file_);
    throw;
  }
}

Channel::~Channel() { abandon(); }

void Channel::failSystem(const HostError& error, const char* what) const {
  std::uint16_t code = error.result == SystemResult::sharingViolation
                           ? failure::kPermissionDenied
                           : failure::kPathFileAccessError;
  if (name_.device != Device::none) code = failure::kDeviceIoError;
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

void Channel::put(std::string_view bytes) {
  if (lost_) throw FailureCode(failure::kBadFileNameOrNumber, "write of " + name_.upper);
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
    abandon();
    lost_ = true;
    buffer_.clear();
    throw FailureCode(failure::kDiskFull, "write of " + name_.upper);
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

std::int32_t Channel::length() {
  if (name_.device != Device::none) return 0;
  if (mode_ != OpenMode::input) writeOut();
  try {
    std::uint64_t size = host_.sizeOf(file_);
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(size, std::numeric_limits<std::int32_t>::max()));
  } catch (const HostError& error) {
    failSystem(error, "length");
  }
}

void Channel::placeAt(std::uint64_t offset) {
  if (name_.device != Device::none) return;
  if (mode_ == OpenMode::input) {
    blockOffset_ = offset;
    filled_ = index_ = visible_ = 0;
    atEnd_ = false;
    return;
  }
  writeOut();
  writeOffset_ = offset;
}

void Channel::close() {
  if (mode_ == OpenMode::input) {
    // Nothing was written on an input channel; letting go of its file cannot fail.
    abandon();
    return;
  }
  writeOut();
  if (file_ < 0) return;
  try {
    host_.commit(file_);
  } catch (const HostError& error) {
    failSystem(error, "close");
  }
  file_ = -1;
}

void Channel::abandon() noexcept {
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
  file_ = -1;
}

}  // namespace morvidan
