/*
 * Checks how an argument list becomes WatchOptions or a refusal with a reason. Each test goes
 * through `parse`, a thin wrapper over parseCommandLine that lets a test ignore the reason when it
 * only wants the options. Times are given as text in seconds and compared as durations, so the
 * cases also pin the conversion to milliseconds and some values that must be refused.
 */
#include "watch/command_line.h"

#include <gtest/gtest.h>

namespace morvidan::watch {
namespace {

using namespace std::chrono_literals;

std::optional<WatchOptions> parse(std::vector<std::string> arguments,
                                  std::string* error = nullptr) {
  // parseCommandLine needs a string to write to, so one is kept here even when the test passes no
  // `error`.
  std::string reason;
  std::optional<WatchOptions> options = parseCommandLine(arguments, reason);
  if (error) *error = reason;
  return options;
}

TEST(WatchCommandLineTest, TakesTheOptionsAndTheNodes) {
  // The bare "--" ends the options: "--odd.cfg" after it is taken as a configuration file despite
  // its dashes. Fractions of a second must survive, so "0.25" gives 250 ms, not 0.
  auto options = parse({"-v", "--quiet", "0.5", "--settle", "0.25", "--poll", "1", "--always-poll",
                        "--morvidan", "/opt/m", "--then", "echo \"$MORVIDAN_NAME\"",
                        "--then-timeout", "2.5", "NODE1.CFG", "--", "--odd.cfg"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->configurations, (std::vector<std::string>{"NODE1.CFG", "--odd.cfg"}));
  EXPECT_EQ(options->quiet, 500ms);
  EXPECT_EQ(options->settle, 250ms);
  EXPECT_EQ(options->poll, 1000ms);
  EXPECT_EQ(options->morvidan, "/opt/m");
  EXPECT_EQ(options->then, "echo \"$MORVIDAN_NAME\"");
  EXPECT_EQ(options->thenTimeout, 2500ms);
  EXPECT_TRUE(options->verbose);
  EXPECT_TRUE(options->alwaysPoll);
}

TEST(WatchCommandLineTest, HasItsDefaults) {
  auto options = parse({"NODE1.CFG"});
  // Stops the test here on a refusal, since the lines below dereference the optional.
  ASSERT_TRUE(options);
  EXPECT_EQ(options->quiet, 30s);
  EXPECT_EQ(options->settle, 1s);
  EXPECT_EQ(options->poll, 2s);
  EXPECT_TRUE(options->morvidan.empty());
  EXPECT_TRUE(options->then.empty());
  EXPECT_EQ(options->thenTimeout, 10s);
  EXPECT_FALSE(options->verbose);
  EXPECT_FALSE(options->alwaysPoll);
}

TEST(WatchCommandLineTest, RefusesWhatMakesNoSense) {
  // The first list is spelled out as a vector because the braced lists after it have no type of
  // their own to deduce. Among the cases are options with their value missing, numbers out of
  // range or unreadable, and blank text: " \t" is refused for the hook just as "" is.
  for (std::vector<std::string> arguments : {std::vector<std::string>{},
                                             {"--quiet"},
                                             {"--quiet", "-1", "N.CFG"},
                                             {"--quiet", "x", "N.CFG"},
                                             {"--settle", "-0.1", "N.CFG"},
                                             {"--settle"},
                                             {"--poll", "0", "N.CFG"},
                                             {"--poll", "1e9", "N.CFG"},
                                             {"--morvidan", "", "N.CFG"},
                                             {"--then", "", "N.CFG"},
                                             {"--then", " \t", "N.CFG"},
                                             {"N.CFG", "--then"},
                                             {"--then-timeout", "0", "N.CFG"},
                                             {"--then-timeout", "0.05", "N.CFG"},
                                             {"--then-timeout", "ten", "N.CFG"},
                                             {"--frobnicate", "N.CFG"}}) {
    std::string error;
    EXPECT_FALSE(parse(arguments, &error)) << ::testing::PrintToString(arguments);
    // A refusal without a reason would leave the user with an empty message.
    EXPECT_FALSE(error.empty());
  }
}

TEST(WatchCommandLineTest, HelpAndVersionNeedNoNode) {
  // Neither list names a node, which without these options is refused, as the empty list above
  // shows.
  EXPECT_TRUE(parse({"--help"})->help);
  EXPECT_TRUE(parse({"--version"})->version);
  EXPECT_NE(usageText().find("--quiet SECONDS"), std::string::npos);
  EXPECT_NE(usageText().find("--settle SECONDS"), std::string::npos);
}

}  // namespace
}  // namespace morvidan::watch
