/*
 * Turns the command line into an Options value, decides about colour and holds the help text.
 * ArgumentReader goes through the arguments once, from left to right, with next_ as the shared
 * cursor: read takes an argument and passes it to takeFile or takeOption, and valueAfter moves the
 * cursor past an option's separate value. A repeated option overwrites the earlier one, but a
 * second FILE is refused. Errors leave as UsageError, so no half-filled Options reaches the
 * caller.
 */
#include "preview/options.h"

#include <functional>
#include <map>

namespace morvidan::preview {

namespace {

// Holds a view of the arguments, not a copy, so they must outlive the reader.
class ArgumentReader {
 public:
  explicit ArgumentReader(std::span<const std::string_view> arguments) : arguments_(arguments) {}

  Options read() {
    bool optionsEnded = false;
    while (next_ < arguments_.size()) {
      // The cursor moves on before the argument is handled, so valueAfter finds the following
      // argument and not the option itself.
      std::string_view argument = arguments_[next_++];
      // A lone "-" and an empty argument count as FILE. Once "--" has been seen everything does,
      // so "-- --odd.bbs" names the file --odd.bbs.
      if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
        takeFile(argument);
      } else if (argument == "--") {
        optionsEnded = true;
      } else {
        takeOption(argument);
      }
    }
    return options_;
  }

 private:
  void takeFile(std::string_view argument) {
    if (options_.file) throw UsageError{"only one FILE may be given"};
    options_.file = std::string(argument);
  }

  void takeOption(std::string_view argument) {
    // Only the first equals sign splits: --title=a=b gives the name --title and the value a=b.
    // Without one, substr takes the whole argument as the name.
    std::size_t equals = argument.find('=');
    std::string_view name = argument.substr(0, equals);
    std::optional<std::string_view> inlineValue;
    // "--user=" gives a value that is present but empty, which is not the same as leaving the
    // option out: the placeholder is then not used.
    if (equals != std::string_view::npos) inlineValue = argument.substr(equals + 1);

    // These two have an optional value, so it must follow an equals sign. In "--color never" the
    // word never is left over and becomes FILE.
    if (name == "--ansi") return takeAnsi(inlineValue);
    if (name == "--color") return takeColour(inlineValue);
    if (auto text = textOption(name)) {
      *text = std::string(inlineValue ? *inlineValue : valueAfter(name));
      return;
    }
    // Stands after the options that take text and before the flags, so --html=x is refused instead
    // of losing its value silently.
    if (inlineValue) throw UsageError{"option '" + std::string(name) + "' takes no value"};
    if (auto flag = flagOption(name)) return (*flag)();
    throw UsageError{"unknown option '" + std::string(argument) + "'"};
  }

  void takeAnsi(std::optional<std::string_view> value) {
    if (value && *value != "bold") {
      throw UsageError{"--ansi takes no value or '=bold', not '" + std::string(*value) + "'"};
    }
    options_.view = View::terminal;
    // Assigned both ways, so a later plain --ansi undoes an earlier --ansi=bold.
    options_.brightAsBold = value.has_value();
  }

  void takeColour(std::optional<std::string_view> value) {
    // A bare --color means always, as with other tools.
    std::string_view when = value.value_or("always");
    if (when == "auto") {
      options_.colour = ColourChoice::automatic;
    } else if (when == "always") {
      options_.colour = ColourChoice::always;
    } else if (when == "never") {
      options_.colour = ColourChoice::never;
    } else {
      throw UsageError{"--color takes auto, always or never, not '" + std::string(when) + "'"};
    }
  }

  // Returns a pointer into options_ for the caller to fill, or null when the name is not one of
  // the text options.
  std::optional<std::string>* textOption(std::string_view name) {
    if (name == "--title") return &options_.title;
    if (name == "--user") return &options_.user;
    if (name == "--previous") return &options_.previous;
    if (name == "--config") return &options_.configuration;
    return nullptr;
  }

  // Returns the action without running it, or nothing for an unknown name. The lambdas hold this,
  // so they must not outlive the reader; takeOption calls them at once.
  std::optional<std::function<void()>> flagOption(std::string_view name) {
    if (name == "--html") return [this] { options_.view = View::html; };
    if (name == "--text") return [this] { options_.view = View::text; };
    if (name == "--clear") return [this] { options_.clearScreens = true; };
    if (name == "--pause") return [this] { options_.waitAtPause = true; };
    if (name == "--help" || name == "-h") return [this] { options_.help = true; };
    if (name == "--version") return [this] { options_.version = true; };
    return std::nullopt;
  }

  // Takes the next argument whatever it looks like: "--title --html" sets the title to --html and
  // leaves the view alone.
  std::string_view valueAfter(std::string_view name) {
    if (next_ >= arguments_.size()) {
      throw UsageError{"option '" + std::string(name) + "' needs a value"};
    }
    return arguments_[next_++];
  }

  std::span<const std::string_view> arguments_;
  std::size_t next_ = 0;
  Options options_;
};

}  // namespace

Options parseOptions(std::span<const std::string_view> arguments) {
  return ArgumentReader(arguments).read();
}

bool colourWanted(ColourChoice choice, bool outputIsTerminal, const char* noColour) {
  switch (choice) {
    case ColourChoice::always:
      return true;
    case ColourChoice::never:
      return false;
    case ColourChoice::automatic:
      break;
  }
  // An empty NO_COLOR counts as unset. The variable matters only for the automatic choice, as
  // --color=always has already returned.
  bool colourRefused = noColour != nullptr && noColour[0] != '\0';
  return outputIsTerminal && !colourRefused;
}

std::string_view helpText() {
  // The raw string ends at the first closing bracket directly followed by a quote, so the text
  // must not contain that pair. The defaults named in it are plain words and have to be changed
  // along with the code.
  return R"(Usage: morvidan-preview [OPTIONS] [FILE]
Shows a bulletin (code page 437 text with the board's display codes) as the board's callers
see it. FILE defaults to the bulletin named by --config, else standard input ("-").

Views (the last one given counts):
      --ansi         colour and UTF-8 for a terminal (the default)
      --ansi=bold    the same, bright colours as bold instead of the codes 90-97
      --html         one standalone HTML page of the 80-column screen
      --text         plain UTF-8 text, the codes removed
Options:
      --color=WHEN   colour in the terminal view: auto (the default: when the output is a
                     terminal and NO_COLOR is not set), always or never
      --title TITLE  the page title of --html (default: the bulletin's file name)
      --clear        clear the terminal at @CLS@
      --pause        wait for a key at @PAUSE@ when on a terminal
      --user NAME    what @USER@ shows (default: a placeholder)
      --previous NAME
                     what @PREVON@ shows (default: the newest caller in the board's store
                     morvidan.dat, in the configuration's or the bulletin's directory)
      --config FILE  the node's configuration file (e.g. NODE1.CFG)
  -h, --help         show this help and exit
      --version      show the version and exit

Exit status: 0 when the bulletin was shown, 1 when a file could not be read or the output not
written, 2 for a command line it cannot take, 130 when Ctrl+C ends a --pause wait.
)";
}

}  // namespace morvidan::preview
