/*
 * Checks a node's files for what a run needs and collects the problems in a CheckContext. findNode
 * locates the files and a few checks look at them directly; then the program is run dry twice on
 * one DryRunHost, first as things stand and then with an ordinary call appended. When a run fails,
 * failedFile works out from its log lines which file was at fault, and adviceFor says what is
 * wrong with it. The files are looked up once, before the runs, and the advice rests on that
 * state.
 */
#include "check/node_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/store.h"
#include "check/content_checks.h"
#include "check/dry_run.h"
#include "check/error_codes.h"
#include "check/log_explain.h"
#include "check/node_file.h"

namespace morvidan::check {

namespace {

// Drops the drive and turns backslashes into slashes: "C:\BBS\NODE1" becomes "/BBS/NODE1". "C:"
// alone leaves nothing and so becomes "/".
std::string hostPathOf(const std::string& dosName) {
  std::string path = dosName.size() >= 2 && dosName[1] == ':' ? dosName.substr(2) : dosName;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path.empty() ? "/" : path;
}

// Gives "/" and not an empty text when the last slash is the first character or there is none.
std::string directoryOfHostPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string directoryPart(const std::string& name) {
  std::size_t separator = name.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : name.substr(0, separator);
}

// Ignores the case of the letters a to z only. The form of std::equal with both ends also makes
// names of different lengths unequal.
bool sameName(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return upper(x) == upper(y);
  });
}

// Equal upper-case names are enough. Otherwise, when both files exist, device and inode decide,
// which finds hard links under different names. When one does not exist there is no pair of inodes
// to compare, so the host paths decide, and an empty path matches nothing.
bool sameFile(const NodeFile& a, const NodeFile& b) {
  if (!a.name || !b.name) return false;
  if (a.name->upper == b.name->upper) return true;
  if (a.access.presence == Presence::file && b.access.presence == Presence::file) {
    return a.access.device == b.access.device && a.access.inode == b.access.inode;
  }
  return !a.access.hostPath.empty() && a.access.hostPath == b.access.hostPath;
}

// The node's files, in the order a run first opens them.
struct Node {
  NodeFile configuration;
  NodeFile position;
  NodeFile callerLog;
  NodeFile lock;
  NodeFile store;
  NodeFile bulletin;
  NodeFile history;
  NodeFile errorLog;
  std::vector<std::string> values;  // as many as a run reads
  bool storeElsewhere = false;      // the store is beside the configuration, not here

  // The pointers lead into this object, so they must not outlive it. The order counts too: named
  // gives the first match.
  std::vector<const NodeFile*> all() const {
    return {&configuration, &position, &callerLog, &lock, &store, &bulletin, &history, &errorLog};
  }
  // A file is told from the others by its address, so the argument must be a member of this Node;
  // a copy would be found to share with its original.
  bool shared(const NodeFile& file) const {
    for (const NodeFile* other : all()) {
      if (other != &file && sameFile(*other, file)) return true;
    }
    return false;
  }
  // Compares names as they were written, not the files behind them, and gives nullptr for a name
  // that is none of the node's.
  const NodeFile* named(const std::string& written) const {
    for (const NodeFile* file : all()) {
      if (file->name && sameName(file->name->written, written)) return file;
    }
    return nullptr;
  }
};

Node findNode(CheckContext& context, std::string_view argument) {
  Node node;
  node.configuration = findNodeFile(context, "the configuration file", context.configurationShown,
                                    commandTail(argument), Use::read);
  node.values = configurationValues(context.host, argument);
  std::vector<std::string> value = node.values;
  // Pads the copy with empty names, so the indexes 0 to 4 stay in range for a configuration that
  // is too short. node.values keeps its true length, which configurationAdvice needs to count what
  // is missing.
  value.resize(kValueRoles.size());
  auto configured = [&](std::size_t i, Use use) {
    return findNodeFile(context, kValueRoles[i], value[i], value[i], use);
  };
  node.callerLog = configured(0, Use::read);
  node.bulletin = configured(1, Use::replace);
  node.history = configured(2, Use::append);
  node.position = configured(3, Use::readAndReplace);
  // The fifth value is the node's label, not a file name: the label "1" gives the error log
  // "1.err".
  const std::string errorLogName = value[4] + ".err";
  node.errorLog = findNodeFile(context, "the error log", errorLogName, errorLogName, Use::append);
  node.store = findNodeFile(context, "the store", std::string(kStoreName), std::string(kStoreName),
                            Use::readAndReplace);
  node.lock = findNodeFile(context, "the store's lock file", std::string(kStoreLockName),
                           std::string(kStoreLockName), Use::append);
  return node;
}

