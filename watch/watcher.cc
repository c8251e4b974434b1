/*
 * Runs a single loop that looks at the nodes' logs, starts a child for each ended call and reports
 * how it went. tendNodes claims, looks, decides and starts, and returns how long the loop may
 * sleep; the loop then waits on the signal and directory descriptors. What arrives there mostly
 * sets a node's `changed` flag or collects a child, and the next tendNodes acts on it. A node has
 * at most one run at a time, and the lengths noted before it starts tell its output from older
 * lines.
 */
#include "watch/watcher.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/child_runner.h"
#include "platform/event_wait.h"
#include "platform/file_access.h"
#include "platform/file_system_kind.h"
#include "textfile/failure_code.h"
#include "textfile/file_name.h"

namespace morvidan::watch {

namespace {

// At most this many lines of a run's error log are shown with its report.
constexpr std::size_t kErrorLinesShown = 8;

// Names from the configuration and names reported by the directory watch both pass through here
// before they are compared, so their case does not matter. Only the letters a to z are changed,
// whatever the locale.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
std::string lastComponent(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// "NODE1.LOG" gives "." and "/NODE1.LOG" gives "/", so the result is never empty. An empty
// directory in a node therefore means that the log's path could not be told.
std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a name of the configuration leads on the host; empty when it cannot be told.
std::string hostPathOf(Host& host, const std::string& name) {
  return accessOf(completeName(name, host).written).hostPath;
}

std::string secondsText(Clock::duration length) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", std::chrono::duration<double>(length).count());
  return text;
}

}  // namespace

Watcher::Watcher(Host& host, const WatchOptions& options, std::string program, std::ostream& report)
    : host_(host), options_(options), program_(std::move(program)), report_(report) {}

std::string Watcher::nodeName(const Node& node) const {
  return "node " + node.files.config.nodeLabel + " (" + node.files.configuration + ")";
}

// endl flushes, so a report can be read while the watcher goes on running.
void Watcher::say(const std::string& line) { report_ << line << std::endl; }

void Watcher::event(const Node& node, const std::string& line) {
  if (options_.verbose) say(nodeName(node) + ": " + line);
}

// Goes on after a configuration that fails, so that each bad one is reported in a single pass. The
// failed ones are missing from `nodes`, and the caller must go by the result: load gives up, and
// reread keeps its old list.
bool Watcher::readNodes(std::vector<Node>& nodes) {
  nodes.clear();
  bool sound = true;
  for (const std::string& configuration : options_.configurations) {
    Node node(options_.quiet);
    try {
      node.files = readNode(host_, configuration);
      node.configurationPath = hostPathOf(host_, commandTail(configuration));
      const std::string log = hostPathOf(host_, node.files.config.callerLogPath);
      const std::string position = hostPathOf(host_, node.files.config.positionPath);
      if (!log.empty()) {
        node.directory = directoryOf(log);
        node.names.push_back(upper(lastComponent(log)));
        // Only the log's directory is watched, so the position file's name is of use only when it
        // lies there too.
        if (directoryOf(position) == node.directory) {
          node.names.push_back(upper(lastComponent(position)));
        }
      }
    } catch (const FailureCode& failed) {
      say(configuration + ": cannot be read as a run reads it: " + std::string(failed.message()) +
          " (code " + std::to_string(failed.code()) + "); morvidan-check " + configuration +
          " tells more");
      sound = false;
      continue;
    }
    nodes.push_back(std::move(node));
  }
  return sound;
}

bool Watcher::load() { return readNodes(nodes_); }

// Polling is chosen when it was asked for, when the directory is unknown or when its changes may
// go unannounced. It is also the fallback when the watch cannot be set up. Old watches are dropped
// first because reread calls this again with a new list.
void Watcher::watchDirectories() {
  directories_.clear();
  for (Node& node : nodes_) {
    const bool unannounced =
        options_.alwaysPoll || node.directory.empty() || changesMayGoUnannounced(node.directory);
    node.polled = unannounced || !directories_.watch(node.directory);
    event(node, node.polled ? "its caller log is looked at every " + secondsText(options_.poll)
                            : "watching " + node.directory);
  }
}

// A second watcher of the node, or a run that a watcher killed left behind, would run the
// node's call twice: the node is watched only while its configuration file is claimed, and each
// run holds the claim with the watcher.
bool Watcher::claimed(Node& node, Clock::time_point now) {
  // A claim once made is kept between calls, so this is the usual way out.
  if (node.claim->descriptor() >= 0) return true;
  if (now < node.nextPoll) return false;
  // Attempts are spaced by the polling period even for a node that is not polled, and tendNodes
  // wakes the loop for the next one.
  node.nextPoll = now + options_.poll;
  if (node.claim->tryClaim(node.configurationPath)) {
    if (node.toldClaimed) event(node, "no other process holds the node now");
    return true;
  }
  // Said once and not at each attempt, or a long wait would fill the report.
  if (!node.toldClaimed) {
    say(nodeName(node) + ": waiting: another morvidan-watch, or a run one left running, holds " +
        node.files.configuration);
    node.toldClaimed = true;
  }
  return false;
}

void Watcher::look(Node& node, Clock::time_point now) {
  LogLook look = lookAtLog(host_, node.files.config);
  const std::optional<LogLook>& last = node.watch.lastLook();
  // The comparison has to come before looked(), which makes this look the last one. An unchanged
  // look is not reported, or polling would repeat the same line every period.
  if (options_.verbose && (!last || !(*last == look))) {
    event(node, !look.present
                    ? "no caller log"
                    : "caller log " + std::to_string(look.length) + " bytes, saved position " +
                          std::to_string(static_cast<long long>(look.savedPosition)) +
                          (look.endLine      ? ", the call has ended"
                           : look.callerLine ? ", a call is under way"
                                             : ""));
  }
  node.watch.looked(look, now);
}

void Watcher::startRun(Node& node) {
  const RunConfig& config = node.files.config;
  // Both lengths are taken before the child can write. If the history has 5000 bytes now,
  // finishRun reads from byte 5001 and sees only what was added since.
  node.historyMark = lengthOf(host_, config.historyPath);
  node.errorMark = lengthOf(host_, node.files.errorLogPath);
  node.watch.runStarted();
  node.started = Clock::now();
  std::optional<int> child =
      startChild(program_, {node.files.configuration}, node.claim->descriptor());
  if (!child) {
    say(nodeName(node) + ": cannot start " + program_ + ": " + std::strerror(errno));
    // The watch was already told of a start, so it must be told of the end or the node would be
    // skipped for good. Setting `changed` asks for a new look at once. This does not spin: with
    // the log still at 343 bytes the watch answers idle, and it tries again only after the log has
    // changed.
    node.watch.runEnded();
    node.changed = true;
    return;
  }
  node.child = *child;
  event(node, "started " + program_ + " " + node.files.configuration);
}

// `code` is an exit status when `exited` is true and a signal number otherwise. The files are read
// before the node is released, while the marks still belong to this run.
void Watcher::finishRun(Node& node, bool exited, int code) {
  const Clock::duration took = Clock::now() - node.started;
  const RunConfig& config = node.files.config;
  std::vector<std::string> recorded = linesBehind(host_, config.historyPath, node.historyMark, 2);
  std::vector<std::string> errors =
      linesBehind(host_, node.files.errorLogPath, node.errorMark, kErrorLinesShown);
  std::string line = nodeName(node) + ": ";
  line += recorded.empty() ? "no caller recorded" : "recorded " + callerOfHistoryLine(recorded[0]);
  line += ", run " + secondsText(took);
  if (!exited) {
    line += ", ended by signal " + std::to_string(code);
  } else if (code != 0) {
    line += ", exit status " + std::to_string(code);
  }
  for (const std::string& error : errors) line += "; " + node.files.errorLogPath + ": " + error;
  say(line);
  node.child = 0;
  node.watch.runEnded();
  // The watch makes no decision from the end of a run itself, so a look must follow. It also finds
  // a call that was logged meanwhile.
  node.changed = true;
}

void Watcher::collectRuns() {
  // Several children may have ended behind one wake-up, since pending signals of one kind are
  // merged, so this goes on until none is left.
  while (std::optional<ChildEnd> ended = collectEndedChild()) {
    for (Node& node : nodes_) {
      if (node.child == ended->id) finishRun(node, ended->exited, ended->code);
    }
  }
}

// Only sets flags; the looking is left to tendNodes, so ten changes to one log cost one look. A
// change without a directory concerns every node, and one without a file name concerns every node
// in that directory.
void Watcher::noteChanges() {
  for (const DirectoryChange& change : directories_.take()) {
    const std::string name = upper(change.name);
    for (Node& node : nodes_) {
      if (change.directory.empty() ||
          (change.directory == node.directory &&
           (name.empty() ||
            std::find(node.names.begin(), node.names.end(), name) != node.names.end()))) {
        node.changed = true;
      }
    }
  }
}

void Watcher::reread() {
  // Read into a separate list, so that one bad configuration leaves the running nodes untouched.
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
      // The claim belongs to a file, so it is carried over only while the argument still leads to
      // the same path. Otherwise the node has to claim the new file first.
      if (old.configurationPath == node.configurationPath) node.claim = old.claim;
      node.child = old.child;
      node.started = old.started;
      node.historyMark = old.historyMark;
      node.errorMark = old.errorMark;
    }
  }
  nodes_ = std::move(fresh);
  // The fresh nodes have no polling choice yet and their logs may lie in other directories, so the
  // watches are built anew.
  watchDirectories();
  say("read the configurations again: " + std::to_string(nodes_.size()) + " nodes");
}

