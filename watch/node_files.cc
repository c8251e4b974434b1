#include "watch/node_files.h"

#include <array>
#include <map>
#include <string_view>

#include "app/caller_log.h"
#include "platform/forwarding_host.h"
#include "textfile/channels.h"
#include "textfile/failure_code.h"
#include "textfile/file_name.h"
#include "textfile/reader.h"

namespace morvidan::watch {

namespace {

constexpr int kChannel = 1;

bool isCallerLine(std::string_view line) {
  if (classifyEntryLine(line) != EntryLine::caller) return false;
  try {
    return !callerName(line).empty();
  } catch (const FailureCode&) {
    return false;
  }
}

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
    std::int32_t position = roundPosition(startPosition(saved, static_cast<float>(length)));
    return position > 0 ? position : 1;
  } catch (const FailureCode&) {
    return 1;
  }
}

}  // namespace

WatchedNode readNode(Host& host, const std::string& argument) {
  WatchedNode node;
  node.configuration = argument;
  Channels channels(host);
  channels.openChannel(commandTail(argument), kChannel, OpenMode::input);
  RunConfig& config = node.config;
  for (std::string* value : {&config.callerLogPath, &config.bulletinPath, &config.historyPath,
                             &config.positionPath, &config.nodeLabel}) {
    readFields(channels, kChannel, {value});
  }
  channels.closeChannel(kChannel);
  node.errorLogPath = config.nodeLabel + ".err";
  return node;
}

LogLook lookAtLog(Host& host, const RunConfig& config, LookRefusal* refused) {
  LogLook look;
  RefusalRecorder recorder(host, refused);
  Channels channels(recorder);
  look.savedPosition = savedPositionOf(channels, config.positionPath);
  try {
    channels.openChannel(config.callerLogPath, kChannel, OpenMode::input);
    look.present = true;
    look.length = static_cast<std::uint64_t>(channels.lengthOf(kChannel));
    channels.seekTo(kChannel, seekPosition(look.savedPosition, look.length));
    static constexpr std::string_view kMarks[] = {" Time Logged: ", " ILLEGAL LOGIN ATTEMPT", " ["};
    scanMarkedLines(channels, kChannel, kMarks, [&](std::string_view line, unsigned found) {
      if ((found & 3u) != 0) look.endLine = true;
      if ((found & 4u) != 0 && isCallerLine(line)) look.callerLine = true;
    });
  } catch (const FailureCode&) {
    // A log that cannot be read through is judged by what was read of it, unless the system
    // refused the open or a read (then `refused` says so).
  }
  channels.abandonAll();
  return look;
}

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
    name.erase(name.find_last_not_of(' ') + 1);
    if (!name.empty()) return name;
  }
  std::string plain;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '@' && i + 3 < line.size() && line[i + 3] == '@') {
      i += 3;
      continue;
    }
    plain += line[i];
  }
  return plain;
}

}  // namespace morvidan::watch
