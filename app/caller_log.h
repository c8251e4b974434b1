#pragma once

#include <string>
#include <string_view>

#include "app/run_state.h"

namespace morvidan {

/// Reads the position the previous run saved into state.savedPosition.
/// Statements go to the handler in force (53 missing file, 62 empty file, 6 out of range).
void readSavedPosition(RunState& state);

/// Opens the caller log, takes its length, and scans what was added behind the saved position
/// for the first caller entry; fills slot 1 of state.callers from it. Returns false when there
/// is no caller to show (nothing new, only board events, a failed log-on, a non-caller line).
/// Statements go to the handler in force (53, 62 nothing new, 63 bad position, 5 name rule);
/// a 62 for a log ending inside a pair of lines is handed over without a throw, and when it is
/// given up the result is false and state.trap.gaveUp() true.
bool scanCallerLog(RunState& state);

/// Writes the caller log's length into the position file and closes every channel; after a
/// failed step (`afterFailure`) it first gives up whatever that step left open.
/// Statements go to the handler in force.
void savePosition(RunState& state, bool afterFailure);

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