// A node started from elsewhere finds no store; the fix is the directory, before anything else.
void reportStoreElsewhere(CheckContext& context, Node& node) {
  if (!node.store.name || node.store.access.presence != Presence::missing) return;
  if (!node.configuration.name) return;
  std::string boardDirectory = directoryPart(node.configuration.name->written);
  FileAccess there = context.platform.access(boardDirectory + "\\" + std::string(kStoreName));
  // Goes on only when there is a store beside the configuration and its path differs from the one
  // just found missing.
  if (there.presence != Presence::file || there.hostPath == node.store.access.hostPath) return;
  // Has to be set before the dry runs are judged, since adviseOn reads it to hold back advice on
  // single files.
  node.storeElsewhere = true;
  context.add(node.store.shown, "is not in the current directory " + context.currentHostDirectory +
                                    ", but it is beside " + context.configurationShown +
                                    "; nodes must run from the board's directory, where the "
                                    "store is. Fix: cd " +
                                    shellWord(directoryOfHostPath(there.hostPath)) +
                                    " before starting the node.");
}

// The printf in the advice repeats its format for each of the 45 numbers from seq, and %.0s prints
// nothing of the number itself, so the new store is 45 CR LF pairs, 90 bytes.
std::string missingStoreAdvice(const CheckContext& context) {
  return "does not exist in the current directory " + context.currentHostDirectory +
         " (the program never creates the store). Fix: start the node from the board's "
         "directory, or create an empty store there: printf '\\r\\n%.0s' $(seq 45) > " +
         std::string(kStoreName);
}

// Counts the values before it looks into them, and names only the first empty one.
std::optional<std::string> configurationAdvice(const Node& node) {
  const std::size_t count = node.values.size();
  if (count < kValueRoles.size()) {
    return "holds only " + std::to_string(count) +
           " of the five values a run needs (the caller log, the bulletin, the history file, the "
           "position file and the node label, one a line). Fix: add the missing values.";
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (node.values[i].empty()) {
      return "value " + std::to_string(i + 1) + ", " + kValueRoles[i] +
             ", is empty. Fix: write it on line " + std::to_string(i + 1) + ".";
    }
  }
  return std::nullopt;
}

// What is wrong with the file a run failed at, as the file stands: its rights first, then
// what it holds.
std::optional<std::string> adviceFor(const CheckContext& context, const Node& node,
                                     const NodeFile& file) {
  const bool shared = node.shared(file);
  // Members are recognised by address here and below, so file must point into node and not be a
  // copy.
  if (&file == &node.store && file.access.presence == Presence::missing) {
    if (node.storeElsewhere) return std::nullopt;
    return missingStoreAdvice(context);
  }
  if (std::optional<std::string> access = accessAdvice(context, file, shared)) return access;
  std::optional<std::string> data = dataOf(context.host, file);
  if (!data) return std::nullopt;
  // The caller log is left out here; checkNode puts it through checkCallerLogForm whether or not a
  // run fails.
  if (&file != &node.callerLog) {
    if (std::optional<std::string> lineEnds = lineEndAdvice(context, file, *data, shared)) {
      return lineEnds;
    }
  }
  // The checks that fit any file come before those for one kind of content, and the first that
  // finds something ends the search, so a file gets one piece of advice at a time.
  if (std::optional<std::string> longLine = longLineAdvice(context, file)) return longLine;
  if (&file == &node.configuration) return configurationAdvice(node);
  if (&file == &node.position) return positionAdvice(context, file, shared);
  if (&file == &node.store) return storeAdvice(context, file, shared);
  return std::nullopt;
}

