#include "watch/watcher.h"

#include <algorithm>
#include <cstdio>

#include "app/bulletin.h"
#include "app/run_report.h"
#include "app/same_file.h"
#include "platform/ascii_case.h"
#include "platform/host_path.h"
#include "textfile/failure_code.h"
#include "textfile/file_name.h"
#include "watch/hook_call.h"

namespace morvidan::watch {

namespace {

using std::chrono::milliseconds;

// At most this many lines of a run's error log, and of its console, are shown with its report.
constexpr std::size_t kErrorLinesShown = 8;
constexpr std::size_t kConsoleLinesShown = 4;

// What fails and may pass is tried again after these pauses, doubled each time.
constexpr Clock::duration kFirstRetry = milliseconds(250);
constexpr Clock::duration kLongestRetry = std::chrono::seconds(30);
constexpr Clock::duration kFirstLoopRetry = milliseconds(100);
constexpr Clock::duration kLongestLoopRetry = std::chrono::seconds(5);

std::string secondsText(Clock::duration length) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", std::chrono::duration<double>(length).count());
  return text;
}

std::string failureText(std::uint16_t code) {
  return std::string(failureMessage(code)) + " (code " + std::to_string(code) + ")";
}

// The last `most` lines a run or hook wrote on its console, blank ones left out, without their
// line ends.
std::vector<std::string> consoleLines(const std::string& console, std::size_t most) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < console.size()) {
    std::size_t end = console.find('\n', start);
    if (end == std::string::npos) end = console.size();
    std::string line = console.substr(start, end - start);
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
    start = end + 1;
  }
  if (lines.size() > most) {
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(most));
  }
  return lines;
}

}  // namespace

// The hook under way after a node's run.
struct HookUnderWay {
  int id = 0;
  std::string caller;  ///< the caller's name, for the report
  Clock::time_point started{};
  bool termed = false;  ///< ended with SIGTERM at its time-out
};

struct Watcher::Node {
  Node(Clock::duration quiet, Clock::duration settle)
      : watch(quiet, settle),
        claimRetry(kFirstRetry, kLongestRetry),
        lookRetry(kFirstRetry, kLongestRetry),
        startRetry(kFirstRetry, kLongestRetry) {}

  WatchedNode files;
  // Where the node's files lie on the host; empty until that can be told.
  std::string configurationPath;   ///< the configuration file, claimed while watched
  std::string directory;           ///< the caller log's directory
  std::vector<std::string> names;  ///< the caller log's and the position file's names there
  std::string configurationDirectory;
  std::string configurationName;
  bool pollOnly = false;  ///< looked at every poll period for good, notices or none
  bool noticed = false;   ///< its directories' changes are announced
  NodeWatch watch;
  std::shared_ptr<HeldClaim> claim;
  Clock::time_point nextPoll{};
  Clock::time_point claimAt{};
  Clock::time_point rewatchAt{};
  Backoff claimRetry;
  Backoff lookRetry;
  Backoff startRetry;
  bool changed = true;
  bool configurationChanged = false;
  int child = 0;  ///< the run's process id, 0 when none
  Clock::time_point started{};
  std::uint64_t historyMark = 0;
  std::uint64_t errorMark = 0;
  ViewNames view;       ///< the files through which the run reads the log up to the call's end
  bool viewed = false;  ///< the run under way reads the view
  std::set<std::string> told;        ///< what was said once and holds still
  std::optional<HookUnderWay> hook;  ///< the node's next run waits for its end
  std::optional<Clock::time_point> wakeAt;

  // Looked at every poll period: for good, or until its directory's notices are back.
  bool polled() const { return pollOnly || !noticed; }
};

Watcher::Watcher(Host& host, WatchServices& services, const WatchOptions& options,
                 std::string program, std::ostream& report)
    : host_(host),
      services_(services),
      options_(options),
      program_(std::move(program)),
      report_(report),
      loopBackoff_(kFirstLoopRetry, kLongestLoopRetry) {}

Watcher::~Watcher() = default;

std::string Watcher::nodeName(const Node& node) const {
  return "node " + node.files.config.nodeLabel + " (" + node.files.configuration + ")";
}

// endl flushes, so a report can be read while the watcher goes on running.
void Watcher::say(const std::string& line) { report_ << line << std::endl; }

