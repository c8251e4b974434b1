#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "textfile/file_name.h"

namespace morvidan {

/// What a channel is opened for.
enum class OpenMode { input, output, append };

/// Byte 0x1A: reading sees the end of data there.
inline constexpr char kEndOfData = '\x1a';
/// Output leaves a channel in write-outs of this many bytes.
inline constexpr std::size_t kOutputBufferSize = 512;
/// Input is read ahead in blocks of this many bytes.
inline constexpr std::size_t kInputBlockSize = 32768;

/// One open file: its mode, its host file and its buffer. The reader and the writer work on it
/// through the few methods below; everything else belongs to Channels.
class Channel {
 public:
  Channel(Host& host, OpenMode mode, CompletedName name, FileHandle file);

  OpenMode mode() const { return mode_; }
  const CompletedName& name() const { return name_; }

  /// The next byte of data without taking it, or -1 at the end of data (the physical end or a
  /// byte 0x1A); once at the end it stays there until seekTo. Throws FailureCode 70, 75, 57.
  int peek() {
    if (index_ < visible_) return static_cast<unsigned char>(block_[index_]);
    return refill() ? static_cast<unsigned char>(block_[index_]) : -1;
  }
  /// Takes the byte that peek() showed.
  void skip() { ++index_; }
  /// The bytes of data that follow in the buffered block (empty only at the end of data).
  /// Throws FailureCode 70, 75, 57.
  std::string_view run() {
    if (index_ >= visible_ && !refill()) return {};
    return std::string_view(block_.data() + index_, visible_ - index_);
  }
  /// Takes `count` bytes of those that run() showed.
  void skipRun(std::size_t count) { index_ += count; }

  /// Marks the start of a write statement: when a write-out inside the statement fails, the
  /// channel goes back to this mark, so that running the statement again writes its bytes once.
  void beginStatement() {
    markBuffer_ = buffer_;
    markOffset_ = writeOffset_;
  }
  /// Adds bytes to the output buffer, writing it out whenever it is full.
  /// Throws FailureCode 61 (and the channel is lost), 52 (once lost), 70, 75, 57.
  void put(std::string_view bytes);

 private:
  friend class Channels;

  bool refill();
  void writeOut();
  void placeAppend();
  void giveUp() noexcept;
  void readPosition(std::uint64_t offset);
  [[noreturn]] void failSystem(const HostError& error, const char* what) const;

  Host& host_;
  OpenMode mode_;
  CompletedName name_;
  FileHandle file_;
  bool lost_ = false;
  // Input: the block read ahead, where it starts in the file, and how much of it is visible.
  std::vector<char> block_;
  std::uint64_t blockOffset_ = 0;
  std::size_t filled_ = 0;
  std::size_t index_ = 0;
  std::size_t visible_ = 0;
  bool atEnd_ = false;
  // Output: the buffer and where its first byte goes in the file.
  std::string buffer_;
  std::uint64_t writeOffset_ = 0;
  std::string markBuffer_;
  std::uint64_t markOffset_ = 0;
  // Append: the old bytes from the write start to the end, which writing may cover.
  std::uint64_t appendOffset_ = 0;
  std::string coveredBytes_;
  bool wroteOut_ = false;
};

/// The numbered channels 1 to 255 and the operations on them. A failed operation throws a
/// FailureCode; the channel stays open, except after a write-out accepted only in part.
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
  /// another channel), and by mode and system result 53, 54, 67, 68, 70, 75, 76.
  void openChannel(std::string_view path, int channel, OpenMode mode);
  /// Writes out the buffer of an output or append channel and closes it, keeping what was
  /// written; a free channel is skipped. Throws FailureCode 61 (also again for a channel lost
  /// to a write-out accepted only in part, which never reached its file), 70, 75.
  void closeChannel(int channel);
  /// Closes every open channel as closeChannel does; lost channels are forgotten.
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

  /// The input channel `channel`. Throws FailureCode 52 (not open), 62 (output or append).
  Channel& inputChannel(int channel);
  /// The output or append channel `channel`. Throws FailureCode 52 (not open), 54 (input).
  Channel& outputChannel(int channel);

  /// Takes the cross-process lock on the lock file `path`. Throws FailureCode 70 when another
  /// process holds it, and the open codes of an append when the lock file cannot be opened.
  void lockFile(std::string_view path);
  /// Lets go of the lock, if held. Never fails.
  void unlockFile() noexcept;

 private:
  bool isOpen(int channel) const;
  Channel& openOn(int channel);
  void checkFree(int channel, const CompletedName& name, OpenMode mode) const;
  FileHandle systemOpen(const CompletedName& name, OpenMode mode);

  Host& host_;
  // A channel lost to a write-out accepted only in part keeps its slot, marked lost, until the
  // number is opened again or every channel is closed or given up.
  std::array<std::unique_ptr<Channel>, 256> open_;
};

/// Rounds a position to the nearest whole number, ties to even, as a signed 32-bit number;
/// positions below that range give its lowest value. Throws FailureCode 6 above the range.
std::int32_t roundPosition(float position);

}  // namespace morvidan
