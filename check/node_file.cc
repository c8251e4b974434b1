/*
 * Turns the state of one file of a node into a sentence that says what is wrong and which shell
 * command mends it. findNodeFile completes the name and probes the rights; accessAdvice then
 * judges that result, while dataOf and lineEndAdvice look at the contents. The advice functions
 * return their text and leave the context unchanged, whereas findNodeFile adds a refused name to
 * it directly. CheckContext::add searches the text for the marker "Fix: " and the paths after it,
 * so the wording of the sentences is also its input.
 */
#include "check/node_file.h"

#include <algorithm>

#include "platform/host_path.h"
#include "textfile/channels.h"
#include "textfile/failure_code.h"

namespace morvidan::check {

namespace {

// Chooses by the failure's code first and then by its location text, which must match these
// strings exactly; anything else is told as a bad character. The result is the middle of a
// sentence: findNodeFile puts the name before it and the full stop after it.
std::string refusal(const FailureCode& failed) {
  if (failed.code() == failure::kDeviceUnavailable) {
    return "names a drive other than C: or a place that cannot be read. Fix: use C: or a "
           "relative name";
  }
  if (failed.location() == "name too long") {
    return "is longer than the 129 characters a full name may have (with the board's directory "
           "in front). Fix: choose a shorter name";
  }
  if (failed.location() == "name above the root") {
    return "climbs above the root with \"..\". Fix: choose a name below the root";
  }
  return "holds a character the program refuses in names (\" + , : ; < = > [ ] | * ? or a "
         "control character). Fix: choose a plainer name";
}

// Quotes the user name but not `name`, which must already be a shell word, as commandName returns
// it. The caller adds "Fix: " and the full stop.
std::string chownFix(const CheckContext& context, const std::string& name) {
  return "chown " + shellWord(context.platform.userName) + " " + name +
         " (as root), so that it belongs to the node's user";
}

// The fix for rights this user lacks on `hostPath`: the owner's own bit only for the owner;
// for someone else's file, handing it to this user or writing through the group. A file a run
// replaces gets a replacement of this user's that keeps the bits, so the owner's bit goes too.
std::string rightsFix(const CheckContext& context, const std::string& hostPath, char right,
                      bool replaced = false) {
  const std::string name = context.commandName(hostPath);
  const std::string bit = std::string(1, right);
  FileOwner owner = context.platform.owner(hostPath);
  // With no owner known there is nobody to name and no group to judge, so the advice is left to
  // whoever owns the file.
  if (owner.user.empty()) return "Fix: chmod u+" + bit + " " + name + " as its owner.";
  if (owner.isThisUser) {
    return "it belongs to this user, " + owner.user + ". Fix: chmod u+" + bit + " " + name + ".";
  }
  std::string fix = "it belongs to " + owner.user + ". Fix: " + chownFix(context, name);
  // For right w and group bbs, a replaced file gets chmod ug+w, and a directory or a file written
  // in place gets chmod g+w. Outside the group, chown is the only fix offered.
  if (owner.inThisGroup && replaced) {
    fix += ", or chmod ug+" + bit + " " + name + " as its owner (its group " + owner.group +
           "; a run's replacement belongs to the node's user and keeps these bits)";
  } else if (owner.inThisGroup) {
    fix += ", or chmod g+" + bit + " " + name + " as its owner (its group " + owner.group + ")";
  }
  return fix + ".";
}

// A file of another user's that this user may write only through its group or others' bits:
// the run's replacement is this user's own and keeps the bits, which leave its owner no write.
std::optional<std::string> replacementAdvice(const CheckContext& context, const NodeFile& file) {
  const std::string& path = file.access.hostPath;
  FileOwner owner = context.platform.owner(path);
  // An unknown owner cannot be advised, this user's own file keeps its owner through a
  // replacement, and root may write whatever the bits say.
  if (owner.user.empty() || owner.isThisUser || context.platform.userName == "root") {
    return std::nullopt;
  }
  // The owner's write bit in octal. Mode 0464 has it clear, so the advice is given; mode 0664 has
  // it set, so there is nothing to say.
  constexpr unsigned kOwnerWrite = 0200;
  if ((owner.permissions & kOwnerWrite) != 0) return std::nullopt;
  const std::string name = context.commandName(path);
  return "is written by this user through its group or others' rights only; it belongs to " +
         owner.user +
         ", and a run's replacement belongs to this user and keeps the bits, which give its "
         "owner no write, so the run after it may not write it again. Fix: chmod u+w " +
         name + " as its owner, or " + chownFix(context, name) + ".";
}

// The directory part of a name, as a relative command word where it lies in the board
// directory.
std::string missingDirectoryName(const CheckContext& context, const NodeFile& file) {
  // Only a name on C: comes here: another drive is told before the file's presence.
  return context.commandName(directoryOf(hostPathAsWritten(file.name->written, "check")));
}

// The role texts select the advice, so they must be the same strings that findNodeFile was given.
// A shared log skips its own case and gets the general advice at the end, because the command that
// creates it empty would write to another of the node's files.
std::string missingAdvice(const CheckContext& context, const NodeFile& file, bool shared) {
  if (file.role == "the configuration file") {
    return "does not exist. Fix: check its name, and check from the directory the node runs in.";
  }
  // A fresh board has no log until its first call; an empty one is read from its start.
  if (file.role == "the caller log" && !shared) {
    return "does not exist. Fix: if the board has not written it yet, create it empty: : > " +
           context.commandName(file) + "; else correct its name in " + context.configurationShown +
           ", or start the node from the board's directory.";
  }
  if (file.role == "the position file") {
    if (shared) return "does not exist. Fix: give it a name of its own.";
    // The doubled backslashes leave \r\n in the text, which the shell's printf turns into CR LF.
    return "does not exist. Fix: printf '1\\r\\n' > " + context.commandName(file);
  }
  return "does not exist. Fix: correct its name in " + context.configurationShown +
         ", or start the node from the board's directory.";
}

}  // namespace

namespace {

// The host paths that the shell words of a fix name outside the board directory, but where
// it says to go there.
std::vector<std::string> outsidePaths(const CheckContext& context, std::string_view sentence) {
  std::vector<std::string> outside;
  // A sentence without the marker offers no command, so it has no paths to report.
  std::size_t fix = sentence.find("Fix: ");
  if (fix == std::string_view::npos) return outside;
  std::string_view rest = sentence.substr(fix);
  std::string previous;
  while (!rest.empty()) {
    std::size_t end = rest.find(' ');
    std::string word(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Quotes and closing punctuation are not part of the path: "/etc/B," is judged as /etc/B.
    std::erase(word, '\'');
    while (!word.empty() && std::string_view(".,;)").find(word.back()) != std::string::npos) {
      word.pop_back();
    }
    if (word.starts_with("/") && previous != "cd" && !context.inBoardDirectory(word) &&
        std::find(outside.begin(), outside.end(), word) == outside.end()) {
      outside.push_back(word);
    }
    // Kept after cleaning, so that the next word can tell whether it is the target of a cd.
    previous = word;
  }
  return outside;
}

}  // namespace

bool CheckContext::inBoardDirectory(const std::string& hostPath) const {
  // The root needs its own case: adding a slash to it would give "//", with which ordinary paths
  // do not begin.
  if (currentHostDirectory == "/") return true;
  // The slash after the directory matters: without it /srv/bbsx/A would count as lying in
  // /srv/bbs.
  return hostPath == currentHostDirectory || hostPath.starts_with(currentHostDirectory + "/");
}

void CheckContext::add(std::string file, std::string sentence) {
  std::vector<std::string> outside = outsidePaths(*this, sentence);
  for (std::size_t i = 0; i < outside.size(); ++i) {
    // Two paths build up as " (/srv/bbsx/A", then ", /etc/B", and the last one closes the bracket
    // with "are outside".
    sentence += (i == 0 ? " (" : ", ") + outside[i];
    if (i + 1 == outside.size()) {
      sentence += std::string(outside.size() == 1 ? " is" : " are") +
                  " outside the board directory " + currentHostDirectory + ")";
    }
  }
  Problem problem{std::move(file), std::move(sentence)};
  // Compared after the note is added, since the stored sentences carry theirs too. The first one
  // found keeps its place in the list.
  for (const Problem& known : problems) {
    if (known == problem) return;
  }
  problems.push_back(std::move(problem));
}

std::string CheckContext::commandName(const std::string& path) const {
  const std::string prefix = currentHostDirectory == "/" ? "/" : currentHostDirectory + "/";
  // The path must be longer than the prefix, so the result is never an empty name. In /srv/bbs,
  // the path /srv/bbs/LOGS/1.err becomes LOGS/1.err, while /srv/bbs itself stays absolute.
  if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) {
    return shellWord(path.substr(prefix.size()));
  }
  return shellWord(path);
}

std::string CheckContext::commandName(const NodeFile& file) const {
  // Without a host path the file was not probed, and the name as typed is all there is to show.
  if (file.access.hostPath.empty()) return shellWord(file.shown);
  return commandName(file.access.hostPath);
}

NodeFile findNodeFile(CheckContext& context, std::string role, std::string shown,
                      std::string_view path, Use use) {
  // The parameters are moved from here, so the code below reads role and shown from the file.
  NodeFile file{std::move(role), std::move(shown), use, std::nullopt, {}, false};
  // An empty value is told as such.
  if (path.empty()) return file;
  try {
    CompletedName name = completeName(path, context.host);
    // A run writes a device as it writes a file, or fails there: its dry run tells which.
    if (name.device != Device::none) {
      // The name stays empty for a device, which makes accessAdvice and dataOf return nothing for
      // it.
      file.device = true;
      return file;
    }
    file.access = context.platform.access(name.written);
    // Set last, after the probe has answered: a file with a name therefore has its access filled
    // in, and the functions below rely on that.
    file.name = std::move(name);
  } catch (const FailureCode& failed) {
    context.add(context.configurationShown, "the name of " + file.role + ", " + quoted(file.shown) +
                                                ", " + refusal(failed) + ".");
  }
  return file;
}

// Reports the first obstacle only, so the order of the tests counts: the drive, then presence,
// then the rights on the file, then those needed to replace it. The rights mean something only
// once the file is known to exist.
std::optional<std::string> accessAdvice(const CheckContext& context, const NodeFile& file,
                                        bool shared) {
  if (!file.name) return std::nullopt;
  const std::string& written = file.name->written;
  if (written.size() >= 2 && written[1] == ':' && written[0] != 'C' && written[0] != 'c') {
    return "names the drive " + written.substr(0, 2) +
           ", which stands for nothing on this machine (C: is its root). Fix: use C: or a "
           "relative name in " +
           context.configurationShown + ".";
  }
  const FileAccess& access = file.access;
  const std::string directory = directoryOf(access.hostPath);
  // Only replace does without reading and only read does without writing; append and
  // readAndReplace need both.
  const bool reads = file.use != Use::replace;
  const bool writes = file.use != Use::read;
  switch (access.presence) {
    case Presence::noDirectory:
      return "is in a directory that does not exist. Fix: mkdir -p " +
             missingDirectoryName(context, file) + ", or correct the name in " +
             context.configurationShown + ".";
    case Presence::unreachable:
      return std::string(
          "cannot be reached: a directory on the way may not be searched by this user. Fix: "
          "check the directories' permissions (ls -ld).");
    case Presence::notAFile:
      return std::string(
          "is not a regular file (a directory or a device), which the program refuses. Fix: "
          "name a regular file.");
    case Presence::missing:
      // These two uses need the file to be there. The other two can create it, so for them the
      // directory's rights decide.
      if (file.use == Use::read || file.use == Use::readAndReplace) {
        return missingAdvice(context, file, shared);
      }
      if (!access.directoryWritable) {
        return "does not exist and cannot be created: this user may not write in " +
               shellWord(directory) + "; " + rightsFix(context, directory, 'w');
      }
      return std::nullopt;
    case Presence::file:
      break;
  }
  if (reads && !access.readable) {
    return "cannot be read by this user; " + rightsFix(context, access.hostPath, 'r');
  }
  // Append is left out because it writes in place and needs no new file in the directory.
  const bool replaced = file.use == Use::replace || file.use == Use::readAndReplace;
  if (writes && !access.writable) {
    return "cannot be written by this user; " + rightsFix(context, access.hostPath, 'w', replaced);
  }
  if (replaced && !access.directoryWritable) {
    return "cannot be replaced: a run writes its new version beside it, but this user may not "
           "write in " +
           shellWord(directory) + "; " + rightsFix(context, directory, 'w');
  }
  // An empty std::function throws when called, so the probe is tested first. Changing the file's
  // bits would not help against a sticky directory, which is why chown is the one fix given.
  if (replaced && context.platform.replaceable && !context.platform.replaceable(access.hostPath)) {
    FileOwner owner = context.platform.owner(access.hostPath);
    return "cannot be replaced: a run writes its new version beside it and renames it into "
           "place, but " +
           shellWord(directory) +
           " has the sticky bit (chmod +t), where only a file's owner may, and it belongs to " +
           (owner.user.empty() ? std::string("another user") : owner.user) +
           ". Fix: " + chownFix(context, context.commandName(access.hostPath)) + ".";
  }
  // Comes last because it concerns a file that this run can still write and the run after it
  // perhaps not.
  if (replaced) return replacementAdvice(context, file);
  return std::nullopt;
}

// The outer try covers a failed open, when there is no handle to give back; the inner one abandons
// the handle when the size or the read fails.
std::optional<std::string> dataOf(Host& host, const NodeFile& file) {
  if (!file.name) return std::nullopt;
  try {
    FileHandle handle = host.openInput(file.name->written);
    std::string data;
    try {
      data.resize(host.sizeOf(handle));
      // The read may return fewer bytes than the size promised; the second resize drops the unread
      // rest.
      data.resize(host.readAt(handle, 0, data.data(), data.size()));
    } catch (const HostError&) {
      host.abandon(handle);
      return std::nullopt;
    }
    host.abandon(handle);
    // With the mark at index 2, two bytes stay. With no mark find gives npos, and substr keeps
    // everything.
    return data.substr(0, data.find(kEndOfData));
  } catch (const HostError&) {
    return std::nullopt;
  }
}

std::optional<std::string> lineEndAdvice(const CheckContext& context, const NodeFile& file,
                                         std::string_view data, bool shared) {
  std::size_t crlf = 0;
  std::size_t lfOnly = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '\n') continue;
    // "A\r\nB\nC\r\n" counts two CR LF and one LF alone. A line feed as the very first byte has
    // nothing before it and counts as LF alone; a last line without a line feed is not counted.
    if (i > 0 && data[i - 1] == '\r') {
      ++crlf;
    } else {
      ++lfOnly;
    }
  }
  if (lfOnly == 0) return std::nullopt;
  const std::string name = context.commandName(file);
  std::string sentence = crlf == 0 ? std::string("lines end in LF only")
                                   : std::to_string(lfOnly) + " of its lines end in LF only";
  sentence += "; the program needs CR LF. ";
  if (shared) return sentence + "Fix: give it a name of its own first.";
  // When no line has a CR, adding one to each is enough. In mixed data the pattern takes in the
  // CRs already at the line's end, so those lines are left with one and not two.
  return sentence + (crlf == 0 ? "Fix: sed -i 's/$/\\r/' " : "Fix: sed -i 's/\\r*$/\\r/' ") + name;
}

std::string quoted(std::string_view text) {
  constexpr std::size_t kLongest = 60;
  std::string shown;
  for (char c : text.substr(0, kLongest)) {
    // Where char is signed, a byte such as 0xE9 is negative; the cast lets the range test see it
    // as 233.
    unsigned char byte = static_cast<unsigned char>(c);
    shown.push_back(byte < 0x20 || byte >= 0x7f ? '?' : c);
  }
  if (text.size() > kLongest) shown += "...";
  return "\"" + shown + "\"";
}

std::string shellWord(std::string_view text) {
  // Empty text is not plain and becomes '', since an unquoted empty word would vanish from the
  // command.
  bool plain = !text.empty();
  for (char c : text) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("/._-+:,@%=").find(c) != std::string_view::npos;
    plain = plain && safe;
  }
  if (plain) return std::string(text);
  std::string word = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so a quote closes the word, adds \' and opens
    // it again: it's becomes 'it'\''s'.
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return word + "'";
}

}  // namespace morvidan::check
