#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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

/// Opens `name`'s file on the host for `mode` (-1 for a device). Throws FailureCode by mode
/// and system result (openFailure) and 68 or 54 for a device that cannot be used so.
FileHandle openHostFile(Host& host, const CompletedName& name, OpenMode mode);

/// The failure code of a system open that failed with `result`, by mode.
std::uint16_t openFailure(SystemResult result, OpenMode mode);

/// One open file: its mode, its host file, its buffer and its position. Closing keeps what was
/// written (an output takes its file's place whole, an append stays); abandoning keeps nothing
/// of it (an output leaves its file as it was, an append is cut back). A channel destroyed
/// while still open is abandoned.
///
/// A write-out or close that fails gives the host file up at once (an output's replacement is
/// dropped, an append cut back), so that nothing of a failed handle is trusted or flushed again;
/// the channel keeps every byte it wrote out, and its next write-out, length or close starts the
/// file anew: the file opened again for its mode, an append placed again, and those bytes written
/// again. A failure that has passed by then costs nothing.
class Channel {
 public:
  /// Takes over `file`, opened by the host for `mode` (-1 for a device). An append is placed
  /// at its file's end, before a 0x1A among the last 128 bytes; when that fails the file is
  /// given up and FailureCode 70, 75 or 57 thrown.
  Channel(Host& host, OpenMode mode, CompletedName name, FileHandle file);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  OpenMode mode() const { return mode_; }
  const CompletedName& name() const { return name_; }
  /// True while the channel has given up its host file after a failure, to start it anew.
  bool givenUp() const { return givenUp_; }

  /// The next byte of data without taking it, or -1 at the end of data (the physical end or a
  /// byte 0x1A); once at the end it stays there until placeAt. Throws FailureCode 70, 75, 57.
  int peek() {
    if (index_ < visible_) return static_cast<unsigned char>(block_[index_]);
    return refill() ? static_cast<unsigned char>(block_[index_]) : -1;
  }
  /// Takes the byte that peek() showed.
  void skip() { ++index_; }
  /// The bytes of data that follow in the buffered block (empty only at the end of data).
  /// Throws FailureCode 70, 75, 57.
  std::string_view bufferedData() {
    if (index_ >= visible_ && !refill()) return {};
    return std::string_view(block_.data() + index_, visible_ - index_);
  }
  /// Takes `count` bytes of those that bufferedData() showed.
  void skipBuffered(std::size_t count) { index_ += count; }

  /// Marks the start of a write statement: when a write-out inside the statement fails, the
  /// channel goes back to this mark, so that running the statement again writes its bytes once.
  void beginStatement() {
    markBuffer_ = buffer_;
    markOffset_ = writeOffset_;
    markWritten_ = written_.size();
  }
  /// Adds bytes to the output buffer, writing it out whenever it is full. Throws FailureCode
  /// 61 (the disk took only part of it), 70, 75, 57, and those of openHostFile when the file is
  /// started anew.
  void put(std::string_view bytes);

  /// The file's size in bytes (an output or append channel is written out first), at most
  /// 2,147,483,647; 0 for a device. Throws FailureCode 61, 70, 75, 57.
  std::int32_t length();
  /// Places the channel at byte `offset` of its file: the next byte read or written is there
  /// (output is written out first). A device stays as it is. Throws FailureCode 61, 70, 75, 57.
  void placeAt(std::uint64_t offset);

  /// Writes out the buffer and lets go of the file, keeping what was written; an input's file
  /// is let go without fail. Throws FailureCode 61, 70, 75, 57, and the channel stays open
  /// (its file given up, to be started anew by the next close).
  void close();
  /// Lets go of the file without keeping anything written on it. Never fails.
  void abandon() noexcept;

 private:
  bool refill();
  void writeOut();
  // Writes `bytes` at `offset` whole, or gives the file up and throws FailureCode 61, 70, 75, 57.
  void writeWhole(std::uint64_t offset, std::string_view bytes);
  void placeAppend();
  void startAnew();
  void giveUpFile() noexcept;
  [[noreturn]] void failSystem(const HostError& error, const char* what) const;

  Host& host_;
  OpenMode mode_;
  CompletedName name_;
  FileHandle file_;  // -1 for a device, once let go and while given up
  bool givenUp_ = false;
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
  // Every write-out that reached the file, where it went from the write start, in order; the
  // statement's mark keeps how many there were when it began.
  std::vector<std::pair<std::uint64_t, std::string>> written_;
  std::size_t markWritten_ = 0;
  // Append: the old bytes from the write start to the end, which writing may cover.
  std::uint64_t appendOffset_ = 0;
  std::string coveredBytes_;
  bool wroteOut_ = false;
};

}  // namespace morvidan
