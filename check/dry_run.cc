#include "check/dry_run.h"

#include <cstdio>

#include "app/run.h"
#include "app/run_config.h"
#include "textfile/file_name.h"

namespace morvidan::check {

namespace {

// The caller of the call the check appends.
constexpr std::string_view kCheckCaller = "CHECK CALLER";

std::string twoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value % 100);
  return text;
}

std::optional<std::string> fileOf(const FailurePlace& place) {
  if (place.file.empty()) return std::nullopt;
  return place.file;
}

}  // namespace

std::optional<std::string> RunOutcome::failedAt() const {
  if (!report.failures.empty()) return fileOf(report.failures.front().place);
  if (report.fatal) return fileOf(report.fatal->place);
  return std::nullopt;
}

bool RunOutcome::recorded(std::string_view caller) const {
  if (!report.recordedCaller) return false;
  // The run keeps the blank before " [" in the name of the caller it finds.
  std::string_view name = report.recordedCaller->name;
  while (name.ends_with(' ')) name.remove_suffix(1);
  return name == caller;
}

RunOutcome dryRun(DryRunHost& host, std::string_view argument) {
  host.clearCounts();
  RunOutcome outcome;
  outcome.report = runMorvidan(host, argument);
  outcome.pausedTicks = host.pausedTicks();
  return outcome;
}

std::optional<std::string> appendOrdinaryCall(DryRunHost& host, std::string_view argument) {
  const RunConfig config = readNodeConfiguration(host, argument).config;
  std::optional<CompletedName> log = completedFileName(config.callerLogPath, host);
  // A log a run cannot open stays so, whatever the board appends.
  if (!log || !host.boardAppendReachesRuns(log->written)) return std::nullopt;
  // The board makes the log when it has none.
  std::string content = host.contentOf(log->written).value_or("");
  ClockTime now = host.timeOfDay();
  const std::string time = twoDigits(now.hour) + ":" + twoDigits(now.minute);
  content += "----------------------------------------\r\n" + time + " " +
             std::string(kCheckCaller) + " [" + config.nodeLabel + "] 2400 bps\r\n" + time +
             " Time Logged: 1\r\n";
  host.setContent(log->written, std::move(content));
  return std::string(kCheckCaller);
}

}  // namespace morvidan::check
