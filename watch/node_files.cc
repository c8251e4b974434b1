#include "watch/node_files.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "app/caller_log.h"
#include "platform/forwarding_host.h"
#include "textfile/channel.h"
#include "textfile/channels.h"
#include "textfile/failure_code.h"
#include "textfile/file_name.h"
#include "textfile/reader.h"

namespace morvidan::watch {

namespace {

constexpr int kChannel = 1;

// What a refusal of the system means to the look.
const char* refusalReason(SystemResult result) {
  switch (result) {
    case SystemResult::fileNotFound:
    case SystemResult::pathNotFound:
      break;  // a file that is not there is no refusal: the run finds it missing too
    case SystemResult::sharingViolation:
      return "held by another process";
    case SystemResult::accessDenied:
      return "access denied";
    case SystemResult::directoryFull:
      return "the disk is full";
    case SystemResult::noHandleLeft:
      return "no file handle left";
    case SystemResult::deviceIoError:
      return "input/output error";
    case SystemResult::other:
      return "the system failed";
  }
  return nullptr;
}

// Passes the looks on, and keeps the first refusal of the system met on the way, which the
// failure codes do not tell apart from a missing file.
class RefusalRecorder : public ForwardingHost {
 public:
  RefusalRecorder(Host& target, LookRefusal* refusal) : ForwardingHost(target), refusal_(refusal) {}

  FileHandle openInput(const std::string& name) override {
    try {
      FileHandle file = ForwardingHost::openInput(name);
      names_[file] = name;
      return file;
    } catch (const HostError& error) {
      record(name, error);
      throw;
    }
  }
  std::size_t readAt(FileHandle file, std::uint64_t offset, char* data, std::size_t size) override {
    try {
      return ForwardingHost::readAt(file, offset, data, size);
    } catch (const HostError& error) {
      record(names_[file], error);
      throw;
    }
  }
  std::uint64_t sizeOf(FileHandle file) override {
    try {
      return ForwardingHost::sizeOf(file);
    } catch (const HostError& error) {
      record(names_[file], error);
      throw;
    }
  }

 private:
  void record(const std::string& name, const HostError& error) {
    const char* reason = refusalReason(error.result);
    if (refusal_ != nullptr && refusal_->file.empty() && reason != nullptr) {
      *refusal_ = {name, reason};
    }
  }

  LookRefusal* refusal_;
  std::map<FileHandle, std::string> names_;
};

// On failure the answer is 1 whatever had been read. The channel is freed on both paths because
// lookAtLog opens the log on the same number next.
float savedPositionOf(Channels& channels, const std::string& path) {
  float saved = 1;
  try {
    channels.openChannel(path, kChannel, OpenMode::input);
    readFields(channels, kChannel, {&saved});
    channels.closeChannel(kChannel);
  } catch (const FailureCode&) {
    channels.abandonAll();
    return 1;
  }
  return saved;
}

// The 1-based position the run seeks to; a position the run refuses reads from the start, as
// the run after such a one does.
std::int32_t seekPosition(float saved, std::uint64_t length) {
  try {
    // Positions count from 1, so a saved 0 or a negative result becomes 1.
    std::int32_t position = roundPosition(startPosition(saved, static_cast<float>(length)));
    return position > 0 ? position : 1;
  } catch (const FailureCode&) {
    return 1;
  }
}

// Hands `scan` the lines of the file from byte `from` to `length`, as a run reads lines, until
// it is done. Throws HostError.
void scanLines(Host& host, FileHandle file, std::uint64_t from, std::uint64_t length,
               CallScan& scan) {
  std::vector<char> block(kInputBlockSize);
  std::string line;
  bool afterCr = false;  // the line ended with a CR: an LF directly after it belongs to it
  std::uint64_t offset = from;
  while (offset < length && !scan.done()) {
    std::size_t got = host.readAt(
        file, offset, block.data(),
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), length - offset)));
    if (got == 0) break;
    for (std::size_t i = 0; i < got && !scan.done(); ++i, ++offset) {
      const char c = block[i];
      if (afterCr) {
        afterCr = false;
        if (c == '\n') {
          scan.line(line, true, offset + 1);
          line.clear();
          continue;
        }
        scan.line(line, true, offset);
        line.clear();
      }
      // A CR right behind an LF stays in the line, as the run reads it.
      if (c == '\r' && (line.empty() || line.back() != '\n')) {
        afterCr = true;
      } else if (line.size() <= kMaxTextLength) {
        // A longer line fails the run; its start is all that matters here.
        line += c;
      }
    }
  }
  // The log's last line: its LF may be still to come, or the rest of it.
  if (!scan.done() && (afterCr || !line.empty())) scan.line(line, false, offset);
}

}  // namespace

