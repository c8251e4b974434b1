#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace morvidan::watch {

/// Exit statuses of morvidan-watch.
inline constexpr int kStopped = 0;
inline constexpr int kFailed = 1;
inline constexpr int kBadUsage = 2;

/// What the command line asks for.
struct WatchOptions {
  std::vector<std::string> configurations;  ///< the nodes' configuration files, as given
  std::chrono::milliseconds quiet{30000};   ///< a log quiet this long ends a call (0: never)
  std::chrono::milliseconds settle{1000};   ///< a log still this long after an end line ends it
  std::chrono::milliseconds poll{2000};     ///< how often a log is looked at where it is polled
  std::string morvidan;                     ///< the program to run; empty: found as documented
  std::string then;                         ///< the hook after each recorded call; empty: none
  std::chrono::milliseconds thenTimeout{10000};  ///< a hook still running then is ended
  bool alwaysPoll = false;                       ///< poll every log, whatever its file system
  bool verbose = false;
  bool help = false;
  bool version = false;
};

/// The usage text --help prints.
std::string usageText();

/// Reads the arguments (the program's name left out). Returns the options, or nothing with
/// the reason in `error` when they make no sense.
std::optional<WatchOptions> parseCommandLine(const std::vector<std::string>& arguments,
                                             std::string& error);

}  // namespace morvidan::watch
