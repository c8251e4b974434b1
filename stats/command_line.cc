/*
 * Reads the program's arguments into a StatsOptions, or gives a reason why they cannot be used.
 * parseCommandLine first looks for a request for help or the version, then goes through the
 * arguments in order. Options with a value go on to takeValue and the readers below it, and what
 * is no option is kept as a configuration file. Every failure fills the one error string and ends
 * the parse.
 */
#include "stats/command_line.h"

#include <charconv>
#include <string_view>

#include "stats/summary.h"

namespace morvidan::stats {

namespace {

constexpr int kMostDays = 3660;

// Matches "--days" and "--days=7" but not "--daysx", so an option whose name merely begins alike
// is not taken for this one.
bool isOption(std::string_view argument, std::string_view name) {
  return argument == name || (argument.starts_with(name) && argument.size() > name.size() &&
                              argument[name.size()] == '=');
}

bool readDays(const std::string& text, int& days, std::string& error) {
  int value = 0;
  auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so the end is compared as well:
  // "30x" is refused, not read as 30. A number too large for an int is reported through problem.
  // In each case days keeps its old value.
  if (problem != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > kMostDays) {
    error = "--days takes a number from 1 to " + std::to_string(kMostDays) + ", not '" + text + "'";
    return false;
  }
  days = value;
  return true;
}

bool readGraph(const std::string& text, Graph& graph, std::string& error) {
  if (text == "hours") {
    graph = Graph::hours;
  } else if (text == "days") {
    graph = Graph::days;
  } else if (text == "nodes") {
    graph = Graph::nodes;
  } else {
    error = "--svg takes hours, days or nodes, not '" + text + "'";
    return false;
  }
  return true;
}

// Reads the option at `at` that takes a value; false with the reason in `error` when it fails.
bool takeValue(StatsOptions& options, std::string_view name, const std::string& value,
               std::string& error) {
  // Catches both "--out=" and an empty argument of its own, so the branches below can count on
  // some text.
  if (value.empty()) {
    error = "option " + std::string(name) + " needs a value that is not empty";
    return false;
  }
  if (name == "--journal") {
    options.journal = value;
  } else if (name == "--out") {
    options.out = value;
  } else if (name == "--days") {
    return readDays(value, options.days, error);
  } else if (name == "--date") {
    // The day is kept as text; dayNumber serves here only to refuse what is no day.
    if (!dayNumber(value)) {
      error = "--date takes a day as YYYY-MM-DD, not '" + value + "'";
      return false;
    }
    options.today = value;
  } else if (name == "--hide") {
    // The one option here that gathers its values; for the others, --svg aside, a later one
    // replaces the earlier.
    options.hide.push_back(value);
  } else if (name == "--name") {
    options.boardName = value;
  } else {
    // Whatever was not named above is taken as --svg. A new option with a value therefore needs
    // its own branch before this one, besides its place in the list of names in parseCommandLine.
    options.output = Output::svg;
    return readGraph(value, options.graph, error);
  }
  return true;
}

}  // namespace

// The defaults are written out by hand here, so a change to one of them has to be made in this
// text too.
std::string usageText() {
  return "Usage: morvidan-stats [OPTIONS] [NODE1.CFG NODE2.CFG ...]\n"
         "The board's calls at a glance: a statistics bulletin for the board to show (the\n"
         "default), its graphs as SVG, or a web page. Reads the board's journal, else the\n"
         "history files of the nodes named. Run in the board directory.\n"
         "\n"
         "  --svg GRAPH   one graph as SVG: hours (calls by hour), days (calls per day) or\n"
         "                nodes (calls per node)\n"
         "  --html        one web page with the graphs and the top callers\n"
         "  --days N      the days the totals and the top callers cover (default 30)\n"
         "  --date DAY    the last day counted, YYYY-MM-DD (default today)\n"
         "  --hide NAME   leave this caller's calls out (repeatable)\n"
         "  --journal FILE  the journal (default: CALLERS.JSONL in the current directory)\n"
         "  --name BOARD  the board's name in the page's title\n"
         "  --out FILE    replace FILE with the output as a whole instead of printing it\n"
         "  --help        show this text and exit\n"
         "  --version     show the version and exit\n"
         "\n"
         "Exit status: 0 done, 1 a file could not be read or written, 2 bad usage.\n"
         "See morvidan-stats(1).\n";
}

std::optional<StatsOptions> parseCommandLine(const std::vector<std::string>& arguments,
                                             std::string& error) {
  StatsOptions options;
  // A pass of its own, so that help or the version wins over any mistake in the other arguments,
  // wherever it stands. When both are given, the first one counts.
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "--version") {
      options.output = argument == "--help" ? Output::help : Output::version;
      return options;
    }
  }
  bool chosen = false;  // --svg or --html given
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    bool taken = false;
    for (std::string_view name :
         {"--journal", "--out", "--days", "--date", "--hide", "--name", "--svg"}) {
      if (!isOption(argument, name)) continue;
      std::string value;
      if (argument.size() > name.size()) {
        // The 1 steps over the "=": "--days=7" gives "7", and "--days=" gives an empty value,
        // which takeValue refuses.
        value = argument.substr(name.size() + 1);
      } else if (at + 1 < arguments.size()) {
        // Takes the next argument whatever it looks like, even with a leading "-", and moves at on
        // so that the loop does not read it again as an option or a file.
        value = arguments[++at];
      } else {
        error = "option " + std::string(name) + " needs a value";
        return std::nullopt;
      }
      // chosen is set by either kind of output, so a second --svg is refused just like --svg
      // together with --html.
      if (name == "--svg" && chosen) {
        error = "give one of --svg and --html";
        return std::nullopt;
      }
      if (name == "--svg") chosen = true;
      if (!takeValue(options, name, value, error)) return std::nullopt;
      taken = true;
      break;
    }
    if (taken) continue;
    if (argument == "--html") {
      if (chosen) {
        error = "give one of --svg and --html";
        return std::nullopt;
      }
      chosen = true;
      options.output = Output::html;
    } else if (argument.starts_with("-") && argument != "-") {
      error = "unknown option '" + argument + "'";
      return std::nullopt;
    } else {
      options.configurations.push_back(argument);
    }
  }
  return options;
}

}  // namespace morvidan::stats