void Watcher::sayOnce(Node& node, const std::string& key, const std::string& line) {
  if (node.told.insert(key).second) say(nodeName(node) + ": " + line);
}

bool Watcher::forget(Node& node, const std::string& key) { return node.told.erase(key) > 0; }

void Watcher::event(const Node& node, const std::string& line) {
  if (options_.verbose) say(nodeName(node) + ": " + line);
}

bool Watcher::underWay() const {
  return std::any_of(nodes_.begin(), nodes_.end(),
                     [](const Node& node) { return node.child != 0 || node.hook; });
}

bool Watcher::readNodes(std::vector<Node>& nodes) {
  nodes.clear();
  bool sound = true;
  for (const std::string& configuration : options_.configurations) {
    Node node(options_.quiet, options_.settle);
    try {
      node.files = readNode(host_, configuration);
    } catch (const FailureCode& failed) {
      say(configuration + ": cannot be read as a run reads it: " + std::string(failed.message()) +
          " (code " + std::to_string(failed.code()) + "); morvidan-check " + configuration +
          " tells more");
      sound = false;
      continue;
    }
    node.configurationName = upperCased(lastComponentOf(commandTail(configuration)));
    nodes.push_back(std::move(node));
  }
  if (sound) {
    for (Node& node : nodes) resolvePaths(node);
  }
  return sound;
}

bool Watcher::load() {
  if (std::optional<std::string> board = services_.hostPathOf(host_.currentDirectory())) {
    boardDirectory_ = *board;
  }
  return readNodes(nodes_);
}

// Where the node's files lie on the host, found by their names each time, so that a directory
// made again or put back is found where it is now.
void Watcher::resolvePaths(Node& node) {
  auto hostPath = [&](const std::string& name) { return services_.hostPathOf(name).value_or(""); };
  node.configurationPath = hostPath(commandTail(node.files.configuration));
  node.configurationDirectory =
      node.configurationPath.empty() ? "" : directoryOf(node.configurationPath);
  const std::string log = hostPath(node.files.config.callerLogPath);
  const std::string position = hostPath(node.files.config.positionPath);
  node.names.clear();
  node.directory.clear();
  if (!log.empty()) {
    node.directory = directoryOf(log);
    node.names.push_back(upperCased(lastComponentOf(log)));
    if (directoryOf(position) == node.directory) {
      node.names.push_back(upperCased(lastComponentOf(position)));
    }
  }
}

void Watcher::watchNode(Node& node) {
  node.noticed = false;
  if (node.pollOnly || node.directory.empty()) return;
  for (const std::string& directory : {node.directory, node.configurationDirectory}) {
    if (directory.empty()) continue;
    if (std::optional<ServiceFailure> refused = services_.watchDirectory(directory)) {
      node.rewatchAt = services_.now() + options_.poll;
      // A directory lost was told of already: it is not there yet.
      if (node.told.count("lost") == 0) {
        sayOnce(node, "unwatched",
                directory + " cannot be watched (" + refused->text() +
                    "): its caller log is looked at every " + secondsText(options_.poll) +
                    " instead, and watched once it can be");
      }
      return;
    }
  }
  node.noticed = true;
  const bool wasUnwatched = forget(node, "unwatched");
  if (forget(node, "lost") || wasUnwatched) {
    say(nodeName(node) + ": watching " + node.directory + " again");
  } else {
    event(node, "watching " + node.directory);
  }
}

void Watcher::watchDirectories() {
  services_.forgetDirectories();
  std::optional<ServiceFailure> noNotices = services_.noticesRefused();
  if (noNotices && !options_.alwaysPoll) {
    say("the system offers no file notices (" + noNotices->text() +
        "): every caller log is looked at every " + secondsText(options_.poll));
  }
  for (Node& node : nodes_) {
    node.pollOnly = options_.alwaysPoll || noNotices ||
                    (!node.directory.empty() && services_.changesMayGoUnannounced(node.directory));
    if (node.pollOnly) {
      event(node, "its caller log is looked at every " + secondsText(options_.poll));
    }
    watchNode(node);
  }
}

