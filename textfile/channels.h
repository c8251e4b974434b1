#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/host.h"
#include "textfile/channel.h"
#include "textfile/file_name.h"

namespace morvidan {

/// The highest channel number.
inline constexpr int kHighestChannel = 255;

/// The numbered channels 1 to 255 and the operations on them. A failed operation throws a
/// FailureCode; the channel stays open (a write-out or close that failed starts its file anew
/// on the next try, see Channel).
///
/// Closing a channel keeps what was written: an output takes its file's place whole, an append
/// stays. abandonAll() instead gives up every open channel: outputs leave their files as they
/// were and appends are cut back, so a step given up never leaves a file half-written.
class Channels {
 public:
  /// The channels of one run over `host`; all are free.
  explicit Channels(Host& host);
  /// Abandons whatever is still open.
  ~Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  /// Opens `path` on `channel` for `mode`. Throws FailureCode 52 (empty name, channel outside
  /// 1-255), 64 or 68 (name), 55 (channel open, or the file open for output or append on
  /// another channel), and by mode and system result 53, 54, 57, 67, 68, 70, 75, 76.
  void openChannel(std::string_view path, int channel, OpenMode mode);
  /// Writes out the buffer of an output or append channel and closes it, keeping what was
  /// written; a free channel is skipped. Throws FailureCode 61, 70, 75, 57, and those of opening
  /// when the channel's file is started anew; the channel then stays open.
  void closeChannel(int channel);
  /// Closes every open channel as closeChannel does; those that fail stay open.
  /// Throws what closeChannel throws, after trying the others.
  void closeAll();
  /// Gives up every open channel without keeping anything written on it. Never fails.
  void abandonAll() noexcept;

  /// The file's size in bytes (an output or append channel is written out first), at most
  /// 2,147,483,647. Throws FailureCode 52, 61, 70, 75.
  std::int32_t lengthOf(int channel);
  /// Places the channel at 1-based byte `position`: the next byte read is the file's byte at
  /// offset position - 1. Throws FailureCode 52, 63 (position 0 or below), 61, 70, 75.
  void seekTo(int channel, std::int32_t position);
  /// True at the end of data of an input channel (physical end or byte 0x1A next); stays true
  /// until seekTo or close. Throws FailureCode 52, 54 (output or append channel), 70, 75.
  bool atEnd(int channel);

  /// The file open on `channel`, or null when the channel is free or outside 1-255.
  const Channel* file(int channel) const {
    return isOpen(channel) ? open_[channel].get() : nullptr;
  }
  /// The input channel `channel`. Throws FailureCode 52 (not open), 62 (output or append).
  Channel& inputChannel(int channel);
  /// The output or append channel `channel`. Throws FailureCode 52 (not open), 54 (input).
  Channel& outputChannel(int channel);

 private:
  bool isOpen(int channel) const;
  Channel& openOn(int channel);
  void checkFree(int channel, const CompletedName& name, OpenMode mode) const;

  Host& host_;
  std::array<std::unique_ptr<Channel>, 256> open_;
};

/// Rounds a position to the nearest whole number, ties to even, as a signed 32-bit number;
/// positions below that range give its lowest value. Throws FailureCode 6 above the range.
std::int32_t roundPosition(float position);

}  // namespace morvidan
