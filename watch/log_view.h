#pragma once

#include <cstdint>
#include <string>

#include "platform/host.h"
#include "watch/node_files.h"

namespace morvidan::watch {

/// The two files of a node's view of its caller log, named as a run takes names: relative to
/// the board directory, where the runs are started. Their names start with a dot, which no DOS
/// program can make a name start with, are no longer than the store's name, and are the same
/// for the node each time.
struct ViewNames {
  std::string configuration;  ///< the view's configuration: the argument of the run
  std::string log;            ///< the view's caller log
};

/// The view names of the node whose configuration file is `key` (its path on the host).
ViewNames viewNamesFor(const std::string& key);

/// Makes the node's view of its caller log up to byte `end`: a log that holds the caller log's
/// bytes from offset `from` to `end` at the same offsets, and nothing before `from` (a hole, read
/// as zero bytes, that a run reading from `from` never reads), and a configuration with the
/// node's values but the view's log for the caller log. A run started with that configuration
/// reads the caller log as if it ended at `end`, writes the node's own files, and saves `end`
/// as the position its next run reads the real log from. Returns false with the reason in `why`
/// when the caller log no longer holds those bytes or a view file cannot be written or read
/// back. Never throws but std::bad_alloc.
bool writeView(Host& host, const WatchedNode& node, const ViewNames& names, std::uint64_t from,
               std::uint64_t end, std::string& why);

/// Removes the view's files, when they are there. Never fails.
void removeView(Host& host, const ViewNames& names) noexcept;

}  // namespace morvidan::watch