// Returns the time until the earliest node needs attention: zero for another pass at once, and
// nothing when only a descriptor can bring work.
std::optional<std::chrono::milliseconds> Watcher::tendNodes() {
  const Clock::time_point now = Clock::now();
  std::optional<Clock::time_point> wake;
  auto wakeBy = [&](Clock::time_point at) { wake = wake ? std::min(*wake, at) : at; };
  for (Node& node : nodes_) {
    // A running node keeps its `changed` flag, so nothing noted during the run is lost.
    if (node.watch.running()) continue;
    if (!claimed(node, now)) {
      wakeBy(node.nextPoll);
      continue;
    }
    // A due poll is turned into a change, so polled and watched nodes share the path below.
    if (node.polled && now >= node.nextPoll) {
      node.changed = true;
      node.nextPoll = now + options_.poll;
    }
    if (node.changed) {
      // Cleared before startRun, which may set it again when the child cannot be started.
      node.changed = false;
      look(node, now);
    }
    if (node.polled) wakeBy(node.nextPoll);
    // While stopping, logs are still looked at but no new run begins, so the number of children
    // can only fall.
    if (stopping_) continue;
    Decision decision = node.watch.decide(now);
    if (decision.verdict == Verdict::run) {
      startRun(node);
    } else if (decision.wakeAt) {
      // A log that last grew at 10 s with a quiet period of 30 s asks to be woken at 40 s, since
      // no file change would announce that moment.
      wakeBy(*decision.wakeAt);
    }
  }
  // A node whose run failed to start is looked at again at once; one whose run is under way
  // waits for its end, however its files change meanwhile.
  if (std::any_of(nodes_.begin(), nodes_.end(),
                  [](const Node& node) { return node.changed && !node.watch.running(); })) {
    return std::chrono::milliseconds(0);
  }
  if (!wake) return std::nullopt;
  // Rounded up, so that the wake-up is never before its time.
  return std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now());
}