// A second watcher of the node, or a run that a watcher killed left behind, would run the
// node's call twice: the node is watched only while its configuration file is claimed, and each
// run holds the claim with the watcher.
bool Watcher::claimed(Node& node, Clock::time_point now) {
  if (node.claim) return true;
  if (now < node.claimAt) return false;
  if (node.configurationPath.empty()) resolvePaths(node);
  std::optional<ClaimAnswer> answer;
  if (!node.configurationPath.empty()) answer = services_.claim(node.configurationPath);
  if (answer && answer->claim) {
    node.claim = std::move(answer->claim);
    node.claimRetry.reset();
    bool told = false;
    for (const char* key : {"unplaced", "held", "unclaimed"}) told = forget(node, key) || told;
    if (told) say(nodeName(node) + ": claimed " + node.configurationPath + " now");
    node.changed = true;
    return true;
  }
  if (answer && answer->heldByAnother) {
    // Waiting for another holder is no failure: tried again every poll period.
    node.claimRetry.reset();
    node.claimAt = now + options_.poll;
    sayOnce(node, "held",
            "waiting: another morvidan-watch, or a run one left running, holds " +
                node.files.configuration);
    return false;
  }
  node.claimRetry.failed(now);
  node.claimAt = node.claimRetry.dueAt();
  const std::string again = "trying again in " + secondsText(node.claimRetry.pause()) + " and on";
  if (!answer) {
    sayOnce(node, "unplaced",
            "where " + commandTail(node.files.configuration) +
                " lies cannot be told now (a directory on its way cannot be looked at): " + again);
  } else {
    sayOnce(node, "unclaimed",
            node.configurationPath + " cannot be claimed (" +
                (answer->failure ? answer->failure->text() : std::string("refused")) +
                "): the node is not run until it can be; " + again);
  }
  return false;
}

// A directory lost, or not there at the start, is looked for by its path every poll period.
void Watcher::renewWatch(Node& node, Clock::time_point now) {
  if (now < node.rewatchAt) return;
  node.rewatchAt = now + options_.poll;
  const bool lost = node.told.count("lost") > 0;
  // The board directory moved away and another put at its path: the runs go to the new one.
  if (!boardDirectory_.empty()) services_.enterDirectory(boardDirectory_);
  resolvePaths(node);
  watchNode(node);
  if (!node.noticed) return;
  node.changed = true;
  node.configurationChanged = true;
  // The configuration file claimed may be the one moved away: the one at its path is claimed.
  if (lost) node.claim.reset();
}

bool Watcher::look(Node& node, Clock::time_point now) {
  LookRefusal refused;
  LogLook look = lookAtLog(host_, node.files.config, &refused);
  if (!refused.file.empty()) {
    node.lookRetry.failed(now);
    sayOnce(node, "look",
            refused.file + " cannot be read now (" + refused.reason + ")" + ": looking again in " +
                secondsText(node.lookRetry.pause()) + " and on, no run meanwhile");
    return false;
  }
  node.lookRetry.reset();
  if (forget(node, "look")) say(nodeName(node) + ": its files can be read again");
  if (!look.present) {
    sayOnce(node, "no log",
            "no caller log " + node.files.config.callerLogPath +
                (node.directory.empty() ? "" : " in " + node.directory) +
                ": is morvidan-watch run in the board's directory, and is the name in " +
                node.files.configuration + " right? Waiting for it");
  } else if (forget(node, "no log")) {
    say(nodeName(node) + ": its caller log " + node.files.config.callerLogPath + " is there now");
  }
  const std::optional<LogLook>& last = node.watch.lastLook();
  if (options_.verbose && look.present && (!last || !(*last == look))) {
    event(node, "caller log " + std::to_string(look.length) + " bytes, saved position " +
                    std::to_string(static_cast<long long>(look.savedPosition)) +
                    (look.callEnd != 0 ? ", a call ends at byte " + std::to_string(look.callEnd) +
                                             (look.over ? ", the board has gone on" : "")
                     : look.callerLine ? ", a call is under way"
                                       : std::string()));
  }
  node.watch.looked(look, now);
  return true;
}

