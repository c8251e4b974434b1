#include "check/dry_run.h"

#include <cstdio>

#include "app/run.h"
#include "app/store.h"
#include "textfile/channels.h"
#include "textfile/failure_code.h"
#include "textfile/file_name.h"
#include "textfile/reader.h"

namespace morvidan::check {

namespace {

constexpr int kChannel = 1;
constexpr std::string_view kLineEnd = "\r\n";

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find(kLineEnd);
    if (end == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + kLineEnd.size());
  }
  return lines;
}

std::optional<std::string> completed(Host& host, std::string_view path) {
  std::optional<CompletedName> name = completedFileName(path, host);
  if (!name) return std::nullopt;
  return name->written;
}

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// A file the run may write, with its content before the run.
struct Watched {
  std::optional<std::string> name;
  std::optional<std::string> before;
};

Watched watch(DryRunHost& host, const std::optional<std::string>& name) {
  if (!name) return {};
  return {name, host.contentOf(*name)};
}

bool changed(DryRunHost& host, const Watched& file) {
  return file.name && host.contentOf(*file.name) != file.before;
}

// The fatal report is one write of its own: a line end, the failure's message (and " in " and
// where), a line end. Whatever else the run writes there (a bulletin sent to CONS:) is not.
std::optional<std::string> fatalReport(const std::string& written) {
  if (written.size() <= 2 * kLineEnd.size() || !written.starts_with(kLineEnd) ||
      !written.ends_with(kLineEnd)) {
    return std::nullopt;
  }
  std::string line = written.substr(2, written.size() - 4);
  if (line.find(kLineEnd) != std::string::npos) return std::nullopt;
  constexpr int kLargestMessageCode = 255;
  for (int code = 0; code <= kLargestMessageCode; ++code) {
    const std::string message(failureMessage(static_cast<std::uint16_t>(code)));
    if (line == message || line.starts_with(message + " in ")) return line;
  }
  return std::nullopt;
}

// The file the run was at when it failed: an open refused since the last open that succeeded,
// else the file opened last that was still open. Up to the error log's first open when
// `logged`, else over all the run's events (a run stopped by the fatal report).
std::optional<std::string> fileFailedAt(const std::vector<DryRunHost::FileEvent>& events,
                                        const std::optional<std::string>& errorLog, bool logged) {
  using Kind = DryRunHost::FileEvent::Kind;
  std::optional<std::string> refused;
  std::vector<DryRunHost::FileEvent> open;
  for (const DryRunHost::FileEvent& event : events) {
    if (logged && event.kind != Kind::closed && errorLog && sameName(event.name, *errorLog)) break;
    if (event.kind == Kind::refused) refused = event.name;
    if (event.kind == Kind::opened) {
      refused.reset();
      open.push_back(event);
    }
    if (event.kind == Kind::closed) {
      std::erase_if(open, [&](const DryRunHost::FileEvent& o) { return o.handle == event.handle; });
    }
  }
  if (refused) return refused;
  if (!open.empty()) return open.back().name;
  return std::nullopt;
}

std::string twoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value % 100);
  return text;
}

}  // namespace

std::vector<std::string> configurationValues(Host& host, std::string_view argument) {
  std::vector<std::string> values;
  Channels channels(host);
  try {
    channels.openChannel(commandTail(argument), kChannel, OpenMode::input);
    for (int i = 0; i < 5; ++i) {
      std::string value;
      readFields(channels, kChannel, {&value});
      values.push_back(std::move(value));
    }
  } catch (const FailureCode&) {
    // The values read so far stand, as in a run.
  }
  channels.abandonAll();
  return values;
}

RunOutcome dryRun(DryRunHost& host, std::string_view argument) {
  std::vector<std::string> values = configurationValues(host, argument);
  values.resize(5);
  RunOutcome outcome;
  outcome.errorLog = completed(host, values[4] + ".err");
  const Watched errorLog = watch(host, outcome.errorLog);
  const Watched written[] = {watch(host, completed(host, kStoreName)),
                             watch(host, completed(host, values[1])),
                             watch(host, completed(host, values[2]))};
  host.clearCounts();
  runMorvidan(host, argument);

  outcome.pausedTicks = host.pausedTicks();
  for (const Watched& file : written) outcome.recorded = outcome.recorded || changed(host, file);
  if (errorLog.name) {
    std::string after = host.contentOf(*errorLog.name).value_or("");
    std::string before = errorLog.before.value_or("");
    if (after.size() > before.size()) outcome.logLines = linesOf(after.substr(before.size()));
  }
  outcome.failedAt = fileFailedAt(host.events(), errorLog.name, !outcome.logLines.empty());
  for (const std::string& written : host.consoleWrites()) {
    if (std::optional<std::string> report = fatalReport(written))
      outcome.reports.push_back(*report);
  }
  if (outcome.logLines.empty() && !outcome.reports.empty()) {
    outcome.failedAt = fileFailedAt(host.events(), std::nullopt, false);
  }
  return outcome;
}

void appendOrdinaryCall(DryRunHost& host, std::string_view argument) {
  std::vector<std::string> values = configurationValues(host, argument);
  values.resize(5);
  std::optional<std::string> log = completed(host, values[0]);
  // A log a run cannot open stays so, whatever the board appends.
  if (!log || !host.boardAppendReachesRuns(*log)) return;
  // The board makes the log when it has none.
  std::optional<std::string> content = host.contentOf(*log).value_or("");
  ClockTime now = host.timeOfDay();
  const std::string time = twoDigits(now.hour) + ":" + twoDigits(now.minute);
  *content += "----------------------------------------\r\n" + time + " CHECK CALLER [" +
              values[4] + "] 2400 bps\r\n" + time + " Time Logged: 1\r\n";
  host.setContent(*log, std::move(*content));
}

}  // namespace morvidan::check
