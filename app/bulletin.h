#pragma once

#include <string>

#include "app/run_state.h"

namespace morvidan {

/// The board's display codes in front of the caller line's fields.
inline constexpr std::string_view kTimeCode = "@0E@";
inline constexpr std::string_view kNameCode = "@0F@";
inline constexpr std::string_view kCommentCode = "@0A@";
inline constexpr std::string_view kNodeCode = "@0C@";

/// The bulletin line of one caller: times, name padded to 30, comment padded to 20 and the
/// node, each behind its display code. Throws FailureCode 5 for a name longer than 30 or a
/// comment longer than 20 characters.
std::string callerLine(const CallerRecord& caller);

/// Builds the ten caller lines from state.callers, in slot order.
/// Statements go to the handler in force.
void formatCallerLines(RunState& state);

/// Rewrites the bulletin: greeting, heading, column titles and the ten caller lines.
/// Statements go to the handler in force.
void writeBulletin(RunState& state);

/// Appends the newest caller's line to the history file. Statements go to the handler in force.
void appendHistory(RunState& state);

}  // namespace morvidan
