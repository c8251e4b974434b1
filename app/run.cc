#include "app/run.h"

#include <new>
#include <optional>

#include "app/bulletin.h"
#include "app/caller_log.h"
#include "app/store.h"
#include "textfile/file_name.h"
#include "textfile/reader.h"

namespace morvidan {

namespace {

// Steps 7 to 11: from the scan of the caller log to the history file.
void updateCallerList(RunState& state) {
  readSavedPosition(state);
  if (!scanCallerLog(state)) return;
  state.trap.useRetryingHandler();
  loadStore(state);
  saveStore(state);
  state.trap.useGeneralHandler();
  formatCallerLines(state);
  state.trap.useRetryingHandler();
  writeBulletin(state);
  appendHistory(state);
}

void finishRun(RunState& state, const std::string& configurationPath) {
  bool failed = false;
  try {
    readConfiguration(state, configurationPath);
    updateCallerList(state);
  } catch (const ResumeAtPositionSave&) {
    // The failure is in the error log; the run goes on with the position save.
    failed = true;
  }
  failed = failed || state.trap.gaveUp();
  try {
    savePosition(state, failed);
  } catch (const ResumeAtPositionSave&) {
    // A position save that fails once is not tried again: the run has to end.
    state.abandonFiles();
  }
  printLine(state.host, "");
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
    return FailureCode(failure::outOfStringSpace, "run");
  } catch (...) {
    return FailureCode(0, "run");
  }
}

// Called while an exception is handled; `state` is null when the run's state was never made.
void fatalStop(Host& host, RunState* state) noexcept {
  try {
    FailureCode failed = stoppingFailure();
    std::string report = "\r\n" + std::string(failed.message());
    if (!failed.location().empty()) report += " in " + failed.location();
    host.writeConsole(report + "\r\n");
    if (state != nullptr) state->abandonFiles();
    if (host.consoleIsInteractive()) {
      host.writeConsole("\r\nHit any key to return to system");
      host.waitForKey();
      host.writeConsole("\r\n");
    }
  } catch (...) {
    // Nothing is left to report a failure of the report to.
  }
  if (state != nullptr) state->abandonFiles();
}

}  // namespace

void printLine(Host& host, std::string_view text) { host.writeConsole(std::string(text) + "\r\n"); }

void readConfiguration(RunState& state, const std::string& path) {
  RunConfig& config = state.config;
  state.trap.statement(
      [&] { state.channels.openChannel(path, channel::configuration, OpenMode::input); });
  state.trap.statement([&] {
    readFields(state.channels, channel::configuration,
               {&config.callerLogPath, &config.bulletinPath, &config.historyPath,
                &config.positionPath, &config.nodeLabel});
  });
  state.trap.statement([&] { state.channels.closeChannel(channel::configuration); });
}

void runMorvidan(Host& host, std::string_view rawCommandTail) noexcept {
  std::optional<RunState> state;
  try {
    state.emplace(host);
    state->trap.useGeneralHandler();
    host.clearScreen();
    printLine(host, kBanner);
    printLine(host, "");
    std::string configurationPath = commandTail(rawCommandTail);
    if (configurationPath.empty()) {
      printLine(host, kNoConfiguration);
      printLine(host, kUsage);
      printLine(host, "");
      return;
    }
    finishRun(*state, configurationPath);
  } catch (...) {
    // Whatever the handlers did not take ends in the fatal stop, never silently.
    fatalStop(host, state ? &*state : nullptr);
  }
}

}  // namespace morvidan
