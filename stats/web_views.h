#pragma once

#include <string>
#include <string_view>

#include "stats/command_line.h"
#include "stats/summary.h"

namespace morvidan::stats {

/// The size of a graph's picture in pixels.
inline constexpr int kGraphWidth = 720;
inline constexpr int kGraphHeight = 320;

/// One graph as a standalone SVG document of kGraphWidth by kGraphHeight pixels, in the
/// board's screen colours: a title, the axes with 0 and the largest count, the bars and the
/// labels under them (every third hour, each week's first day, the nodes' labels), all inside
/// the picture at any count. The graph of days of an undated summary says that there are no
/// dates instead of bars. Never fails but for std::bad_alloc.
std::string graphSvg(const Summary& summary, Graph graph);

/// One self-contained web page in the look of the board's screen (its font and colours): the
/// board's name (`boardName`, UTF-8 as typed), the totals, the top callers and the graphs
/// (that of days only when dated) drawn in the page. Never fails but for std::bad_alloc.
std::string statsPage(const Summary& summary, std::string_view boardName);

}  // namespace morvidan::stats
