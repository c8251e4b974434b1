/*
 * Keeps a table of open files indexed directly by channel number and turns misuse of a number,
 * name or mode into a FailureCode. Opening completes the name, checks the slot and the other
 * channels, and only then asks the host for the file, so a refused check leaves the disk
 * untouched. Later calls look the slot up first, then check the mode or position where that
 * matters, and leave buffering and file work to the Channel found there. A slot is emptied only
 * after its close succeeded or its file was abandoned.
 */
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
    std::string file = upperCased(path);
    std::string location = "open of " + file + " (" + failed.location() + ")";
    throw FailureCode(failed.code(), std::move(location), {"open", std::move(file)});
  }
}

}  // namespace

Channels::Channels(Host& host) : host_(host) {}

Channels::~Channels() { abandonAll(); }

bool Channels::isOpen(int channel) const {
  // The range test must come first: it keeps a number such as 256 or -1 from indexing the array.
  return validNumber(channel) && open_[channel] != nullptr;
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
  if (isOpen(channel)) throw FailureCode::on(failure::kFileAlreadyOpen, "open", name.upper);
  if (mode == OpenMode::input || name.device != Device::none) return;
  // Completed names are compared, so different spellings of one path match. The other channel's
  // mode does not matter: a file being read also blocks an output or append.
  for (const auto& other : open_) {
    if (other && other->name().upper == name.upper) {
      throw FailureCode::on(failure::kFileAlreadyOpen, "open", name.upper);
    }
  }
}

void Channels::openChannel(std::string_view path, int channel, OpenMode mode) {
  if (path.empty()) throw FailureCode(failure::kBadFileNameOrNumber, "open of an empty name");
  CompletedName name = completedForOpen(path, host_);
  checkFree(channel, name, mode);
  FileHandle file = openHostFile(host_, name, mode);
  // The slot is filled last, so a throw from the host open or from the Channel constructor leaves
  // the number free.
  open_[channel] = std::make_unique<Channel>(host_, mode, std::move(name), file);
}

void Channels::closeChannel(int channel) {
  if (!validNumber(channel) || !open_[channel]) return;
  open_[channel]->close();
  // Reached only when close() did not throw; after a failure the slot keeps the channel and its
  // bytes for another try.
  open_[channel].reset();
}

void Channels::closeAll() {
  std::optional<FailureCode> first;
  for (int number = 1; number <= 255; ++number) {
    try {
      closeChannel(number);
    } catch (const FailureCode& failed) {
      // Later failures are dropped, so the caller sees the one from the lowest channel number.
      if (!first) first = failed;
    }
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
    throw FailureCode::on(failure::kBadRecordNumber, "seek", open.name().upper);
  }
  // Position 1 becomes offset 0.
  open.placeAt(static_cast<std::uint64_t>(position) - 1);
}

bool Channels::atEnd(int channel) {
  Channel& open = openOn(channel);
  if (open.mode() != OpenMode::input) {
    throw FailureCode::on(failure::kBadFileMode, "end test", open.name().upper);
  }
  return open.peek() < 0;
}

Channel& Channels::inputChannel(int channel) {
  Channel& open = openOn(channel);
  if (open.mode() != OpenMode::input) {
    throw FailureCode::on(failure::kInputPastEnd, "read", open.name().upper);
  }
  return open;
}

Channel& Channels::outputChannel(int channel) {
  Channel& open = openOn(channel);
  if (open.mode() == OpenMode::input) {
    throw FailureCode::on(failure::kBadFileMode, "write", open.name().upper);
  }
  return open;
}

std::int32_t roundPosition(float position) {
  // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. Double holds both 32-bit limits
  // exactly, so the comparisons below are exact.
  double whole = std::nearbyint(static_cast<double>(position));
  // Any position below the range is still a position below 1, which seeking refuses with 63.
  if (whole < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  // Written as a negation so that NaN, which fails every comparison, is refused along with
  // 2147483648.
  if (!(whole <= std::numeric_limits<std::int32_t>::max())) {
    throw FailureCode(failure::kOverflow, "position");
  }
  return static_cast<std::int32_t>(whole);
}

}  // namespace morvidan
