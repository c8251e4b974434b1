#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/host.h"
#include "watch/backoff.h"
#include "watch/call_end.h"
#include "watch/command_line.h"
#include "watch/log_view.h"
#include "watch/node_files.h"
#include "watch/watch_services.h"

namespace morvidan::watch {

/// The watch over every node given: their caller logs, the runs of `morvidan` it starts after
/// each call, and what it says about them on `report`. Looks at files through `host`, and
/// takes the clock, the file notices, the signals, the wait and the runs from `services`.
class Watcher {
 public:
  /// A watcher of the options' nodes that starts `program` (a path, or a name on PATH) in the
  /// current directory, the board's.
  Watcher(Host& host, WatchServices& services, const WatchOptions& options, std::string program,
          std::ostream& report);
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  /// Reads every node's configuration. Returns false, having said why, when one cannot be
  /// read or its caller log cannot be named.
  bool load();

  /// Watches until SIGTERM or SIGINT, then waits for the runs under way: returns kStopped.
  /// Returns kFailed, having said why, when the system offers no signal notices, or when the
  /// loop's own calls (the wait, reading the notices, collecting runs) keep failing.
  int run();

  /// How many of the loop's own calls may fail in a row before the watcher gives up.
  static constexpr int kLoopFailuresTaken = 8;
  /// How long a hook ended with SIGTERM at its time-out has before SIGKILL ends its group.
  static constexpr Clock::duration kHookGrace = std::chrono::seconds(2);

 private:
  struct Node;

  bool readNodes(std::vector<Node>& nodes);
  void resolvePaths(Node& node);
  void watchDirectories();
  void watchNode(Node& node);
  bool claimed(Node& node, Clock::time_point now);
  void renewWatch(Node& node, Clock::time_point now);
  bool look(Node& node, Clock::time_point now);
  void startRun(Node& node, Clock::time_point now, std::uint64_t runTo);
  void finishRun(Node& node, const RunEnd* end);
  void startHook(Node& node, const std::string& historyLine, const RunReport* report);
  void tendHook(Node& node, Clock::time_point now);
  void finishHook(Node& node, const RunEnd* end);
  std::optional<Clock::time_point> killGroups(Clock::time_point now, bool all);
  bool collectRuns();
  std::optional<std::chrono::milliseconds> tendNodes();
  void tend(Node& node, Clock::time_point now);
  bool takeSignals();
  void takeNotice(SignalNotice notice);
  bool noteChanges();
  void checkConfiguration(Node& node);
  void reread();
  bool loopFailed(const ServiceFailure& failure);
  std::string nodeName(const Node& node) const;
  void say(const std::string& line);
  void sayOnce(Node& node, const std::string& key, const std::string& line);
  bool forget(Node& node, const std::string& key);
  void event(const Node& node, const std::string& line);
  bool underWay() const;

  Host& host_;
  WatchServices& services_;
  WatchOptions options_;
  std::string program_;
  std::ostream& report_;
  std::vector<Node> nodes_;
  bool stopping_ = false;
  bool rereadAsked_ = false;
  bool givenUp_ = false;
  std::string boardDirectory_;  ///< the current directory's host path at the start
  Backoff loopBackoff_;
  std::optional<ServiceFailure> lastLoopFailure_;
  /// The process groups of hooks ended with SIGTERM, and when SIGKILL ends what is left.
  struct GroupKill {
    int group = 0;
    Clock::time_point at;
  };
  std::vector<GroupKill> groupKills_;
};

}  // namespace morvidan::watch