void Watcher::takeSignals() {
  for (SignalNotice notice : signals_.take()) {
    // A repeated stop request changes nothing: the runs under way are still waited for.
    if (notice == SignalNotice::stop && !stopping_) {
      stopping_ = true;
      if (options_.verbose) say("stopping once the runs under way have ended");
    } else if (notice == SignalNotice::reread) {
      reread();
    }
  }
  // Done on every wake-up by a signal, whichever it was, and after any reread, so an ended child
  // is matched against the current list.
  collectRuns();
}

int Watcher::run() {
  if (signals_.descriptor() < 0) {
    say("cannot take the signals: " + std::string(std::strerror(errno)));
    return kFailed;
  }
  watchDirectories();
  for (;;) {
    const std::optional<std::chrono::milliseconds> timeout = tendNodes();
    // Asked after tendNodes, which may just have started a child. Returning before the last child
    // is collected would lose its report.
    const bool underWay =
        std::any_of(nodes_.begin(), nodes_.end(), [](const Node& node) { return node.child != 0; });
    if (stopping_ && !underWay) return kStopped;
    // The order here fixes the indexes below: 0 is the signals and 1 the directories.
    const int descriptors[] = {signals_.descriptor(), directories_.descriptor()};
    std::vector<bool> readable = waitUntilReadable(descriptors, timeout);
    if (readable[0]) takeSignals();
    if (readable[1]) noteChanges();
  }
}

}  // namespace morvidan::watch
