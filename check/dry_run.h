#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/dry_run_host.h"

namespace morvidan::check {

/// The ticks of the system timer in one second.
inline constexpr double kTicksPerSecond = 18.2;

/// What one dry run of the program did.
struct RunOutcome {
  /// The lines the run added to the node's error log, without their line ends.
  std::vector<std::string> logLines;
  /// The run wrote the caller into the store, the bulletin or the history file.
  bool recorded = false;
  /// The ticks the run's pauses would have waited.
  std::int64_t pausedTicks = 0;
  /// The fatal report the run printed, if it stopped with one.
  std::vector<std::string> reports;
  /// The name the run opened last before it first opened the error log, or last of all when it
  /// stopped with the fatal report: the file it was at when it failed. Nothing when it logged
  /// and reported nothing.
  std::optional<std::string> failedAt;
  /// The completed name of the error log the run writes to, when it has one.
  std::optional<std::string> errorLog;

  /// True when the run logged nothing and printed no report.
  bool clean() const { return logLines.empty() && reports.empty(); }
};

/// Runs the program's own run, exactly as the program starts it with the command line
/// `argument`, over `host`; what it writes stays in the host's overlay for the next dry run.
RunOutcome dryRun(DryRunHost& host, std::string_view argument);

/// Appends one ordinary call to the node's caller log in the host's overlay, as the board
/// writes it after a call (making the log when there is none): a separator, the log-on line and
/// the log-off line. Does nothing when the configuration names no caller log a run could use.
void appendOrdinaryCall(DryRunHost& host, std::string_view argument);

/// The values the configuration file `argument` holds, as a run reads them: all five, or those
/// read before the read failed.
std::vector<std::string> configurationValues(Host& host, std::string_view argument);

}  // namespace morvidan::check