void reportSharedFiles(CheckContext& context, const Node& node) {
  const std::vector<const NodeFile*> files = node.all();
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Starting after i compares each pair once and no file with itself. Three roles that share one
    // name still give three problems, one for each pair.
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      const NodeFile& a = *files[i];
      const NodeFile& b = *files[j];
      if (!sameFile(a, b)) continue;
      context.add(context.configurationShown,
                  a.role + " and " + b.role + " are one file (" + quoted(a.shown) +
                      (a.shown == b.shown ? "" : " and " + quoted(b.shown)) +
                      "). Fix: give each its own name.");
    }
  }
}

// Fits a sentence into brackets in the middle of another: "The disk is full." becomes "the disk is
// full". A first capital followed by a second one stays, so "DOS error" is not turned into "dOS
// error".
std::string lowerFirst(std::string_view text) {
  std::string result(text);
  if (!result.empty() && result.back() == '.') result.pop_back();
  if (result.size() > 1 && result[0] >= 'A' && result[0] <= 'Z' &&
      !(result[1] >= 'A' && result[1] <= 'Z')) {
    result[0] = static_cast<char>(result[0] - 'A' + 'a');
  }
  return result;
}

// "general error # 63 (the saved position cannot be used)" for each line, in order.
std::string describeLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += ", then ";
    int code = codeOfLogLine(line);
    // Two blanks stand before "at", so the cut leaves "general error # 63 " with one blank at its
    // end, which the next line trims. Without " at " the whole line is kept.
    std::string prefix = line.substr(0, line.find(" at "));
    text += prefix.substr(0, prefix.find_last_not_of(' ') + 1);
    // A line without a valid code has nothing to look up and is shown without a bracket.
    if (code < 0) continue;
    if (std::optional<CodeExplanation> explanation =
            explanationOf(static_cast<std::uint16_t>(code))) {
      text += " (" + lowerFirst(explanation->meaning) + ")";
    }
  }
  return text;
}

std::string seconds(std::int64_t ticks) {
  // Rounds to tenths, and %g then prints no needless zero: 2.46 seconds gives "2.5" and 25.04
  // gives "25".
  double value = std::round(static_cast<double>(ticks) / kTicksPerSecond * 10) / 10;
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The node's file the run failed at: for a saved position it cannot use, the position file,
// which it read before it opened the caller log; for two names of one file, none; else the
// node's file it opened last.
const NodeFile* failedFile(const Node& node, const RunOutcome& run) {
  // The first log line decides, since it tells of the failure that came first.
  if (!run.logLines.empty() && codeOfLogLine(run.logLines[0]) == failure::kBadRecordNumber) {
    return &node.position;
  }
  // Two names of one file are found before any file is opened for writing; a device is
  // never opened as a file.
  if (!run.logLines.empty()) {
    const int code = codeOfLogLine(run.logLines[0]);
    if (code == failure::kFileAlreadyOpen || code == failure::kBadFileMode ||
        code == failure::kDeviceIoError) {
      // With no single file to blame, adviseOn turns to reportSharedFiles or reportDevices for
      // these codes.
      return nullptr;
    }
  }
  // Can still be nullptr, when the run named no file or one that is not among the node's; callers
  // have to test for it.
  return run.failedAt ? node.named(*run.failedAt) : nullptr;
}

// What the run did, "logs ... at NODE1.POS, after retries that wait 25 seconds".
std::string whatItDid(const Node& node, const RunOutcome& run) {
  // A report goes before log lines, and only the first report is quoted.
  std::string text;
  if (!run.reports.empty()) {
    text = "stops with the report " + quoted(run.reports.front());
  } else if (!run.logLines.empty()) {
    text = "logs " + describeLines(run.logLines);
  } else {
    text = "logs nothing";
  }
  if (const NodeFile* file = failedFile(node, run)) text += " at " + file->shown;
  if (run.pausedTicks > 0) {
    text += ", after retries that wait " + seconds(run.pausedTicks) + " seconds";
  }
  return text;
}

// A run that finds nothing new in the caller log logs that it found nothing; that is the
// normal end of a run with no call since the last one.
bool foundNothingNew(const RunOutcome& run) {
  // Each condition is needed: the same code as a file error, or with a second line after it, is a
  // real failure and must be reported.
  return !run.recorded && run.reports.empty() && run.logLines.size() == 1 &&
         codeOfLogLine(run.logLines[0]) == failure::kInputPastEnd &&
         run.logLines[0].starts_with(kGeneralErrorPrefix);
}

void reportDevices(CheckContext& context, const Node& node) {
  for (const NodeFile* file : node.all()) {
    if (!file->device) continue;
    context.add(context.configurationShown, "the name of " + file->role + ", " +
                                                quoted(file->shown) +
                                                ", names a device, not a file. Fix: name a file.");
  }
}

void adviseOn(CheckContext& context, const Node& node, const RunOutcome& run) {
  // Looks at every logged line, unlike failedFile, which goes by the first, so a shared name or a
  // device is also reported when its code comes later.
  for (const std::string& line : run.logLines) {
    const int code = codeOfLogLine(line);
    if (code == failure::kFileAlreadyOpen) reportSharedFiles(context, node);
    if (code == failure::kBadFileMode || code == failure::kDeviceIoError) {
      reportDevices(context, node);
    }
  }
  // From elsewhere every file is looked for in the wrong place; the cd is the fix.
  const NodeFile* file = failedFile(node, run);
  if (file == nullptr || node.storeElsewhere) return;
  if (std::optional<std::string> advice = adviceFor(context, node, *file)) {
    context.add(file->shown, *advice);
  }
}

}  // namespace

