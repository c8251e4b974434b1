#include "check/node_file.h"

#include "textfile/channels.h"
#include "textfile/failure_code.h"

namespace morvidan::check {

namespace {

std::string refusal(const FailureCode& failed) {
  if (failed.code() == failure::kDeviceUnavailable) {
    return "names a drive other than C: or a place that cannot be read";
  }
  if (failed.location() == "name too long") {
    return "is longer than the 129 characters a full name may have (with the board's directory "
           "in front)";
  }
  if (failed.location() == "name above the root") return "climbs above the root with \"..\"";
  return "holds a character the program refuses in names (\" + , : ; < = > [ ] | * ? or a "
         "control character)";
}

std::string directoryOfPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string missingSentence(const CheckContext& context, const NodeFile& file) {
  const std::string name = context.commandName(file);
  if (file.role == "the caller log") {
    return "does not exist; every run logs general error # 53 and takes no caller. Fix: correct "
           "its name in " +
           context.configurationShown +
           ", or start the node from the board's "
           "directory.";
  }
  if (file.role == "the position file") {
    return "does not exist; the next run logs general error # 53 and the one after it "
           "general error # 63, and both calls are lost. Fix: printf '1\\r\\n' > " +
           name;
  }
  return "does not exist. Fix: correct its name, or start the node from the board's directory.";
}

}  // namespace

std::string CheckContext::commandName(const NodeFile& file) const {
  const std::string& path = file.access.hostPath;
  if (path.empty()) return shellWord(file.shown);
  const std::string prefix = currentHostDirectory == "/" ? "/" : currentHostDirectory + "/";
  if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) {
    return shellWord(path.substr(prefix.size()));
  }
  return shellWord(path);
}

NodeFile findNodeFile(CheckContext& context, std::string role, std::string shown,
                      std::string_view path, Use use) {
  NodeFile file{std::move(role), std::move(shown), use, std::nullopt, {}};
  try {
    CompletedName name = completeName(path, context.host);
    if (name.device != Device::none) {
      context.add(context.configurationShown,
                  "the name of " + file.role + ", " + quoted(file.shown) +
                      ", names a device, not a file. Fix: name a file.");
      return file;
    }
    file.access = context.probe(name.written);
    file.name = std::move(name);
  } catch (const FailureCode& failed) {
    context.add(context.configurationShown, "the name of " + file.role + ", " + quoted(file.shown) +
                                                ", " + refusal(failed) +
                                                "; every run refuses it. Fix: choose a shorter "
                                                "or plainer name.");
  }
  return file;
}

bool checkAccess(CheckContext& context, const NodeFile& file) {
  if (!file.name) return false;
  const FileAccess& access = file.access;
  const std::string name = context.commandName(file);
  const std::string directory = shellWord(directoryOfPath(access.hostPath));
  const bool reads = file.use == Use::read || file.use == Use::readAndReplace;
  const bool writes = file.use != Use::read;
  switch (access.presence) {
    case Presence::noDirectory:
      context.add(file.shown,
                  "is in a directory that does not exist. Fix: create the directory, "
                  "or correct the name in " +
                      context.configurationShown + ".");
      return false;
    case Presence::unreachable:
      context.add(file.shown,
                  "cannot be reached: a directory on the way may not be searched by "
                  "this user. Fix: check the directories' permissions (ls -ld).");
      return false;
    case Presence::notAFile:
      context.add(file.shown,
                  "is not a regular file (a directory or a device), which the "
                  "program refuses. Fix: name a regular file.");
      return false;
    case Presence::missing:
      if (reads) {
        context.add(file.shown, missingSentence(context, file));
      } else if (!access.directoryWritable) {
        context.add(file.shown,
                    "does not exist and cannot be created: this user may not write "
                    "in its directory. Fix: chmod u+w " +
                        directory + " or run the node as the directory's owner.");
      }
      return false;
    case Presence::file:
      break;
  }
  const bool needsRead = reads || file.use == Use::append;
  if (needsRead && !access.readable) {
    context.add(file.shown, "cannot be read by this user. Fix: chmod u+r " + name +
                                " or run the node as the file's owner.");
  }
  if (writes && !access.writable) {
    context.add(file.shown, "cannot be written by this user. Fix: chmod u+w " + name +
                                " or run the node as the file's owner.");
  } else if ((file.use == Use::replace || file.use == Use::readAndReplace) &&
             !access.directoryWritable) {
    context.add(file.shown,
                "cannot be replaced: a run writes its new version beside it, but "
                "this user may not write in " +
                    directory + ". Fix: chmod u+w " + directory +
                    " or run the node as the directory's owner.");
  }
  return access.readable;
}

std::optional<std::string> dataOf(CheckContext& context, const NodeFile& file) {
  if (!file.name) return std::nullopt;
  Host& host = context.host;
  try {
    FileHandle handle = host.openInput(file.name->written);
    std::string data;
    try {
      data.resize(host.sizeOf(handle));
      data.resize(host.readAt(handle, 0, data.data(), data.size()));
    } catch (const HostError&) {
      host.abandon(handle);
      return std::nullopt;
    }
    host.abandon(handle);
    return data.substr(0, data.find(kEndOfData));
  } catch (const HostError&) {
    return std::nullopt;
  }
}

bool checkLineEnds(CheckContext& context, const NodeFile& file, std::string_view data) {
  std::size_t crlf = 0;
  std::size_t lfOnly = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '\n') continue;
    if (i > 0 && data[i - 1] == '\r') {
      ++crlf;
    } else {
      ++lfOnly;
    }
  }
  if (lfOnly == 0) return false;
  const std::string name = context.commandName(file);
  if (crlf == 0) {
    context.add(file.shown,
                "lines end in LF only; the program needs CR LF. Fix: sed -i 's/$/\\r/' " + name);
  } else {
    context.add(file.shown, std::to_string(lfOnly) +
                                " of its lines end in LF only; the program "
                                "needs CR LF. Fix: sed -i 's/\\r*$/\\r/' " +
                                name);
  }
  return true;
}

std::string quoted(std::string_view text) {
  constexpr std::size_t kLongest = 60;
  std::string shown;
  for (char c : text.substr(0, kLongest)) {
    unsigned char byte = static_cast<unsigned char>(c);
    shown.push_back(byte < 0x20 || byte >= 0x7f ? '?' : c);
  }
  if (text.size() > kLongest) shown += "...";
  return "\"" + shown + "\"";
}

std::string shellWord(std::string_view text) {
  bool plain = !text.empty();
  for (char c : text) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("/._-+:,@%=").find(c) != std::string_view::npos;
    plain = plain && safe;
  }
  if (plain) return std::string(text);
  std::string word = "'";
  for (char c : text) {
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return word + "'";
}

}  // namespace morvidan::check
