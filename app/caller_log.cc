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
bool readSecondLine(RunFiles& files, std::string& line) {
  for (;;) {
    if (!files.trap.atEnd(channel::kCallerLog)) {
      line = files.trap.readLine(channel::kCallerLog);
      return true;
    }
    const std::string& name = files.channels.inputChannel(channel::kCallerLog).name().upper;
    if (!files.trap.retryOrGiveUp(FailureCode::on(failure::kInputPastEnd, "read", name))) {
      return false;
    }
  }
}

// Reads lines two at a time until the second of a pair is no board event; false at the end.
bool findEntryLine(RunFiles& files, std::string& line) {
  for (;;) {
    if (files.trap.atEnd(channel::kCallerLog)) return false;
    files.trap.readLine(channel::kCallerLog);
    if (!readSecondLine(files, line)) return false;
    if (classifyEntryLine(line) != EntryLine::boardNoise) return true;
  }
}

// Every later line may hold the upload note or the log-off time; the last of each wins. The
// lines are searched where they lie in the read-ahead block, as a catch-up reads megabytes.
void readCallerTail(RunFiles& files, CallerRecord& caller) {
  static constexpr std::string_view kMarks[] = {" UPLOAD", " Time Logged: "};
  files.trap.statement({channel::kCallerLog, "read"}, [&] {
    scanMarkedLines(files.channels, channel::kCallerLog, kMarks,
                    [&](std::string_view line, unsigned found) {
                      if ((found & 1u) != 0) caller.comment = "Uploaded new files!!";
                      if ((found & 2u) != 0) caller.offTime = line.substr(0, 5);
                    });
  });
}

}  // namespace

float readSavedPosition(RunFiles& files, const std::string& positionPath) {
  float savedPosition = 0;
  files.trap.open(positionPath, channel::kPositionIn, OpenMode::input);
  files.trap.read(channel::kPositionIn, {&savedPosition});
  files.trap.close(channel::kPositionIn);
  return savedPosition;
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
  if (length < 0) throw FailureCode(failure::kIllegalFunctionCall, "name of caller");
  // " [" at column 6 or later leaves the line long enough for the name.
  return std::string(line.substr(6, static_cast<std::size_t>(length)));
}

std::optional<CallerRecord> scanCallerLog(RunFiles& files, const RunConfig& config,
                                          float savedPosition, float& logLength) {
  files.trap.open(config.callerLogPath, channel::kCallerLog, OpenMode::input);
  files.trap.statement({channel::kCallerLog, "length"},
                       [&] { logLength = files.channels.lengthOf(channel::kCallerLog); });
  float start = startPosition(savedPosition, logLength);
  // An empty log is saved as position 1, not 0, so that the next run reads the board's first
  // call from the log's first byte instead of failing to seek to 0.
  if (logLength == 0) logLength = 1;
  files.trap.statement({channel::kCallerLog, "seek"},
                       [&] { files.channels.seekTo(channel::kCallerLog, roundPosition(start)); });
  std::string line;
  if (!findEntryLine(files, line)) return std::nullopt;
  if (classifyEntryLine(line) != EntryLine::caller) return std::nullopt;
  CallerRecord caller;
  caller.onTime = line.substr(0, 5);
  files.trap.statement({channel::kCallerLog, "read"}, [&] { caller.name = callerName(line); });
  if (contains(line, "[NEWUSER]")) caller.comment = "Welcome new user";
  readCallerTail(files, caller);
  files.trap.close(channel::kCallerLog);
  caller.node = config.nodeLabel;
  return caller;
}

void savePosition(RunFiles& files, const std::string& positionPath, float logLength,
                  bool afterFailure) {
  // A step given up may have left files open: they keep their old content, and none of them
  // may stand in the way of the position file.
  if (afterFailure) files.abandonAll();
  files.trap.open(positionPath, channel::kPositionOut, OpenMode::output);
  files.trap.statement({channel::kPositionOut, "write"}, [&] {
    files.writer.selectOutput(channel::kPositionOut);
    files.writer.writeSingle(logLength, LineEnd::yes);
  });
  files.trap.closeAll();
  files.report.savedPosition = logLength;
}

}  // namespace morvidan