void Watcher::startRun(Node& node, Clock::time_point now, std::uint64_t runTo) {
  const RunConfig& config = node.files.config;
  // The run reads the log only up to where the call ends, through a view of it, whatever the
  // board has written since: the next call, or the call's closing lines half written.
  node.view = viewNamesFor(node.configurationPath.empty() ? node.files.configuration
                                                          : node.configurationPath);
  const LogLook& look = *node.watch.lastLook();
  // The view is a file of its own: where the caller log or the configuration is also a file the
  // run writes, only the real names make the run find it so and write nothing, as by hand.
  const bool shared =
      findSharedFile(host_, commandTail(node.files.configuration), config).has_value();
  std::string why;
  node.viewed = !shared && writeView(host_, node.files, node.view, look.readFrom, runTo, why);
  if (!node.viewed && !shared && runTo != look.length) {
    node.startRetry.failed(now);
    sayOnce(node, "view",
            "cannot make a view of the caller log up to the call's end at byte " +
                std::to_string(runTo) + " (" + why + "): trying again in " +
                secondsText(node.startRetry.pause()) + " and on");
    return;
  }
  if (forget(node, "view")) say(nodeName(node) + ": the view of the caller log could be made");
  const std::string argument = node.viewed ? node.view.configuration : node.files.configuration;
  node.historyMark = lengthOf(host_, config.historyPath);
  node.errorMark = lengthOf(host_, node.files.errorLogPath);
  std::optional<ServiceFailure> failure;
  const int child = services_.startRun(program_, {argument}, *node.claim, failure);
  if (child == 0) {
    if (node.viewed) removeView(host_, node.view);
    // The call has ended all the same: it is run once the start works, not at the next growth
    // of the log, which would be in the next call.
    node.startRetry.failed(now);
    sayOnce(node, "start",
            "cannot start " + program_ + " (" +
                (failure ? failure->text() : std::string("refused")) + "): trying again in " +
                secondsText(node.startRetry.pause()) + " and on");
    return;
  }
  node.startRetry.reset();
  if (forget(node, "start")) say(nodeName(node) + ": " + program_ + " could be started again");
  node.watch.runStarted();
  node.child = child;
  node.started = now;
  event(node, "started " + program_ + " " + argument + " (the caller log up to byte " +
                  std::to_string(runTo) + ")");
}

void Watcher::finishRun(Node& node, const RunEnd* end) {
  const Clock::duration took = services_.now() - node.started;
  const RunConfig& config = node.files.config;
  const RunReport* report = end != nullptr && end->report ? &*end->report : nullptr;
  // The run's report says whom it recorded; without one, the line it added to the history.
  std::optional<std::string> caller;
  std::string historyLine;
  if (report != nullptr) {
    if (report->recordedCaller) {
      caller = report->recordedCaller->name;
      caller->erase(caller->find_last_not_of(' ') + 1);
      historyLine = report->historyLine;
    }
  } else {
    std::vector<std::string> recorded = linesBehind(host_, config.historyPath, node.historyMark, 2);
    if (!recorded.empty()) {
      caller = callerOfHistoryLine(recorded[0]);
      historyLine = recorded[0];
    }
  }
  std::vector<std::string> errors =
      linesBehind(host_, node.files.errorLogPath, node.errorMark, kErrorLinesShown);
  std::string line = nodeName(node) + ": ";
  line += caller ? "recorded " + *caller : "no caller recorded";
  line += ", run " + secondsText(took);
  if (end == nullptr) {
    line += ", its end not seen (the system collected it)";
  } else if (!end->exited) {
    line += ", ended by signal " + std::to_string(end->code);
  } else if (end->code != 0) {
    line += ", exit status " + std::to_string(end->code);
  }
  // A run that stopped says why on its console, the only place a board would see it.
  if (report != nullptr && report->fatal) {
    line += "; fatal report: " + report->fatal->line;
  } else if (report == nullptr && end != nullptr && (!end->exited || end->code != 0)) {
    for (const std::string& shown : consoleLines(end->console, kConsoleLinesShown))
      line += "; console: " + shown;
  }
  for (const std::string& error : errors) line += "; " + node.files.errorLogPath + ": " + error;
  say(line);
  if (node.viewed) removeView(host_, node.view);
  node.viewed = false;
  node.child = 0;
  node.watch.runEnded();
  node.changed = true;
  if (caller && !options_.then.empty()) startHook(node, historyLine, report);
}

