#include "watch/log_view.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/file_access.h"
#include "platform/file_removal.h"
#include "textfile/channel.h"
#include "textfile/failure_code.h"
#include "textfile/file_name.h"
#include "textfile/writer.h"

namespace morvidan::watch {

namespace {

// Seven hex digits of the key's hash: with the leading dot and the extension a name of 12
// characters, no longer than the store's, so that wherever a run can complete the store's name
// in the board directory it can complete the view's.
std::string hexOfHash(const std::string& text) {
  // FNV-1a: the same key gives the same names in every process.
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char digits[8];
  std::snprintf(digits, sizeof digits, "%07llX", static_cast<unsigned long long>(hash >> 36));
  return digits;
}

std::string hostNameOf(Host& host, const std::string& name) {
  return completeName(name, host).written;
}

// Writes `bytes` at `offset` of the new content of `name`, replacing the file whole at commit.
void writeFile(Host& host, const std::string& name, std::uint64_t offset,
               const std::vector<char>& bytes) {
  FileHandle file = host.openOutput(hostNameOf(host, name));
  try {
    std::size_t done = 0;
    while (done < bytes.size()) {
      std::size_t put = host.writeAt(file, offset + done, bytes.data() + done, bytes.size() - done);
      if (put == 0) throw HostError{SystemResult::directoryFull, "write"};
      done += put;
    }
    host.commit(file);
  } catch (...) {
    host.abandon(file);
    throw;
  }
}

std::vector<char> readPart(Host& host, const std::string& name, std::uint64_t from,
                           std::uint64_t end, std::string& why) {
  FileHandle file = openHostFile(host, completeName(name, host), OpenMode::input);
  if (file < 0) {
    why = "the caller log is a device";
    return {};
  }
  std::vector<char> bytes;
  try {
    if (host.sizeOf(file) < end) {
      why = "the caller log is shorter than it was";
    } else {
      bytes.resize(end - from);
      std::size_t done = 0;
      while (done < bytes.size()) {
        std::size_t got = host.readAt(file, from + done, bytes.data() + done, bytes.size() - done);
        if (got == 0) break;
        done += got;
      }
      if (done < bytes.size()) why = "the caller log is shorter than it was";
    }
  } catch (...) {
    host.abandon(file);
    throw;
  }
  host.abandon(file);
  return bytes;
}

bool sameValues(const RunConfig& one, const RunConfig& other) {
  return one.callerLogPath == other.callerLogPath && one.bulletinPath == other.bulletinPath &&
         one.historyPath == other.historyPath && one.positionPath == other.positionPath &&
         one.nodeLabel == other.nodeLabel;
}

std::string failureText(const FailureCode& failed) {
  return std::string(failed.message()) + " (code " + std::to_string(failed.code()) + ")";
}

}  // namespace

ViewNames viewNamesFor(const std::string& key) {
  const std::string stem = "." + hexOfHash(key);
  // In upper case, as a run's command line takes the configuration's name: found as written,
  // without a look through the board directory for another case.
  return {stem + ".CFG", stem + ".LOG"};
}

bool writeView(Host& host, const WatchedNode& node, const ViewNames& names, std::uint64_t from,
               std::uint64_t end, std::string& why) {
  why.clear();
  if (from >= end) {
    why = "it would hold nothing";
    return false;
  }
  RunConfig config = node.config;
  config.callerLogPath = names.log;
  std::string text;
  for (const std::string* value : {&config.callerLogPath, &config.bulletinPath, &config.historyPath,
                                   &config.positionPath, &config.nodeLabel}) {
    text += fieldLine(*value) + "\r\n";
  }
  try {
    std::vector<char> part = readPart(host, node.config.callerLogPath, from, end, why);
    if (!why.empty()) return false;
    writeFile(host, names.log, from, part);
    writeFile(host, names.configuration, 0, std::vector<char>(text.begin(), text.end()));
    // The run reads the view's configuration with the same reader.
    if (!sameValues(readNode(host, names.configuration).config, config)) {
      why = "its configuration does not read back as written";
      return false;
    }
  } catch (const FailureCode& failed) {
    why = failureText(failed);
    return false;
  } catch (const HostError& failed) {
    why = "the system refused the " + failed.operation;
    return false;
  }
  return true;
}

void removeView(Host& host, const ViewNames& names) noexcept {
  for (const std::string* name : {&names.configuration, &names.log}) {
    try {
      removeHostFile(accessOf(hostNameOf(host, *name)).hostPath);
    } catch (...) {
      // A name that cannot be completed names no file to remove.
    }
  }
}

}  // namespace morvidan::watch
