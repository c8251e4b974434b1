#include "app/run.h"

#include <exception>
#include <new>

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
    state.channels.abandonAll();
  }
  printLine(state.host, "");
}

void fatalStop(RunState& state, const FailureCode& failed) noexcept {
  try {
    std::string report = "\r\n" + std::string(failed.message());
    if (!failed.location().empty()) report += " in " + failed.location();
    state.host.writeConsole(report + "\r\n");
    state.channels.abandonAll();
    if (state.host.consoleIsInteractive()) {
      state.host.writeConsole("\r\nHit any key to return to system");
      state.host.waitForKey();
      state.host.writeConsole("\r\n");
    }
  } catch (...) {
    // Nothing is left to report a failure of the report to.
  }
  state.channels.abandonAll();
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
  try {
    RunState state(host);
    state.trap.useGeneralHandler();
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
    try {
      finishRun(state, configurationPath);
    } catch (const FatalStop& stop) {
      fatalStop(state, stop.failure);
    } catch (const std::bad_alloc&) {
      fatalStop(state, FailureCode(failure::outOfStringSpace, "run"));
    } catch (const std::exception&) {
      fatalStop(state, FailureCode(0, "run"));
    }
  } catch (...) {
    // The run must end quietly with exit code 0 whatever happened.
  }
}

}  // namespace morvidan
