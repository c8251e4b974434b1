#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_claim.h"
#include "platform/file_watch.h"
#include "platform/host.h"
#include "platform/watch_signals.h"
#include "watch/call_end.h"
#include "watch/command_line.h"
#include "watch/node_files.h"

namespace morvidan::watch {

/// The watch over every node given: their caller logs, the runs of `morvidan` it starts after
/// each call, and what it says about them on `report`. Looks at files through `host`, starts
/// and collects runs and waits through the platform's watch, signal and child services.
class Watcher {
 public:
  /// A watcher of the options' nodes that starts `program` (a path, or a name on PATH).
  Watcher(Host& host, const WatchOptions& options, std::string program, std::ostream& report);

  /// Reads every node's configuration. Returns false, having said why, when one cannot be
  /// read or its caller log cannot be named.
  bool load();

  /// Watches until SIGTERM or SIGINT, then waits for the runs under way. Returns kStopped, or
  /// kFailed when the system offers no signal notices.
  int run();

 private:
  struct Node {
    explicit Node(Clock::duration quiet) : watch(quiet) {}

    WatchedNode files;
    std::string directory;           ///< where the caller log lies on the host
    std::vector<std::string> names;  ///< the caller log's and the position file's names there
    bool polled = false;             ///< looked at every poll period rather than on changes
    NodeWatch watch;
    std::string configurationPath;  ///< the configuration file on the host, claimed while watched
    std::shared_ptr<FileClaim> claim = std::make_shared<FileClaim>();
    bool toldClaimed = false;
    bool changed = true;
    Clock::time_point nextPoll{};
    int child = 0;  ///< the run's process id, 0 when none
    Clock::time_point started{};
    std::uint64_t historyMark = 0;
    std::uint64_t errorMark = 0;
  };

  bool readNodes(std::vector<Node>& nodes);
  void watchDirectories();
  bool claimed(Node& node, Clock::time_point now);
  void look(Node& node, Clock::time_point now);
  void startRun(Node& node);
  void finishRun(Node& node, bool exited, int code);
  void collectRuns();
  // Looks at the nodes that are due and starts the runs whose calls have ended; returns how long
  // the wait for the next event may be (nothing: until a descriptor is readable).
  std::optional<std::chrono::milliseconds> tendNodes();
  void takeSignals();
  void noteChanges();
  void reread();
  std::string nodeName(const Node& node) const;
  void say(const std::string& line);
  void event(const Node& node, const std::string& line);

  Host& host_;
  WatchOptions options_;
  std::string program_;
  std::ostream& report_;
  std::vector<Node> nodes_;
  SignalNotices signals_;
  DirectoryWatch directories_;
  bool stopping_ = false;
};

}  // namespace morvidan::watch
