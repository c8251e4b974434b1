/*
 * Turns the argument list into a FeedOptions, or into nothing plus a sentence saying why. The
 * first argument picks the command from a table; one pass over the rest then matches options and
 * files, an option's value coming from behind its "=" or from the next argument. Requirements that
 * depend on the whole line are checked after that pass. `error` is written only on paths that end
 * in a refusal.
 */
#include "feed/command_line.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>
#include <utility>

namespace morvidan::feed {

namespace {

constexpr std::size_t kMostCallers = 10000;

// A table built at compile time: nothing to construct at each start.
constexpr std::pair<std::string_view, Command> kCommands[] = {
    {"record", Command::record}, {"json", Command::json},   {"atom", Command::atom},
    {"html", Command::html},     {"--help", Command::help}, {"--version", Command::version},
};

// The option's value: behind "=" or the next argument. Nothing, with the reason in `error`,
// when there is none.
std::optional<std::string> valueOf(const std::vector<std::string>& arguments, std::size_t& at,
                                   std::string_view name, std::string& error) {
  std::string_view argument = arguments[at];
  // For `--count=25` the name has 7 characters, so "=" sits at index 7 and the value starts at 8.
  // A bare `--out=` gives an empty string, not nothing; parseCommandLine refuses it later.
  if (argument.size() > name.size() && argument[name.size()] == '=')
    return std::string(argument.substr(name.size() + 1));
  if (at + 1 >= arguments.size()) {
    error = "option " + std::string(name) + " needs a value";
    return std::nullopt;
  }
  // Advancing `at` makes the caller's loop skip the value. The next argument is taken whatever it
  // looks like: `--out --count` names a file `--count`.
  return arguments[++at];
}

bool isOption(std::string_view argument, std::string_view name) {
  // Equality is tested first, so a longer argument surely has a character at that index. Demanding
  // "=" there keeps `--identity` from passing for `--id`.
  return argument == name || (argument.starts_with(name) && argument[name.size()] == '=');
}

bool readCount(const std::string& text, std::size_t& count, std::string& error) {
  std::size_t value = 0;
  auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that is no digit, so `12x` yields 12 with `end` short of
  // the text's end. A number too large for size_t is reported in `problem`. `count` stays
  // untouched on refusal.
  if (problem != std::errc() || end != text.data() + text.size() || value == 0 ||
      value > kMostCallers) {
    error =
        "--count takes a number from 1 to " + std::to_string(kMostCallers) + ", not '" + text + "'";
    return false;
  }
  count = value;
  return true;
}

}  // namespace

std::string usageText() {
  // The defaults named here are plain text, not derived: keep them in step with FeedOptions::count
  // and kJournalName.
  return "Usage: morvidan-feed record [--journal FILE] NODE1.CFG [NODE2.CFG ...]\n"
         "       morvidan-feed json|atom|html [--journal FILE] [--out FILE] [--count N]\n"
         "                     [--hide NAME ...] [--name BOARD] [--url ADDRESS] [--id ID]\n"
         "Keeps a dated journal of the board's callers and shows the latest of them for the\n"
         "web. Run in the board directory.\n"
         "\n"
         "  record        append each node's new history lines to the journal\n"
         "  json          the latest callers as a JSON document, newest first\n"
         "  atom          the latest callers as an Atom feed (needs --url)\n"
         "  html          the latest callers as a small web page\n"
         "  --journal FILE  the journal (default: CALLERS.JSONL in the current directory)\n"
         "  --out FILE    replace FILE with the view as a whole instead of printing it\n"
         "  --count N     how many callers a view shows (default 10)\n"
         "  --hide NAME   leave this caller's calls out of the view (repeatable)\n"
         "  --name BOARD  the board's name in the feed and the page\n"
         "  --url ADDRESS the board's web address, the feed's id and link\n"
         "  --id ID       show only the call with this id (a hook's MORVIDAN_ID)\n"
         "  --help        show this text and exit\n"
         "  --version     show the version and exit\n"
         "\n"
         "Exit status: 0 done, 1 a file could not be read or written, 2 bad usage.\n"
         "See morvidan-feed(1).\n";
}

std::optional<FeedOptions> parseCommandLine(const std::vector<std::string>& arguments,
                                            std::string& error) {
  FeedOptions options;
  if (arguments.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  // --help and --version win over everything else on the line.
  for (const std::string& argument : arguments) {
    // The scan also sees option values, so `json --name --help` asks for help. When both are
    // given, the earlier one wins.
    if (argument == "--help" || argument == "--version") {
      options.command = argument == "--help" ? Command::help : Command::version;
      return options;
    }
  }
  const auto* command =
      std::find_if(std::begin(kCommands), std::end(kCommands),
                   [&](const auto& known) { return known.first == arguments[0]; });
  if (command == std::end(kCommands)) {
    error = "unknown command '" + arguments[0] + "'";
    return std::nullopt;
  }
  options.command = command->second;
  bool view = options.command != Command::record;
  for (std::size_t at = 1; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    std::optional<std::string> value;
    // True means the option matched, even when its value is missing; `value` then stays empty and
    // `error` is already set.
    auto take = [&](std::string_view name) {
      if (!isOption(argument, name)) return false;
      value = valueOf(arguments, at, name, error);
      return true;
    };
    if (take("--journal")) {
      if (value) options.journal = *value;
    } else if (view && take("--out")) {
      if (value) options.out = *value;
    } else if (view && take("--count")) {
      // Checked before the general test for empty values, so `--count=` gets the message about the
      // number's range.
      if (value && !readCount(*value, options.count, error)) return std::nullopt;
    } else if (view && take("--hide")) {
      if (value) options.hide.push_back(*value);
    } else if (view && take("--name")) {
      if (value) options.boardName = *value;
    } else if (view && take("--url")) {
      if (value) options.boardUrl = *value;
    } else if (view && take("--id")) {
      if (value) options.id = *value;
    } else if (argument.starts_with("-") && argument != "-") {
      // A view's option given to record ends here too, because `view` kept its branch from
      // matching. A lone `-` counts as a file name instead.
      error = "unknown option '" + argument + "' for " + arguments[0];
      return std::nullopt;
    } else if (!view) {
      options.configurations.push_back(argument);
      // A file has no value, so it must skip the checks below.
      continue;
    } else {
      error = arguments[0] + " takes no file, only options: '" + argument + "'";
      return std::nullopt;
    }
    if (!value) return std::nullopt;
    if (value->empty()) {
      // `argument` still refers to the option itself, though `at` may have moved on to its value.
      error = "option " + argument + " needs a value that is not empty";
      return std::nullopt;
    }
  }
  // Only now is it known that no file followed, as files and options may be mixed in any order.
  if (options.command == Command::record && options.configurations.empty()) {
    error = "record needs at least one node configuration file";
    return std::nullopt;
  }
  if (options.command == Command::atom && options.boardUrl.empty()) {
    error = "atom needs the board's address: --url ADDRESS";
    return std::nullopt;
  }
  return options;
}

}  // namespace morvidan::feed
