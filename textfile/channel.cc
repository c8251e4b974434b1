#include "textfile/channel.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "textfile/failure_code.h"

namespace morvidan {

std::uint16_t openFailure(SystemResult result, OpenMode mode) {
  switch (result) {
    case SystemResult::pathNotFound:
      return failure::kPathNotFound;
    case SystemResult::sharingViolation:
      return failure::kPermissionDenied;
    case SystemResult::accessDenied:
      return failure::kPathFileAccessError;
    case SystemResult::directoryFull:
      return mode == OpenMode::input ? failure::kFileNotFound : failure::kTooManyFiles;
    case SystemResult::fileNotFound:
      return failure::kFileNotFound;
    case SystemResult::deviceIoError:
      return failure::kDeviceIoError;
    case SystemResult::noHandleLeft:
    case SystemResult::other:
      break;
  }
  switch (mode) {
    case OpenMode::input:
      return failure::kFileNotFound;
    case OpenMode::output:
      return failure::kTooManyFiles;
    case OpenMode::append:
      break;
  }
  return failure::kPathFileAccessError;
}

FileHandle openHostFile(Host& host, const CompletedName& name, OpenMode mode) {
  if (name.device == Device::unavailable) {
    throw FailureCode::on(failure::kDeviceUnavailable, "open", name.upper);
  }
  if (name.device != Device::none) {
    bool reads = name.device == Device::keyboard;
    if (reads != (mode == OpenMode::input)) {
      throw FailureCode::on(failure::kBadFileMode, "open", name.upper);
    }
    return -1;
  }
  try {
    switch (mode) {
      case OpenMode::input:
        return host.openInput(name.written);
      case OpenMode::output:
        return host.openOutput(name.written);
      case OpenMode::append:
        return host.openAppend(name.written);
    }
  } catch (const HostError& error) {
    throw FailureCode::on(openFailure(error.result, mode), "open", name.upper);
  }
  return -1;
}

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
  writeOffset_ = markOffset_ = appendOffset_;
}

Channel::~Channel() { abandon(); }

void Channel::failSystem(const HostError& error, const char* what) const {
  std::uint16_t code = failure::kPathFileAccessError;
  if (error.result == SystemResult::sharingViolation) code = failure::kPermissionDenied;
  // A flush that finds the disk full loses what a write-out accepted in part would.
  if (error.result == SystemResult::directoryFull) code = failure::kDiskFull;
  if (error.result == SystemResult::deviceIoError || name_.device != Device::none) {
    code = failure::kDeviceIoError;
  }
  throw FailureCode::on(code, what, name_.upper);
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
      written_.resize(std::min(written_.size(), markWritten_));
      throw;
    }
  }
}

void Channel::writeOut() {
  if (buffer_.empty()) return;
  if (name_.device != Device::none) {
    host_.writeConsole(buffer_);
    buffer_.clear();
    return;
  }
  startAnew();
  writeWhole(writeOffset_, buffer_);
  std::uint64_t start = mode_ == OpenMode::append ? appendOffset_ : 0;
  written_.emplace_back(writeOffset_ - start, buffer_);
  writeOffset_ += buffer_.size();
  buffer_.clear();
}

void Channel::writeWhole(std::uint64_t offset, std::string_view bytes) {
  wroteOut_ = true;
  std::size_t accepted = 0;
  try {
    accepted = host_.writeAt(file_, offset, bytes.data(), bytes.size());
  } catch (const HostError& error) {
    giveUpFile();
    failSystem(error, "write");
  }
  if (accepted < bytes.size()) {
    // The file keeps what it had before; the bytes are written again when it is started anew.
    giveUpFile();
    throw FailureCode::on(failure::kDiskFull, "write", name_.upper);
  }
}

void Channel::giveUpFile() noexcept {
  abandon();
  givenUp_ = true;
}

void Channel::startAnew() {
  if (!givenUp_) return;
  file_ = openHostFile(host_, name_, mode_);
  givenUp_ = false;
  wroteOut_ = false;
  std::uint64_t start = 0;
  if (mode_ == OpenMode::append) {
    std::uint64_t oldStart = appendOffset_;
    try {
      placeAppend();
    } catch (const FailureCode&) {
      giveUpFile();
      throw;
    }
    // The file may have grown or shrunk since: what the channel wrote follows its new end.
    writeOffset_ = writeOffset_ - oldStart + appendOffset_;
    markOffset_ = markOffset_ - oldStart + appendOffset_;
    start = appendOffset_;
  }
  for (const auto& [offset, bytes] : written_) writeWhole(start + offset, bytes);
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
}

std::int32_t Channel::length() {
  if (name_.device != Device::none) return 0;
  if (mode_ != OpenMode::input) {
    writeOut();
    startAnew();
  }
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
  if (name_.device != Device::none) return;
  startAnew();
  if (file_ < 0) return;
  try {
    host_.commit(file_);
  } catch (const HostError& error) {
    // A handle whose flush failed may have lost bytes it would never report again.
    giveUpFile();
    failSystem(error, "close");
  }
  file_ = -1;
}

void Channel::abandon() noexcept {
  givenUp_ = false;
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
