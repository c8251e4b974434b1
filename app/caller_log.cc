#include "app/caller_log.h"

#include <cmath>

#include "textfile/reader.h"

namespace morvidan {

namespace {

bool contains(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

// The second line of a pair. A log that ends before it fails the read with 62, which is how
// every run with nothing new ends; that failure goes to the handler without a throw, because
// the first throw of a process costs more than all the rest of such a run. False when the
// failure is given up.
bool readSecondLine(RunState& state, std::string& line) {
  for (;;) {
    bool atEnd = false;
    state.trap.statement([&] { atEnd = state.channels.atEnd(channel::callerLog); });
    if (!atEnd) {
      state.trap.statement([&] { line = readLine(state.channels, channel::callerLog); });
      return true;
    }
    const std::string& name = state.channels.inputChannel(channel::callerLog).name().upper;
    if (!state.trap.retryOrGiveUp(FailureCode(failure::inputPastEnd, "read of " + name))) {
      return false;
    }
  }
}

// Reads lines two at a time until the second of a pair is no board event; false at the end.
bool findEntryLine(RunState& state, std::string& line) {
  for (;;) {
    bool atEnd = false;
    state.trap.statement([&] { atEnd = state.channels.atEnd(channel::callerLog); });
    if (atEnd) return false;
    state.trap.statement([&] { readLine(state.channels, channel::callerLog); });
    if (!readSecondLine(state, line)) return false;
    if (classifyEntryLine(line) != EntryLine::boardNoise) return true;
  }
}

// Every later line may hold the upload note or the log-off time; the last of each wins.
void readCallerTail(RunState& state, CallerRecord& caller) {
  for (;;) {
    bool atEnd = false;
    state.trap.statement([&] { atEnd = state.channels.atEnd(channel::callerLog); });
    if (atEnd) return;
    std::string line;
    state.trap.statement([&] { line = readLine(state.channels, channel::callerLog); });
    if (contains(line, " UPLOAD")) caller.comment = "Uploaded new files!!";
    if (contains(line, " Time Logged: ")) caller.offTime = line.substr(0, 5);
  }
}

}  // namespace

void readSavedPosition(RunState& state) {
  state.trap.statement([&] {
    state.channels.openChannel(state.config.positionPath, channel::positionIn, OpenMode::input);
  });
  state.trap.statement(
      [&] { readFields(state.channels, channel::positionIn, {&state.savedPosition}); });
  state.trap.statement([&] { state.channels.closeChannel(channel::positionIn); });
}

EntryLine classifyEntryLine(std::string_view line) {
  if (contains(line, " EVENT ") || contains(line, " READY FOR CALLS")) return EntryLine::boardNoise;
  if (contains(line, " ILLEGAL LOGIN ATTEMPT")) return EntryLine::failedLogOn;
  if (line.compare(0, 6, "      ") == 0) return EntryLine::notACaller;
  return EntryLine::caller;
}

float startPosition(float savedPosition, float logLength) {
  if (savedPosition <= logLength) return savedPosition;
  constexpr double kExactLimit = 1e7;
  if (logLength >= kExactLimit) {
    double step = std::pow(10.0, std::floor(std::log10(static_cast<double>(logLength))) - 6);
    if (static_cast<double>(savedPosition) - logLength <= step) return logLength;
  }
  return 1;
}

std::string callerName(std::string_view line) {
  std::size_t found = line.find(" [");
  long column = found == std::string_view::npos ? 0 : static_cast<long>(found) + 1;
  long length = column - 6;
  if (length < 0) throw FailureCode(failure::illegalFunctionCall, "name of caller");
  if (line.size() < 7) return {};
  return std::string(line.substr(6, static_cast<std::size_t>(length)));
}

bool scanCallerLog(RunState& state) {
  state.trap.statement([&] {
    state.channels.openChannel(state.config.callerLogPath, channel::callerLog, OpenMode::input);
  });
  state.trap.statement([&] { state.logLength = state.channels.lengthOf(channel::callerLog); });
  state.savedPosition = startPosition(state.savedPosition, state.logLength);
  state.trap.statement(
      [&] { state.channels.seekTo(channel::callerLog, roundPosition(state.savedPosition)); });
  std::string line;
  if (!findEntryLine(state, line)) return false;
  if (classifyEntryLine(line) != EntryLine::caller) return false;
  CallerRecord& caller = state.callers[0];
  caller.onTime = line.substr(0, 5);
  state.trap.statement([&] { caller.name = callerName(line); });
  if (contains(line, "[NEWUSER]")) caller.comment = "Welcome new user";
  readCallerTail(state, caller);
  state.trap.statement([&] { state.channels.closeChannel(channel::callerLog); });
  caller.node = state.config.nodeLabel;
  return true;
}

void savePosition(RunState& state, bool afterFailure) {
  // A step given up may have left files open: they keep their old content, and none of them
  // may stand in the way of the position file.
  if (afterFailure) state.abandonFiles();
  state.trap.statement([&] {
    state.channels.openChannel(state.config.positionPath, channel::positionOut, OpenMode::output);
  });
  state.trap.statement([&] {
    state.writer.selectOutput(channel::positionOut);
    state.writer.writeSingle(state.logLength, LineEnd::yes);
  });
  state.trap.statement([&] { state.channels.closeAll(); });
}

}  // namespace morvidan
