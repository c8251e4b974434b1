#include "check/node_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/error_trap.h"
#include "app/node_paths.h"
#include "app/run_config.h"
#include "app/store.h"
#include "check/content_checks.h"
#include "check/dry_run.h"
#include "check/error_codes.h"
#include "check/node_file.h"
#include "platform/ascii_case.h"
#include "platform/dos_name.h"
#include "platform/host_path.h"

namespace morvidan::check {

namespace {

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

  std::vector<const NodeFile*> all() const {
    return {&configuration, &position, &callerLog, &lock, &store, &bulletin, &history, &errorLog};
  }
  bool shared(const NodeFile& file) const {
    for (const NodeFile* other : all()) {
      if (other != &file && sameFile(*other, file)) return true;
    }
    return false;
  }
  const NodeFile* named(const std::string& written) const {
    for (const NodeFile* file : all()) {
      if (file->name && equalIgnoringAsciiCase(file->name->written, written)) return file;
    }
    return nullptr;
  }
};

Node findNode(CheckContext& context, std::string_view argument) {
  Node node;
  node.configuration = findNodeFile(context, "the configuration file", context.configurationShown,
                                    commandTail(argument), Use::read);
  node.values = readNodeConfiguration(context.host, argument).values();
  std::vector<std::string> value = node.values;
  value.resize(kValueRoles.size());
  auto configured = [&](std::size_t i, Use use) {
    return findNodeFile(context, kValueRoles[i], value[i], value[i], use);
  };
  node.callerLog = configured(0, Use::read);
  node.bulletin = configured(1, Use::replace);
  node.history = configured(2, Use::append);
  node.position = configured(3, Use::readAndReplace);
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
  std::string boardDirectory = dosDirectoryOf(node.configuration.name->written);
  FileAccess there = context.platform.access(boardDirectory + "\\" + std::string(kStoreName));
  if (there.presence != Presence::file || there.hostPath == node.store.access.hostPath) return;
  node.storeElsewhere = true;
  // The board's directory, where the configuration is; not where a link to the store leads.
  FileAccess board = context.platform.access(boardDirectory);
  context.add(node.store.shown,
              "is not in the current directory " + context.currentHostDirectory +
                  ", but it is beside " + context.configurationShown +
                  "; nodes must run from the board's directory, where the "
                  "store is. Fix: cd " +
                  shellWord(board.hostPath.empty() ? directoryOf(there.hostPath) : board.hostPath) +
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
  if (&file == &node.store && file.access.presence == Presence::missing) {
    if (node.storeElsewhere) return std::nullopt;
    return missingStoreAdvice(context);
  }
  if (std::optional<std::string> access = accessAdvice(context, file, shared)) return access;
  std::optional<std::string> data = dataOf(context.host, file);
  if (!data) return std::nullopt;
  // The board writes the caller log (told before the runs); a position with LF alone is read.
  if (&file != &node.callerLog && &file != &node.position) {
    if (std::optional<std::string> lineEnds = lineEndAdvice(context, file, *data, shared)) {
      return lineEnds;
    }
  }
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

std::string lowerFirst(std::string_view text) {
  std::string result(text);
  if (!result.empty() && result.back() == '.') result.pop_back();
  if (result.size() > 1 && result[0] >= 'A' && result[0] <= 'Z' &&
      !(result[1] >= 'A' && result[1] <= 'Z')) {
    result[0] = asciiLower(result[0]);
  }
  return result;
}

// "general error # 63 (the saved position cannot be used)" for each failure, in order, as its
// line in the error log begins.
std::string describeFailures(const std::vector<LoggedFailure>& failures) {
  std::string text;
  for (const LoggedFailure& failed : failures) {
    if (!text.empty()) text += ", then ";
    text +=
        std::string(failed.handler == Handler::general ? kGeneralErrorPrefix : kFileErrorPrefix) +
        " " + std::to_string(failed.code);
    if (std::optional<CodeExplanation> explanation = explanationOf(failed.code)) {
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
  const std::vector<LoggedFailure>& failures = run.report.failures;
  if (!failures.empty() && failures[0].code == failure::kBadRecordNumber) return &node.position;
  // An empty name is the configuration's value.
  if (!failures.empty() && failures[0].code == failure::kBadFileNameOrNumber) {
    return &node.configuration;
  }
  // Two names of one file are no one file's failure; a device is no file.
  if (!failures.empty()) {
    const std::uint16_t code = failures[0].code;
    if (code == failure::kFileAlreadyOpen || code == failure::kBadFileMode ||
        code == failure::kDeviceIoError) {
      return nullptr;
    }
  }
  std::optional<std::string> file = run.failedAt();
  return file ? node.named(*file) : nullptr;
}

// What the run did, "logs ... at NODE1.POS, after retries that wait 25 seconds"; when the run
// was to record `lostCaller` and recorded another caller, that comes first.
std::string whatItDid(const Node& node, const RunOutcome& run,
                      const std::optional<std::string>& lostCaller = std::nullopt) {
  std::string text;
  if (lostCaller && run.report.recordedCaller) {
    std::string other = run.report.recordedCaller->name;
    other.erase(other.find_last_not_of(' ') + 1);
    text = "records " + quoted(other) + " instead, and ";
  }
  if (run.report.fatal) {
    text += "stops with the report " + quoted(run.report.fatal->line);
  } else if (!run.report.failures.empty()) {
    text += "logs " + describeFailures(run.report.failures);
  } else {
    text += "logs nothing";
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
  const RunReport& report = run.report;
  return !report.recordedCaller && !report.fatal && report.failures.size() == 1 &&
         report.failures[0].code == failure::kInputPastEnd &&
         report.failures[0].handler == Handler::general;
}

// A bulletin may go to the console; a device for any other file is told when a run fails or
// loses its call.
void reportDevices(CheckContext& context, const Node& node, bool bulletinToo = true) {
  for (const NodeFile* file : node.all()) {
    if (!file->device || (!bulletinToo && file == &node.bulletin)) continue;
    context.add(context.configurationShown, "the name of " + file->role + ", " +
                                                quoted(file->shown) +
                                                ", names a device, not a file. Fix: name a file.");
  }
}

void adviseOn(CheckContext& context, const Node& node, const RunOutcome& run) {
  // Two names of one file where one is the error log: the run says so on its console.
  if (run.report.fatal && run.report.fatal->code == failure::kFileAlreadyOpen) {
    reportSharedFiles(context, node);
  }
  if (!run.report.recordedCaller && failedFile(node, run) == nullptr) {
    reportDevices(context, node, false);
  }
  for (const LoggedFailure& failed : run.report.failures) {
    const std::uint16_t code = failed.code;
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

// Names written from C:\ (as a sysop used to an emulator that mounts the board's directory as
// C: writes them) are read here from the root. Told where a run cannot use the file there, or
// where the board's directory holds the name relative to it.
void reportNamesFromTheRoot(CheckContext& context, const Node& node) {
  if (node.storeElsewhere) return;
  const std::pair<const NodeFile*, std::string> files[] = {
      {&node.callerLog, node.callerLog.shown},
      {&node.bulletin, node.bulletin.shown},
      {&node.history, node.history.shown},
      {&node.position, node.position.shown},
      {&node.errorLog, node.values.size() > 4 ? node.values[4] : std::string()}};
  for (const auto& [file, value] : files) {
    if (!file->name || file->device) continue;
    std::string_view rest = value;
    if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
    if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) continue;
    const std::size_t start = rest.find_first_not_of("\\/");
    if (start == std::string_view::npos) continue;
    const std::string relative(rest.substr(start));
    const std::string lands = file->access.hostPath.empty() ? hostPathOfDosName(file->name->written)
                                                            : file->access.hostPath;
    if (context.inBoardDirectory(lands)) continue;
    const bool unusable = accessAdvice(context, *file, node.shared(*file)).has_value();
    const std::string besideName =
        context.currentHostDirectory + (context.currentHostDirectory == "/" ? "" : "/") + relative;
    const bool beside = context.platform.access("C:" + besideName).presence == Presence::file;
    if (!unusable && !beside) continue;
    context.add(
        context.configurationShown,
        file->role + " " + quoted(file->shown) + " is " + lands +
            " on this machine, outside the board directory " + context.currentHostDirectory +
            ": names are read here, where C: is the root /, not the board's directory "
            "that an emulator may mount as C:. Fix: in " +
            context.configurationShown + " write " + relative + " instead of " + value + ".");
  }
}

// The first failure of a run goes to the error log; where the run cannot write it, the run
// stops with the report on its console and logs nothing, which no dry run without a failure
// shows.
void reportUnusableErrorLog(CheckContext& context, const Node& node) {
  const NodeFile& log = node.errorLog;
  if (!log.name || node.storeElsewhere) return;
  for (const Problem& problem : context.problems) {
    if (problem.file == log.shown) return;
  }
  std::optional<std::string> advice = accessAdvice(context, log, node.shared(log));
  if (!advice) return;
  std::size_t end = advice->find_first_of(".;");
  if (end == std::string::npos) end = advice->size();
  std::string rest = advice->substr(std::min(end + 1, advice->size()));
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  context.add(log.shown, advice->substr(0, end) +
                             "; a run that fails then stops with the report on its console and "
                             "logs nothing." +
                             (rest.empty() ? "" : " " + rest));
}

std::optional<std::uint64_t> sizeOfHostFile(Host& host, const std::string& hostPath) {
  try {
    FileHandle handle = host.openInput("C:" + hostPath);
    std::uint64_t size = 0;
    try {
      size = host.sizeOf(handle);
    } catch (const HostError&) {
      host.abandon(handle);
      return std::nullopt;
    }
    host.abandon(handle);
    return size;
  } catch (const HostError&) {
    return std::nullopt;
  }
}

// A caller log beside a name that differs in case only: a run reads one, and an emulator may
// write the other (one made on the host after the mount is not seen in DOS).
void reportCaseTwin(CheckContext& context, const Node& node, const RunOutcome& next) {
  const NodeFile& log = node.callerLog;
  if (!log.name || !context.platform.caseTwins || log.access.presence != Presence::file) return;
  const std::string& path = log.access.hostPath;
  const std::vector<std::string> twins = context.platform.caseTwins(path);
  if (twins.empty()) return;
  const std::string directory = directoryOf(path);
  const std::string read = lastComponentOf(path);
  const std::uint64_t readSize = sizeOfHostFile(context.host, path).value_or(0);
  for (const std::string& twin : twins) {
    const std::string twinPath = (directory == "/" ? "" : directory) + "/" + twin;
    std::optional<std::uint64_t> twinSize = sizeOfHostFile(context.host, twinPath);
    if (readSize == 0 && twinSize.value_or(0) > 0) {
      context.add(log.shown, "the next call would be lost if the board writes it to " + twin +
                                 " (" + std::to_string(*twinSize) +
                                 " bytes) beside it: a run reads " + read +
                                 ", which is empty, and " + whatItDid(node, next) +
                                 ", whatever the board adds to the other. Fix: rm " +
                                 context.commandName(path) +
                                 " (it is empty), so that a run reads " + twin + ".");
      return;
    }
  }
  context.add(log.shown, "has a case twin " + twins.front() +
                             " beside it, which a run never "
                             "reads (it reads " +
                             read +
                             "); an emulator may write either. Fix: keep "
                             "the one the board writes, and remove the other.");
}

}  // namespace

CheckPlatform realPlatform() {
  return {accessOf, checkWriteOpen, ownerOf, thisUserName(), mayReplace, caseTwinsOf};
}

std::vector<Problem> checkNode(Host& host, const CheckPlatform& platform,
                               std::string_view argument) {
  CheckContext context{host, platform, std::string(argument), "/", {}};
  try {
    context.currentHostDirectory = hostPathOfDosName(host.currentDirectory());
  } catch (const HostError&) {
    context.add(context.configurationShown,
                "cannot be checked: the current directory cannot be read, and a run cannot "
                "read it either.");
    return context.problems;
  }
  Node node = findNode(context, argument);
  if (std::optional<std::string> unusable = accessAdvice(context, node.configuration, false)) {
    context.add(node.configuration.shown, *unusable);
  }
  reportStoreElsewhere(context, node);
  reportNamesFromTheRoot(context, node);
  checkCallerLogForm(context, node.callerLog, node.position, node.shared(node.callerLog));
  if (std::optional<std::string> longLine = longLineAdvice(context, node.store)) {
    context.add(node.store.shown, *longLine);
  }

  DryRunHost dry(host, platform.writeOpen);
  const RunOutcome next = dryRun(dry, argument);
  if (!next.clean() && !foundNothingNew(next)) {
    context.add(
        context.configurationShown,
        "the next run " + whatItDid(node, next) +
            (next.report.recordedCaller ? ", and still records its caller."
                                        : ", and records no caller; a run stops at its first "
                                          "failure, so fix that first and check again."));
    adviseOn(context, node, next);
  }
  const std::optional<std::string> caller = appendOrdinaryCall(dry, argument);
  const RunOutcome after = dryRun(dry, argument);
  // Recorded means the appended call's caller, not another one the run took for it.
  const bool recorded = caller && after.recorded(*caller);
  if (!after.clean() || !recorded) {
    context.add(context.configurationShown,
                std::string(next.clean() || foundNothingNew(next) ? "" : "after it, ") +
                    "the next call would be " +
                    (recorded ? "recorded, but its run " : "lost: its run ") +
                    whatItDid(node, after, recorded ? std::nullopt : caller) + ".");
    adviseOn(context, node, after);
  }
  reportUnusableErrorLog(context, node);
  reportCaseTwin(context, node, next);
  return context.problems;
}

}  // namespace morvidan::check
