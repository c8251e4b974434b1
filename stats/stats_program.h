#pragma once

#include <ostream>

#include "stats/command_line.h"
#include "stats/summary.h"

namespace morvidan::stats {

/// The summary of the board's calls that `options` asks for: the journal's calls when there
/// is a journal, else those of the history files of `options.configurations` (undated).
/// Throws std::system_error when a file cannot be read, FailureCode for a configuration the
/// program cannot read, and std::runtime_error when there is neither journal nor node.
Summary summarise(const StatsOptions& options);

/// Runs the program: the summary written as `options` asks, to `out` or replacing
/// `options.out`; failures said on `errors`. Returns the exit status. Never throws but
/// std::bad_alloc.
int runStats(const StatsOptions& options, std::ostream& out, std::ostream& errors);

}  // namespace morvidan::stats
