#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "stats/summary.h"

namespace morvidan::stats {

/// The most lines of one screen, the @PAUSE@ line behind them included.
inline constexpr std::size_t kScreenLines = 23;
/// The widest line, in screen columns (display codes take none): the 80th column is left
/// free, as a glyph written there moves the board's cursor on to the next row by itself.
inline constexpr std::size_t kLineColumns = 79;

/// The statistics bulletin's lines (code page 437 with the board's display codes, no line
/// ends): screens of at most kScreenLines lines, each screen after the first begun with
/// @CLS@, each ended by a line "@PAUSE@". Each line sets its colours first. Sections: the
/// totals and the top callers, calls by hour, calls per day (dated only) and calls per node.
/// Never fails but for std::bad_alloc.
std::vector<std::string> bulletinLines(const Summary& summary);

/// The bulletin as the board reads it: bulletinLines, each ended by CR LF. Never fails but for
/// std::bad_alloc.
std::string bulletinText(const Summary& summary);

/// The screen columns `line` takes: its bytes less its display codes. Never fails.
std::size_t shownColumns(std::string_view line);

}  // namespace morvidan::stats
