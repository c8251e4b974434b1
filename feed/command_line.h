#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace morvidan::feed {

/// Exit statuses of morvidan-feed.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kBadUsage = 2;

/// What the command line asks for.
enum class Command { record, json, atom, html, help, version };

/// The options of every command; each command reads those that concern it.
struct FeedOptions {
  Command command = Command::help;
  std::vector<std::string> configurations;   ///< record: the nodes' configuration files
  std::string journal;                       ///< the journal; empty: the board directory's
  std::optional<std::string> out;            ///< a view replaces this file instead of printing
  std::size_t count = 10;                    ///< how many callers a view shows
  std::vector<std::string> hide;             ///< names no view shows
  std::string boardName = "Morvidan board";  ///< the board's name in a feed or a page
  std::string boardUrl;                      ///< the board's address (atom needs it)
  std::string id;                            ///< a view shows only the call with this id
};

/// The usage text --help prints.
std::string usageText();

/// Reads the arguments (the program's name left out). Returns the options, or nothing with the
/// reason in `error` when they make no sense.
std::optional<FeedOptions> parseCommandLine(const std::vector<std::string>& arguments,
                                            std::string& error);

}  // namespace morvidan::feed