WatchedNode readNode(Host& host, const std::string& argument) {
  ConfigurationRead read = readNodeConfiguration(host, argument);
  if (read.failure) throw *read.failure;
  WatchedNode node;
  node.configuration = argument;
  node.config = read.config;
  node.errorLogPath = node.config.errorLogPath();
  return node;
}

LogLook lookAtLog(Host& host, const RunConfig& config, LookRefusal* refused) {
  LogLook look;
  RefusalRecorder recorder(host, refused);
  Channels channels(recorder);
  look.savedPosition = savedPositionOf(channels, config.positionPath);
  FileHandle file = -1;
  try {
    file = openHostFile(recorder, completeName(config.callerLogPath, recorder), OpenMode::input);
  } catch (const FailureCode&) {
    return look;
  }
  // A device gives no length to go by.
  if (file < 0) return look;
  look.present = true;
  try {
    look.length = recorder.sizeOf(file);
    look.readFrom = static_cast<std::uint64_t>(seekPosition(look.savedPosition, look.length)) - 1;
  } catch (const HostError&) {
    recorder.abandon(file);
    return look;
  }
  CallScan scan(look.readFrom);
  try {
    scanLines(recorder, file, look.readFrom, look.length, scan);
  } catch (const HostError&) {
    // A log that cannot be read through is judged by what was read of it, unless the system
    // refused a read (then `refused` says so).
  }
  recorder.abandon(file);
  scan.fill(look);
  return look;
}

// Because a missing file has length 0, a mark taken before the file exists makes linesBehind read
// it from its first byte once it does.
std::uint64_t lengthOf(Host& host, const std::string& path) {
  Channels channels(host);
  try {
    channels.openChannel(path, kChannel, OpenMode::input);
    auto length = static_cast<std::uint64_t>(channels.lengthOf(kChannel));
    channels.abandonAll();
    return length;
  } catch (const FailureCode&) {
    channels.abandonAll();
    return 0;
  }
}

std::vector<std::string> linesBehind(Host& host, const std::string& path, std::uint64_t from,
                                     std::size_t most) {
  std::vector<std::string> lines;
  Channels channels(host);
  try {
    channels.openChannel(path, kChannel, OpenMode::input);
    // A file no longer than `from` has nothing new and is not sought in. Otherwise the 1-based
    // position is one further: with from = 43 reading starts at byte 44, the first one appended.
    if (static_cast<std::uint64_t>(channels.lengthOf(kChannel)) > from) {
      channels.seekTo(kChannel, static_cast<std::int32_t>(from + 1));
      while (lines.size() < most && !channels.atEnd(kChannel)) {
        lines.push_back(readLine(channels, kChannel));
      }
    }
  } catch (const FailureCode&) {
    // What was read stands.
  }
  channels.abandonAll();
  return lines;
}

std::string callerOfHistoryLine(const std::string& line) {
  // The name column follows the code @0F@ and is padded to the next code.
  constexpr std::string_view kNameCode = "@0F@";
  std::size_t start = line.find(kNameCode);
  if (start != std::string::npos) {
    start += kNameCode.size();
    std::size_t end = line.find('@', start);
    std::string name = line.substr(start, end == std::string::npos ? end : end - start);
    // For a name of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole name is erased and the fallback below is used.
    name.erase(name.find_last_not_of(' ') + 1);
    if (!name.empty()) return name;
  }
  std::string plain;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A code is four characters with '@' at both ends, and the loop's own step skips the fourth.
    // "@0E@14:02 SOMETHING ELSE" becomes "14:02 SOMETHING ELSE". An '@' with no partner three
    // places on is kept.
    if (line[i] == '@' && i + 3 < line.size() && line[i + 3] == '@') {
      i += 3;
      continue;
    }
    plain += line[i];
  }
  return plain;
}

}  // namespace morvidan::watch
