#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/caller_record.h"
#include "app/run_config.h"
#include "app/run_files.h"

namespace morvidan {

/// The position the previous run saved in the position file `positionPath`.
/// Statements go to the handler in force (53 missing file, 62 empty file, 6 out of range).
float readSavedPosition(RunFiles& files, const std::string& positionPath);

/// Opens the caller log config.callerLogPath, puts its length into `logLength` (1 for an empty
/// log, the position the next run is to read it from), and scans
/// what was added behind `savedPosition` for the first caller entry: the newest caller, of
/// node config.nodeLabel. None when there is no caller to show (nothing new, only board events,
/// a failed log-on, a non-caller line). `logLength` keeps the length when a later statement's
/// failure is given up. Statements go to the handler in force (53, 62 nothing new, 63 bad
/// position, 5 name rule); a 62 for a log ending inside a pair of lines is handed over without
/// a throw, and when it is given up the result is none and files.trap.gaveUp() true.
std::optional<CallerRecord> scanCallerLog(RunFiles& files, const RunConfig& config,
                                          float savedPosition, float& logLength);

/// Writes `logLength` into the position file `positionPath` and closes every channel; after a
/// failed step (`afterFailure`) it first gives up whatever that step left open, and the store
/// lock. Statements go to the handler in force.
void savePosition(RunFiles& files, const std::string& positionPath, float logLength,
                  bool afterFailure);

/// The position to read the caller log from, given the saved one and the log's length now: a
/// log shorter than the saved position is read from its first byte, except that a position
/// above the length by no more than the rounding step of the seven-digit position form counts
/// as the length itself (the log has not grown).
float startPosition(float savedPosition, float logLength);

/// What the scan makes of the line it examines for a caller entry.
enum class EntryLine {
  boardNoise,   ///< holds " EVENT " or " READY FOR CALLS": the scan passes on to the next pair
  failedLogOn,  ///< holds " ILLEGAL LOGIN ATTEMPT": no caller this run
  notACaller,   ///< starts with six blanks: no caller this run
  caller,       ///< the caller's entry: log-on time, name and the rest
};

/// Classifies a line the scan examines, by the features it looks for in that order.
EntryLine classifyEntryLine(std::string_view line);

/// The caller's name in a caller-log line: from column 7 up to and including the blank before
/// the first " [". Throws FailureCode 5 when the line has no " [" or it starts before column 6.
std::string callerName(std::string_view line);

}  // namespace morvidan
