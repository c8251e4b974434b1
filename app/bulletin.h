#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/caller_record.h"
#include "app/error_trap.h"
#include "app/run_files.h"

namespace morvidan {

/// The board's display codes in front of the caller line's fields.
inline constexpr std::string_view kTimeCode = "@0E@";
inline constexpr std::string_view kNameCode = "@0F@";
inline constexpr std::string_view kCommentCode = "@0A@";
inline constexpr std::string_view kNodeCode = "@0C@";

/// The widths the caller line pads the name and the comment to.
inline constexpr int kNameWidth = 30;
inline constexpr int kCommentWidth = 20;

/// The bulletin line of one caller: times, name padded to 30, comment padded to 20 and the
/// node, each behind its display code. Throws FailureCode 5 for a name longer than 30 or a
/// comment longer than 20 characters.
std::string callerLine(const CallerRecord& caller);

/// The caller's fields back from a line that callerLine wrote: the times, the name and the
/// comment with their padding (trailing blanks) removed, and the node. Nothing for a line that
/// callerLine cannot have written. Never fails.
std::optional<CallerRecord> readCallerLine(std::string_view line);

/// The bulletin lines of the ten recent callers, newest first.
using CallerLines = std::array<std::string, 10>;

/// The ten caller lines of `callers`, in slot order. Statements go to the handler in force.
CallerLines formatCallerLines(ErrorTrap& trap, const RecentCallers& callers);

/// Rewrites the bulletin `bulletinPath`: greeting, heading, column titles and the ten caller
/// lines. Statements go to the handler in force.
void writeBulletin(RunFiles& files, const std::string& bulletinPath, const CallerLines& lines);

/// Appends the newest caller's line to the history file `historyPath`. Statements go to the
/// handler in force.
void appendHistory(RunFiles& files, const std::string& historyPath, std::string_view line);

}  // namespace morvidan