// The hook is told the call in its environment, with an id and a time minted here, which
// `morvidan-feed record` in it takes for the call's journal entry.
void Watcher::startHook(Node& node, const std::string& historyLine, const RunReport* report) {
  HookCall call = hookCallOf(
      historyLine, report != nullptr ? report->recordedCaller : std::optional<CallerRecord>(),
      node.files.config.nodeLabel);
  call.configuration = node.files.configuration;
  call.id = services_.newCallId();
  call.time = services_.localTime();
  std::optional<ServiceFailure> failure;
  const int id = services_.startHook(options_.then, hookEnvironment(call), failure);
  if (id == 0) {
    // The call is recorded all the same; the next hook's record takes its line with its own.
    say(nodeName(node) + ": cannot start the hook for " + call.caller.name + " (" +
        (failure ? failure->text() : std::string("refused")) + ")");
    return;
  }
  node.hook = HookUnderWay{id, call.caller.name, services_.now()};
  event(node, "started the hook for " + call.caller.name + " (id " + call.id + ")");
}

// A hook that overstays its time-out is ended with its whole process group: SIGTERM, then
// SIGKILL a grace period later, to what is left of the group even when the shell has ended.
void Watcher::tendHook(Node& node, Clock::time_point now) {
  HookUnderWay& hook = *node.hook;
  const Clock::time_point termAt = hook.started + options_.thenTimeout;
  if (now < termAt) {
    node.wakeAt = termAt;
    return;
  }
  if (hook.termed) return;
  hook.termed = true;
  say(nodeName(node) + ": the hook for " + hook.caller + " has run " +
      secondsText(options_.thenTimeout) + ": ending it (SIGTERM)");
  services_.endHook(hook.id, false);
  groupKills_.push_back({hook.id, now + kHookGrace});
}

// Returns when the next group is due to be killed.
std::optional<Clock::time_point> Watcher::killGroups(Clock::time_point now, bool all) {
  std::optional<Clock::time_point> next;
  std::erase_if(groupKills_, [&](const GroupKill& kill) {
    if (!all && now < kill.at) {
      next = next ? std::min(*next, kill.at) : kill.at;
      return false;
    }
    for (Node& node : nodes_) {
      if (node.hook && node.hook->id == kill.group) {
        say(nodeName(node) + ": the hook for " + node.hook->caller +
            " is still running: killing it");
      }
    }
    services_.endHook(kill.group, true);
    return true;
  });
  return next;
}

void Watcher::finishHook(Node& node, const RunEnd* end) {
  const HookUnderWay hook = *node.hook;
  node.hook.reset();
  node.changed = true;
  const std::string who = nodeName(node) + ": ";
  if (end != nullptr) {
    // All it said: what it keeps is bounded by the capture.
    for (const std::string& said : consoleLines(end->console, end->console.size())) {
      say(who + "hook: " + said);
    }
  }
  std::string line = who + "hook for " + hook.caller;
  if (end == nullptr) {
    line += " ended, its end not seen (the system collected it)";
  } else if (!end->exited) {
    line += " ended by signal " + std::to_string(end->code);
  } else if (end->code != 0) {
    line += " failed, exit status " + std::to_string(end->code);
  } else {
    line += " done";
  }
  line += ", " + secondsText(services_.now() - hook.started);
  if (hook.termed) line += ", ended at its time-out";
  say(line);
}

// Every turn, not only on SIGCHLD's notice: a notice lost must not leave a run uncollected.
bool Watcher::collectRuns() {
  if (!underWay()) return true;
  // A hook started as its run is finished below is no child this collection could have seen.
  std::set<int> seen;
  for (const Node& node : nodes_) {
    if (node.child != 0) seen.insert(node.child);
    if (node.hook) seen.insert(node.hook->id);
  }
  Collected collected = services_.collectRuns();
  for (const RunEnd& end : collected.ended) {
    for (Node& node : nodes_) {
      if (node.hook && node.hook->id == end.id) {
        finishHook(node, &end);
      } else if (node.child == end.id) {
        finishRun(node, &end);
      }
    }
  }
  if (collected.failure) return loopFailed(*collected.failure);
  if (collected.noChildren) {
    for (Node& node : nodes_) {
      if (node.hook && seen.count(node.hook->id) > 0) finishHook(node, nullptr);
      if (node.child != 0 && seen.count(node.child) > 0) finishRun(node, nullptr);
    }
  }
  return true;
}

