#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvidan::stats {

/// Exit statuses of morvidan-stats.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kBadUsage = 2;

/// What the program writes.
enum class Output { bulletin, svg, html, help, version };

/// A graph of --svg.
enum class Graph { hours, days, nodes };

/// The command line of morvidan-stats.
struct StatsOptions {
  Output output = Output::bulletin;
  Graph graph = Graph::hours;                ///< --svg's graph
  std::vector<std::string> configurations;   ///< the nodes, for their history files
  std::string journal;                       ///< empty: CALLERS.JSONL in the current directory
  std::optional<std::string> out;            ///< replace this file instead of printing
  int days = 30;                             ///< the days the totals and top callers cover
  std::optional<std::string> today;          ///< --date: the last day counted
  std::vector<std::string> hide;             ///< names left out of every view
  std::string boardName = "Morvidan board";  ///< the page's title
};

/// The usage text --help prints.
std::string usageText();

/// Reads the arguments (the program's name left out). Returns the options, or nothing with the
/// reason in `error` when they make no sense.
std::optional<StatsOptions> parseCommandLine(const std::vector<std::string>& arguments,
                                             std::string& error);

}  // namespace morvidan::stats
