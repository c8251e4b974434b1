/*
 * Checks how a list of command-line arguments becomes an Options value, what message a rejected
 * list gives, and when colour is wanted. The tests are mostly tables whose rows go to
 * parseOptions() or colourWanted(). Rows for accepted arguments carry a predicate over the fields
 * they concern, and rows for rejected ones the full text of the UsageError, which a helper catches
 * and returns. The argument lists start with the first real argument, without a program name.
 */
#include "preview/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace morvidan::preview {
namespace {

Options parsed(std::vector<std::string_view> arguments) { return parseOptions(arguments); }

// Gives "" when parsing succeeds. No expected message is empty, so a list that is wrongly accepted
// fails its row as well.
std::string usageErrorOf(std::vector<std::string_view> arguments) {
  try {
    parseOptions(arguments);
  } catch (const UsageError& error) {
    return error.message;
  }
  return "";
}

TEST(Options, Defaults) {
  Options options = parsed({});
  EXPECT_EQ(options.view, View::terminal);
  EXPECT_EQ(options.colour, ColourChoice::automatic);
  EXPECT_FALSE(options.brightAsBold || options.clearScreens || options.waitAtPause);
  // Presence is tested here, not content: a name given as empty must still count as given, as the
  // row for "--user=" below checks.
  EXPECT_FALSE(options.file || options.configuration || options.user || options.previous ||
               options.title);
}

TEST(Options, Readings) {
  struct Case {
    const char* name;
    std::vector<std::string_view> arguments;
    std::function<bool(const Options&)> holds;
  };
  // Within a group the later option wins: "--html", "--text", "--ansi" ends as the terminal view.
  // The "color auto" row sets always first because automatic is also the default; alone,
  // "--color=auto" would pass even if it were ignored.
  const Case cases[] = {
      {"file", {"B.BBS"}, [](const Options& o) { return o.file == "B.BBS"; }},
      {"dash is standard input", {"-"}, [](const Options& o) { return o.file == "-"; }},
      {"html", {"--html"}, [](const Options& o) { return o.view == View::html; }},
      {"text", {"--text"}, [](const Options& o) { return o.view == View::text; }},
      {"last view counts",
       {"--html", "--text", "--ansi"},
       [](const Options& o) { return o.view == View::terminal && !o.brightAsBold; }},
      {"ansi bold",
       {"--html", "--ansi=bold"},
       [](const Options& o) { return o.view == View::terminal && o.brightAsBold; }},
      {"color never",
       {"--color=never"},
       [](const Options& o) { return o.colour == ColourChoice::never; }},
      {"color auto",
       {"--color=always", "--color=auto"},
       [](const Options& o) { return o.colour == ColourChoice::automatic; }},
      {"bare color is always",
       {"--color"},
       [](const Options& o) { return o.colour == ColourChoice::always; }},
      {"values after a blank or =",
       {"--user", "Ann Lee", "--previous=Bo", "--title=T"},
       [](const Options& o) {
         return o.user == "Ann Lee" && o.previous == "Bo" && o.title == "T";
       }},
      {"an empty name", {"--user="}, [](const Options& o) { return o.user == ""; }},
      {"a value may start with a dash",
       {"--user", "-x-"},
       [](const Options& o) { return o.user == "-x-"; }},
      {"config and file",
       {"--config", "NODE1.CFG", "B.BBS"},
       [](const Options& o) { return o.configuration == "NODE1.CFG" && o.file == "B.BBS"; }},
      {"options after the file",
       {"B.BBS", "--clear", "--pause"},
       [](const Options& o) { return o.file == "B.BBS" && o.clearScreens && o.waitAtPause; }},
      {"double dash ends options",
       {"--", "--html"},
       [](const Options& o) { return o.file == "--html" && o.view == View::terminal; }},
      {"help", {"-h"}, [](const Options& o) { return o.help; }},
      {"version", {"--version"}, [](const Options& o) { return o.version; }},
  };
  for (const Case& c : cases) {
    // A false predicate lets the remaining rows run, but a UsageError thrown here is not caught
    // and ends the test at that row.
    EXPECT_TRUE(c.holds(parseOptions(c.arguments))) << c.name;
  }
}

TEST(Options, UsageErrors) {
  struct Case {
    std::vector<std::string_view> arguments;
    const char* message;
  };
  // A dash alone does not decide: "-x" is unknown as an option, while the readings above accept
  // "-x-" as the value of "--user".
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--user"}, "option '--user' needs a value"},
      {{"--config"}, "option '--config' needs a value"},
      {{"--color=sometimes"}, "--color takes auto, always or never, not 'sometimes'"},
      {{"--ansi=blink"}, "--ansi takes no value or '=bold', not 'blink'"},
      {{"--html=yes"}, "option '--html' takes no value"},
      {{"A.BBS", "B.BBS"}, "only one FILE may be given"},
  };
  for (const Case& c : cases) EXPECT_EQ(usageErrorOf(c.arguments), c.message);
}

TEST(Options, ColourWanted) {
  struct Case {
    ColourChoice choice;
    bool terminal;
    const char* noColour;
    bool wanted;
  };
  // The terminal flag and the variable count for automatic alone: always gives colour without a
  // terminal and with "1" set, never gives none on a terminal with the variable unset.
  const Case cases[] = {
      {ColourChoice::automatic, true, nullptr, true},
      {ColourChoice::automatic, false, nullptr, false},
      {ColourChoice::automatic, true, "1", false},
      {ColourChoice::automatic, true, "", true},  // an empty NO_COLOR counts as unset
      {ColourChoice::always, false, "1", true},
      {ColourChoice::never, true, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colourWanted(c.choice, c.terminal, c.noColour), c.wanted)
        << static_cast<int>(c.choice) << " " << c.terminal << " "
        << (c.noColour ? c.noColour : "-");
  }
}

}  // namespace
}  // namespace morvidan::preview