bool Watcher::noteChanges() {
  std::optional<ServiceFailure> failure;
  std::vector<DirectoryChange> changes = services_.takeChanges(failure);
  for (const DirectoryChange& change : changes) {
    const std::string name = upperCased(change.name);
    for (Node& node : nodes_) {
      const bool everything = change.directory.empty();
      const bool inLog = change.directory == node.directory;
      const bool inConfiguration = change.directory == node.configurationDirectory;
      if (change.lost && (inLog || inConfiguration) && node.noticed) {
        // Looked for a poll period later: a copy being put back has had time to be whole.
        node.noticed = false;
        node.rewatchAt = services_.now() + options_.poll;
        node.told.erase("unwatched");
        sayOnce(node, "lost",
                change.directory +
                    " was removed or moved away: its caller log is looked at "
                    "every " +
                    secondsText(options_.poll) + " until a directory is back at its path");
        node.changed = true;
        continue;
      }
      if (everything || (inLog && (name.empty() || std::find(node.names.begin(), node.names.end(),
                                                             name) != node.names.end()))) {
        node.changed = true;
      }
      if (everything || (inConfiguration && (name.empty() || name == node.configurationName))) {
        node.configurationChanged = true;
      }
    }
  }
  if (failure) return loopFailed(*failure);
  return true;
}

// A configuration changed on disk is read again as SIGHUP asks, so that no sysop has to know.
void Watcher::checkConfiguration(Node& node) {
  node.configurationChanged = false;
  try {
    WatchedNode now = readNode(host_, node.files.configuration);
    forget(node, "configuration");
    const RunConfig& was = node.files.config;
    const RunConfig& is = now.config;
    if (is.callerLogPath != was.callerLogPath || is.bulletinPath != was.bulletinPath ||
        is.historyPath != was.historyPath || is.positionPath != was.positionPath ||
        is.nodeLabel != was.nodeLabel) {
      say(nodeName(node) + ": " + node.files.configuration +
          " changed: reading the configurations again");
      rereadAsked_ = true;
    }
  } catch (const FailureCode& failed) {
    sayOnce(node, "configuration",
            node.files.configuration + " cannot be read now: " + failureText(failed.code()) +
                "; the node stays as it was");
  }
}

void Watcher::reread() {
  rereadAsked_ = false;
  std::vector<Node> fresh;
  if (!readNodes(fresh)) {
    say("the configurations were read again, but one cannot be read: the nodes stay as they "
        "were");
    return;
  }
  for (Node& node : fresh) {
    for (Node& old : nodes_) {
      if (old.files.configuration != node.files.configuration) continue;
      // A run under way is still collected and reported.
      node.watch = old.watch;
      if (old.configurationPath == node.configurationPath) node.claim = old.claim;
      node.child = old.child;
      node.started = old.started;
      node.historyMark = old.historyMark;
      node.errorMark = old.errorMark;
      node.view = old.view;
      node.viewed = old.viewed;
      node.told = old.told;
      node.hook = old.hook;
    }
  }
  nodes_ = std::move(fresh);
  watchDirectories();
  say("read the configurations again: " + std::to_string(nodes_.size()) + " nodes");
}

void Watcher::tend(Node& node, Clock::time_point now) {
  node.wakeAt.reset();
  auto wakeBy = [&](Clock::time_point at) {
    node.wakeAt = node.wakeAt ? std::min(*node.wakeAt, at) : at;
  };
  // A node whose run or hook is under way waits for its end, however its files change
  // meanwhile: the hook sees the board's files as the run left them.
  if (node.hook) tendHook(node, now);
  if (node.child != 0 || node.hook) return;
  if (!claimed(node, now)) {
    wakeBy(node.claimAt);
    return;
  }
  if (!node.pollOnly && !node.noticed) {
    renewWatch(node, now);
    if (!node.claim) return tend(node, now);
  }
  if (node.polled()) {
    if (now >= node.nextPoll) {
      node.changed = true;
      node.configurationChanged = true;
      node.nextPoll = now + options_.poll;
    }
    wakeBy(node.nextPoll);
  }
  if (node.configurationChanged) checkConfiguration(node);
  // A run reads the view's copy of the node's values, not the file: a configuration changed on
  // disk is read again first, as the loop does at once.
  if (rereadAsked_) return;
  for (const Backoff* retry : {&node.lookRetry, &node.startRetry}) {
    if (retry->pausing(now)) {
      wakeBy(retry->dueAt());
      return;
    }
    if (retry->failures() > 0) node.changed = true;
  }
  if (node.changed) {
    node.changed = false;
    if (!look(node, now)) {
      wakeBy(node.lookRetry.dueAt());
      return;
    }
  }
  if (stopping_) return;
  Decision decision = node.watch.decide(now);
  if (decision.verdict == Verdict::run) {
    startRun(node, now, decision.runTo);
    if (node.child == 0) wakeBy(node.startRetry.dueAt());
  } else if (decision.wakeAt) {
    wakeBy(*decision.wakeAt);
  }
}

