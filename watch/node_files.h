#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/run_config.h"
#include "platform/host.h"
#include "watch/call_end.h"

namespace morvidan::watch {

/// A node as the watcher knows it: its configuration file as given on the command line and the
/// five values in it.
struct WatchedNode {
  std::string configuration;  ///< the argument, as given, that a run is started with
  RunConfig config;
  std::string errorLogPath;  ///< the node label followed by ".err", as a run names it
};

/// An open or read of a node's file that the system refused while looking at it.
struct LookRefusal {
  std::string file;    ///< the file's name, as the configuration gives it; empty when none was
  std::string reason;  ///< what the system said, briefly
};

/// Reads the node's configuration `argument` as a run takes its command line and reads the
/// file: through the run's own reader of the configuration (readNodeConfiguration), five values
/// one field each. Throws FailureCode as the
/// run would log it: 53 (no such file), 62 (fewer than five values), 64 or 68 (the name), and
/// the reader's other codes.
WatchedNode readNode(Host& host, const std::string& argument);

/// Looks at the node's caller log as its next run would read it: the saved position from the
/// position file, the part of the log from there (all of it when the log is now shorter), and
/// the first call in that part and where it ends (CallScan). A position file that cannot be read
/// counts as position 1 (a run logs it and starts the next from the log's end). When the
/// system refused an open or a read of the log or the position file (a missing file is no
/// refusal) and `refused` is given, it is set: the look tells nothing to go by. Never throws.
LogLook lookAtLog(Host& host, const RunConfig& config, LookRefusal* refused = nullptr);

/// The length of the file `path` in bytes; 0 when it cannot be opened. Never throws.
std::uint64_t lengthOf(Host& host, const std::string& path);

/// The lines of the file `path` behind its first `from` bytes, at most `most` of them (the last
/// ones are left out). None when it cannot be read. Never throws.
std::vector<std::string> linesBehind(Host& host, const std::string& path, std::uint64_t from,
                                     std::size_t most);

/// The caller's name in a line a run appended to the history file (the name column, without
/// its padding); the line without its display codes when it has no name column.
std::string callerOfHistoryLine(const std::string& line);

}  // namespace morvidan::watch
