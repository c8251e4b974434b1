/*
 * Turns the watcher's arguments into WatchOptions and holds the usage text. The arguments are read
 * once from left to right, and the first bad one ends the parse with a message in `error` and no
 * options. Values in seconds go through one helper, so they share a syntax and an upper limit.
 * Nothing is opened or run here: file names and the program's path are kept as given.
 */
#include "watch/command_line.h"

#include <charconv>
#include <cmath>

namespace morvidan::watch {

namespace {

// A length in seconds, possibly with a fraction: at least `least`, at most a day.
std::optional<std::chrono::milliseconds> seconds(const std::string& text, double least) {
  double value = 0;
  const char* end = text.data() + text.size();
  // from_chars skips no blanks and takes no plus sign, so " 5" and "+5" are refused.
  auto [stop, failed] = std::from_chars(text.data(), end, value);
  // The number must fill the whole text: "5s" stops at the s and is refused. from_chars also reads
  // "nan", which would pass both range comparisons, hence the separate test for a finite value.
  if (failed != std::errc() || stop != end || !std::isfinite(value) || value < least ||
      value > 86400) {
    return std::nullopt;
  }
  // Rounds to the nearest millisecond: 1.2346 becomes 1235, and 0.0004 becomes 0.
  return std::chrono::milliseconds(std::llround(value * 1000));
}

}  // namespace

std::string usageText() {
  // The defaults are plain text here, so a change to them must be made in this text too.
  return "Usage: morvidan-watch [OPTION]... NODE1.CFG [NODE2.CFG]...\n"
         "Run in the board's directory: watches each node's caller log and runs\n"
         "morvidan NODEn.CFG there after each call has ended.\n"
         "\n"
         "  --quiet SECONDS   a log that has not grown for this long after a caller's line\n"
         "                    ends the call (default 30; 0: only the log-off line ends it)\n"
         "  --settle SECONDS  a log that has not grown for this long after a whole log-off\n"
         "                    line ends the call (default 1; the board's ready line ends it\n"
         "                    at once)\n"
         "  --poll SECONDS    how often a log on a network or FUSE file system is looked at\n"
         "                    (default 2)\n"
         "  --always-poll     look at every log every --poll period, whatever its file system\n"
         "  --morvidan PATH   the program to run (default: the morvidan beside this program,\n"
         "                    else morvidan on PATH)\n"
         "  --then COMMAND    after each run that recorded a caller, run COMMAND through\n"
         "                    /bin/sh -c in the board's directory, the call in MORVIDAN_NAME,\n"
         "                    MORVIDAN_NODE, MORVIDAN_ID and the others of morvidan-watch(1);\n"
         "                    the node's next run waits for it\n"
         "  --then-timeout SECONDS\n"
         "                    end the hook's process group when it runs longer (default 10)\n"
         "  -v, --verbose     say every event, not only each run\n"
         "  --help            print this and exit\n"
         "  --version         print the version and exit\n"
         "\n"
         "SIGTERM and SIGINT wait for the runs under way, then end it; SIGHUP reads the\n"
         "configurations again. Exit status: 0 stopped, 1 failure, 2 bad usage.\n"
         "See morvidan-watch(1).\n";
}

std::optional<WatchOptions> parseCommandLine(const std::vector<std::string>& arguments,
                                             std::string& error) {
  // A repeated option keeps its last value, while configuration names add up in the order given.
  WatchOptions options;
  bool onlyFiles = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" and an empty argument count as configuration names; after "--" so does
    // everything, even "--help".
    if (onlyFiles || argument.empty() || argument[0] != '-' || argument == "-") {
      options.configurations.push_back(argument);
      continue;
    }
    if (argument == "--") {
      onlyFiles = true;
    } else if (argument == "--help" || argument == "-h") {
      // Parsing goes on, so a bad argument after this one still fails.
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--always-poll") {
      options.alwaysPoll = true;
    } else if (argument == "--verbose" || argument == "-v") {
      options.verbose = true;
    } else if (argument == "--quiet" || argument == "--settle" || argument == "--poll" ||
               argument == "--morvidan" || argument == "--then" || argument == "--then-timeout") {
      if (i + 1 >= arguments.size()) {
        error = argument + " needs a value";
        return std::nullopt;
      }
      // The next argument is the value whatever it looks like, so "--then --help" takes "--help"
      // as the command. Moving the index keeps the loop from reading it again as an option or a
      // file.
      const std::string& value = arguments[++i];
      if (argument == "--morvidan") {
        if (value.empty()) {
          error = "--morvidan needs a program's path";
          return std::nullopt;
        }
        options.morvidan = value;
        continue;
      }
      if (argument == "--then") {
        if (value.find_first_not_of(" \t\n") == std::string::npos) {
          error = "--then needs a command";
          return std::nullopt;
        }
        options.then = value;
        continue;
      }
      const bool poll = argument == "--poll";
      const bool hook = argument == "--then-timeout";
      // A time-out of 0 would end every hook before it began.
      const char* least = poll ? "0.05" : hook ? "0.1" : "0";
      std::optional<std::chrono::milliseconds> length = seconds(value, poll   ? 0.05
                                                                       : hook ? 0.1
                                                                              : 0);
      if (!length) {
        error = argument + " takes a number of seconds from " + least + " to 86400, not \"" +
                value + "\"";
        return std::nullopt;
      }
      (poll                    ? options.poll
       : hook                  ? options.thenTimeout
       : argument == "--quiet" ? options.quiet
                               : options.settle) = *length;
    } else {
      error = "unknown option " + argument;
      return std::nullopt;
    }
  }
  // Checked after the loop, since --help and --version lift the need for a file wherever they
  // stand.
  if (!options.help && !options.version && options.configurations.empty()) {
    error = "no configuration file given";
    return std::nullopt;
  }
  return options;
}

}  // namespace morvidan::watch
