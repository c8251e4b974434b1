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

// The completed name; a name that cannot be completed fails with the open and the name as
// given, like every other failure of an open.
CompletedName completedForOpen(std::string_view path, Host& host) {
  try {
    return completeName(path, host);
  } catch (const FailureCode& failed) {
    throw FailureCode(failed.code(),
                      "open of " + upperCased(path) + " (" + failed.location() + ")");
  }
}

}  // namespace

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

Channels::Channels(Host& host) : host_(host) {}

Channels::~Channels() { abandonAll(); }

bool Channels::isOpen(int channel) const {
  return validNumber(channel) && open_[channel] && !open_[channel]->lost();
}

Channel& Channels::openOn(int channel) {
  if (!isOpen(channel)) {
    throw FailureCode(failure::kBadFileNameOrNumber, "channel " + std::to_string(channel));
  }
  return *open_[channel];
}

void Channels::checkFree(int channel, const CompletedName& name, OpenMode mode) const {
  if (!validNumber(channel)) {
    throw FailureCode(failure::kBadFileNameOrNumber, "channel " + std::to_string(channel));
  }
  if (isOpen(channel)) throw FailureCode(failure::kFileAlreadyOpen, "open of " + name.upper);
  if (mode == OpenMode::input || name.device != Device::none) return;
  for (const auto& other : open_) {
    if (other && !other->lost() && other->name().upper == name.upper) {
      throw FailureCode(failure::kFileAlreadyOpen, "open of " + name.upper);
    }
  }
}

FileHandle Channels::systemOpen(const CompletedName& name, OpenMode mode) {
  if (name.device == Device::unavailable) {
    throw FailureCode(failure::kDeviceUnavailable, "open of " + name.upper);
  }
  if (name.device != Device::none) {
    bool reads = name.device == Device::keyboard;
    if (reads != (mode == OpenMode::input)) {
      throw FailureCode(failure::kBadFileMode, "open of " + name.upper);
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
  if (path.empty()) throw FailureCode(failure::kBadFileNameOrNumber, "open of an empty name");
  CompletedName name = completedForOpen(path, host_);
  checkFree(channel, name, mode);
  FileHandle file = systemOpen(name, mode);
  open_[channel] = std::make_unique<Channel>(host_, mode, std::move(name), file);
}

void Channels::closeChannel(int channel) {
  if (!validNumber(channel) || !open_[channel]) return;
  if (open_[channel]->lost()) {
    // What was written on it never reached the file: closing must not pass for success.
    throw FailureCode(failure::kDiskFull, "close of " + open_[channel]->name().upper);
  }
  open_[channel]->close();
  open_[channel].reset();
}

void Channels::closeAll() {
  std::optional<FailureCode> first;
  for (int number = 1; number <= 255; ++number) {
    // A lost channel's failure was reported when it was lost.
    if (open_[number] && open_[number]->lost()) open_[number].reset();
    try {
      closeChannel(number);
    } catch (const FailureCode& failed) {
      if (!first) first = failed;
    }
    // A channel lost while closing is forgotten too; its failure is the one thrown below.
    if (open_[number] && open_[number]->lost()) open_[number].reset();
  }
  if (first) throw *first;
}

void Channels::abandonAll() noexcept {
  for (auto& open : open_) {
    if (open) open->abandon();
    open.reset();
  }
}

std::int32_t Channels::lengthOf(int channel) { return openOn(channel).length(); }

void Channels::seekTo(int channel, std::int32_t position) {
  Channel& open = openOn(channel);
  if (position <= 0) {
    throw FailureCode(failure::kBadRecordNumber, "seek of " + open.name().upper);
  }
  open.placeAt(static_cast<std::uint64_t>(position) - 1);
}

bool Channels::atEnd(int channel) {
  Channel& open = openOn(channel);
  if (open.mode() != OpenMode::input) {
    throw FailureCode(failure::kBadFileMode, "end test of " + open.name().upper);
  }
  return open.peek() < 0;
}

Channel& Channels::inputChannel(int channel) {
  Channel& open = openOn(channel);
  if (open.mode() != OpenMode::input) {
    throw FailureCode(failure::kInputPastEnd, "read of " + open.name().upper);
  }
  return open;
}

Channel& Channels::outputChannel(int channel) {
  Channel& open = openOn(channel);
  if (open.mode() == OpenMode::input) {
    throw FailureCode(failure::kBadFileMode, "write of " + open.name().upper);
  }
  return open;
}

std::int32_t roundPosition(float position) {
  double whole = std::nearbyint(static_cast<double>(position));
  // Any position below the range is still a position below 1, which seeking refuses with 63.
  if (whole < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  if (!(whole <= std::numeric_limits<std::int32_t>::max())) {
    throw FailureCode(failure::kOverflow, "position");
  }
  return static_cast<std::int32_t>(whole);
}

}  // namespace morvidan
