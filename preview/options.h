#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvidan::preview {

/// What the preview writes.
enum class View { terminal, html, text };

/// --color=WHEN.
enum class ColourChoice { automatic, always, never };

/// The command line of morvidan-preview.
struct Options {
  View view = View::terminal;
  bool brightAsBold = false;  ///< --ansi=bold
  ColourChoice colour = ColourChoice::automatic;
  std::optional<std::string> title;
  bool clearScreens = false;  ///< --clear
  bool waitAtPause = false;   ///< --pause
  std::optional<std::string> user;
  std::optional<std::string> previous;
  std::optional<std::string> configuration;
  std::optional<std::string> file;  ///< "-" for standard input
  bool help = false;
  bool version = false;
};

/// A command line the program cannot take; `message` says why.
struct UsageError {
  std::string message;
};

/// Reads the arguments (without the program name). Options may come before and after FILE,
/// "--" ends them; a value goes in the next argument or after "=". Of --ansi, --html and
/// --text the last one counts. Throws UsageError for an unknown option, a missing or wrong
/// value or a second FILE.
Options parseOptions(std::span<const std::string_view> arguments);

/// Whether the terminal view gets colour: always, never, or (automatic) when standard output
/// is a terminal and NO_COLOR is unset or empty. `noColour` is NO_COLOR's value, null when
/// unset.
bool colourWanted(ColourChoice choice, bool outputIsTerminal, const char* noColour);

/// The --help text.
std::string_view helpText();

}  // namespace morvidan::preview
