#include "app/run.h"

#include <new>
#include <optional>

#include "app/bulletin.h"
#include "app/caller_log.h"
#include "app/same_file.h"
#include "app/store.h"
#include "textfile/file_name.h"
#include "textfile/reader.h"

namespace morvidan {

namespace {

// From the saved position to the history file. `logLength` is the caller log's length once
// the scan has taken it, also when a later step fails.
void updateCallerList(RunFiles& files, const RunConfig& config, float& logLength) {
  float savedPosition = readSavedPosition(files, config.positionPath);
  std::optional<CallerRecord> newest = scanCallerLog(files, config, savedPosition, logLength);
  if (!newest) return;
  RecentCallers callers;
  callers[0] = std::move(*newest);
  files.trap.useRetryingHandler();
  loadStore(files, callers);
  saveStore(files, callers);
  files.report.recordedCaller = callers[0];
  files.trap.useGeneralHandler();
  CallerLines lines = formatCallerLines(files.trap, callers);
  files.trap.useRetryingHandler();
  writeBulletin(files, config.bulletinPath, lines);
  appendHistory(files, config.historyPath, lines[0]);
  files.report.historyLine = lines[0];
}

// `config` is filled as the configuration is read; the position save uses what it holds.
void finishRun(RunFiles& files, RunConfig& config, const std::string& configurationPath) {
  float logLength = 0;  // 0 until the caller log's length is taken
  bool failed = false;
  try {
    readConfiguration(files, configurationPath, config);
  } catch (const ResumeAtPositionSave&) {
    // The failure is in the error log. The values read before it stay, the position file's
    // name among them, so they are checked as a whole configuration's are.
    failed = true;
  }
  try {
    files.trap.useGeneralHandler();
    files.trap.statement([&] { checkDistinctNames(files.host, configurationPath, config); });
  } catch (const ResumeAtPositionSave&) {
    // Two names of one file, logged: whatever the run wrote, the position included, would go
    // over another of its files, so it writes nothing more.
    printLine(files.host, "");
    return;
  }
  try {
    if (!failed) updateCallerList(files, config, logLength);
  } catch (const ResumeAtPositionSave&) {
    // The failure is in the error log; the run goes on with the position save.
    failed = true;
  }
  failed = failed || files.trap.gaveUp();
  try {
    savePosition(files, config.positionPath, logLength, failed);
  } catch (const ResumeAtPositionSave&) {
    // A position save that fails once is not tried again: the run has to end.
    files.abandonAll();
  }
  printLine(files.host, "");
}

// The failure that stops the run, for the exception being handled: whatever escaped the
// statements and their handlers.
FailureCode stoppingFailure() {
  try {
    throw;
  } catch (const FatalStop& stop) {
    return stop.failure;
  } catch (const FailureCode& failed) {
    return failed;
  } catch (const std::bad_alloc&) {
    return FailureCode(failure::kOutOfStringSpace, "run");
  } catch (...) {
    return FailureCode(0, "run");
  }
}

// Called while an exception is handled; `files` is null when the run's files were never made.
// The report goes into `report`.
void fatalStop(Host& host, RunFiles* files, RunReport& report) noexcept {
  try {
    FailureCode failed = stoppingFailure();
    std::string line(failed.message());
    if (!failed.location().empty()) line += " in " + failed.location();
    host.writeConsole("\r\n" + line + "\r\n");
    report.fatal = FatalReport{failed.code(), std::move(line), failed.place()};
    if (files != nullptr) files->abandonAll();
    if (host.consoleIsInteractive()) {
      host.writeConsole("\r\nHit any key to return to system");
      host.waitForKey();
      host.writeConsole("\r\n");
    }
  } catch (...) {
    // Nothing is left to report a failure of the report to.
  }
  if (files != nullptr) files->abandonAll();
}

}  // namespace

void printLine(Host& host, std::string_view text) { host.writeConsole(std::string(text) + "\r\n"); }

void readConfiguration(RunFiles& files, const std::string& path, RunConfig& config) {
  files.trap.open(path, channel::kConfiguration, OpenMode::input);
  int valuesRead = 0;
  files.trap.statement({channel::kConfiguration, "read"}, [&] {
    readConfigurationValues(files.channels, channel::kConfiguration, config, valuesRead);
  });
  files.trap.close(channel::kConfiguration);
}

RunReport runMorvidan(Host& host, std::string_view rawCommandTail) noexcept {
  // The error log's name is the node label as the configuration has filled it in.
  RunConfig config;
  std::optional<RunFiles> files;
  RunReport noFiles;
  try {
    // Before the tail is upper-cased: a file named --HELP is still a configuration file.
    if (rawCommandTail == kHelpOption || rawCommandTail == kVersionOption) {
      printLine(host, kBanner);
      if (rawCommandTail == kHelpOption) {
        printLine(host, "");
        printLine(host, kHelpUsage);
        printLine(host, "");
      }
      return noFiles;
    }
    files.emplace(host, config.nodeLabel);
    files->trap.useGeneralHandler();
    host.clearScreen();
    printLine(host, kBanner);
    printLine(host, "");
    std::string configurationPath = commandTail(rawCommandTail);
    if (configurationPath.empty()) {
      printLine(host, kNoConfiguration);
      printLine(host, kUsage);
      printLine(host, "");
      return std::move(files->report);
    }
    finishRun(*files, config, configurationPath);
  } catch (...) {
    // Whatever the handlers did not take ends in the fatal stop, never silently.
    fatalStop(host, files ? &*files : nullptr, files ? files->report : noFiles);
  }
  return files ? std::move(files->report) : std::move(noFiles);
}

}  // namespace morvidan