// checkNode takes these functions as a parameter, so it can be run with others in place of the
// real machine's.
CheckPlatform realPlatform() { return {accessOf, checkWriteOpen, ownerOf, thisUserName()}; }

std::vector<Problem> checkNode(Host& host, const CheckPlatform& platform,
                               std::string_view argument) {
  // The "/" only holds the place until the current directory has been read just below.
  CheckContext context{host, platform, std::string(argument), "/", {}};
  try {
    context.currentHostDirectory = hostPathOf(host.currentDirectory());
  } catch (const HostError&) {
    context.add(context.configurationShown,
                "cannot be checked: the current directory cannot be read, and a run cannot "
                "read it either.");
    // Ends the check here, because every later step depends on the current directory.
    return context.problems;
  }
  Node node = findNode(context, argument);
  if (std::optional<std::string> unusable = accessAdvice(context, node.configuration, false)) {
    context.add(node.configuration.shown, *unusable);
  }
  reportStoreElsewhere(context, node);
  // This check and the one for long lines in the store are made whatever the runs do, so they can
  // warn of trouble that no run has met yet.
  checkCallerLogForm(context, node.callerLog, node.position, node.shared(node.callerLog));
  if (std::optional<std::string> longLine = longLineAdvice(context, node.store)) {
    context.add(node.store.shown, *longLine);
  }

  DryRunHost dry(host, platform.writeOpen);
  const RunOutcome next = dryRun(dry, argument);
  // Finding nothing new is how a run without a waiting call normally ends, so it is not reported.
  if (!next.clean() && !foundNothingNew(next)) {
    context.add(context.configurationShown,
                "the next run " + whatItDid(node, next) +
                    (next.recorded ? ", and still records its caller."
                                   : ", and records no caller; a run stops at its first "
                                     "failure, so fix that first and check again."));
    adviseOn(context, node, next);
  }
  // Must follow the first dry run, which would otherwise see the added call and no longer show
  // what the next run does with the files as they are.
  appendOrdinaryCall(dry, argument);
  const RunOutcome after = dryRun(dry, argument);
  // Stricter than the test of the first run: a call is now waiting, so a run that ends cleanly but
  // records nothing has lost it.
  if (!after.clean() || !after.recorded) {
    context.add(context.configurationShown,
                std::string(next.clean() || foundNothingNew(next) ? "" : "after it, ") +
                    "the next call would be " +
                    (after.recorded ? "recorded, but its run " : "lost: its run ") +
                    whatItDid(node, after) + ".");
    adviseOn(context, node, after);
  }
  return context.problems;
}

}  // namespace morvidan::check