// Looks at the nodes that are due and starts the runs whose calls have ended; returns how long
// the wait for the next event may be (nothing: until a notice comes).
std::optional<milliseconds> Watcher::tendNodes() {
  const Clock::time_point now = services_.now();
  std::optional<Clock::time_point> wake = killGroups(now, false);
  for (Node& node : nodes_) {
    tend(node, now);
    if (node.wakeAt) wake = wake ? std::min(*wake, *node.wakeAt) : *node.wakeAt;
  }
  // A run whose end was announced by no notice is collected all the same, a while later.
  if (underWay()) wake = wake ? std::min(*wake, now + options_.poll) : now + options_.poll;
  if (!wake) return std::nullopt;
  // Rounded up, so that the wake-up is never before its time.
  return std::max(std::chrono::ceil<milliseconds>(*wake - services_.now()), milliseconds(0));
}

void Watcher::takeNotice(SignalNotice notice) {
  if (notice == SignalNotice::stop && !stopping_) {
    stopping_ = true;
    if (options_.verbose) say("stopping once the runs under way have ended");
  } else if (notice == SignalNotice::reread) {
    rereadAsked_ = true;
  }
}

bool Watcher::takeSignals() {
  std::optional<ServiceFailure> failure;
  for (SignalNotice notice : services_.takeSignals(failure)) takeNotice(notice);
  if (failure) return loopFailed(*failure);
  return true;
}

// One of the loop's own calls failed: said, then a pause, longer at each failure in a row,
// signals still taken; after too many the watcher gives up and its service manager restarts it.
bool Watcher::loopFailed(const ServiceFailure& failure) {
  loopBackoff_.failed(services_.now());
  if (loopBackoff_.failures() >= kLoopFailuresTaken) {
    say("giving up: " + failure.text() + " (failed " + std::to_string(loopBackoff_.failures()) +
        " times in a row)");
    givenUp_ = true;
    return false;
  }
  if (!lastLoopFailure_ || !(*lastLoopFailure_ == failure)) {
    say(failure.text() + ": trying again in " + secondsText(loopBackoff_.pause()) + " and on");
  }
  lastLoopFailure_ = failure;
  const milliseconds pause = std::chrono::ceil<milliseconds>(loopBackoff_.pause());
  for (SignalNotice notice : services_.sleep(pause)) takeNotice(notice);
  return false;
}

int Watcher::run() {
  if (std::optional<ServiceFailure> refused = services_.signalsRefused()) {
    say("cannot take the signals: " + refused->text());
    return kFailed;
  }
  watchDirectories();
  for (;;) {
    bool sound = collectRuns();
    if (givenUp_) return kFailed;
    if (rereadAsked_) reread();
    const std::optional<milliseconds> timeout = tendNodes();
    if (rereadAsked_) continue;
    if (stopping_ && !underWay()) {
      // What is left of a hook ended at its time-out does not outlive the watcher.
      killGroups(services_.now(), true);
      return kStopped;
    }
    if (!sound) continue;
    WaitOutcome waited = services_.wait(timeout);
    if (waited.failure) {
      loopFailed(*waited.failure);
      if (givenUp_) return kFailed;
      continue;
    }
    if (waited.signals) sound = takeSignals() && sound;
    if (waited.changes) sound = noteChanges() && sound;
    if (givenUp_) return kFailed;
    if (sound) {
      loopBackoff_.reset();
      lastLoopFailure_.reset();
    }
  }
}

}  // namespace morvidan::watch
