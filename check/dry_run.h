#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/run_report.h"
#include "check/dry_run_host.h"

namespace morvidan::check {

/// The ticks of the system timer in one second.
inline constexpr double kTicksPerSecond = 18.2;

/// What one dry run of the program did.
struct RunOutcome {
  /// What the run reported of itself: each failure it logged, the fatal report, the caller it
  /// recorded, the files it wrote.
  RunReport report;
  /// The ticks the run's pauses would have waited.
  std::int64_t pausedTicks = 0;

  /// True when the run logged nothing and printed no fatal report.
  bool clean() const { return report.failures.empty() && !report.fatal; }
  /// The file the run was at when it first failed: that of its first failure logged, else of
  /// the fatal report (a completed name in upper case). Nothing when the failure is about no
  /// one file, or the run did not fail.
  std::optional<std::string> failedAt() const;
  /// True when the caller the run recorded is `caller`, a name as the board writes it in the
  /// caller log.
  bool recorded(std::string_view caller) const;
};

/// Runs the program's own run, exactly as the program starts it with the command line
/// `argument`, over `host`; what it writes stays in the host's overlay for the next dry run.
RunOutcome dryRun(DryRunHost& host, std::string_view argument);

/// Appends one ordinary call to the node's caller log in the host's overlay, as the board
/// writes it after a call (making the log when there is none): a separator, the log-on line and
/// the log-off line. Returns the caller's name; nothing, and appends nothing, when the
/// configuration names no caller log a run could use.
std::optional<std::string> appendOrdinaryCall(DryRunHost& host, std::string_view argument);

}  // namespace morvidan::check
