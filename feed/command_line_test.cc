/*
 * Checks parseCommandLine from both sides: lines that must give certain options, and lines that
 * must be refused with a fitting reason. Accepted lines are compared field by field, while
 * refusals run from a table that pairs the arguments with a fragment of the expected message, so
 * wording around the fragment can change freely.
 */
#include "feed/command_line.h"

#include <gtest/gtest.h>

namespace morvidan::feed {
namespace {

std::optional<FeedOptions> parse(std::vector<std::string> arguments, std::string& error) {
  return parseCommandLine(arguments, error);
}

TEST(FeedCommandLineTest, CommandsTakeTheirOptions) {
  std::string error;
  // The option stands between two files on purpose: both files must be kept, in order, and `J`
  // must not become a third.
  std::optional<FeedOptions> record =
      parse({"record", "NODE1.CFG", "--journal=J", "NODE2.CFG"}, error);
  ASSERT_TRUE(record.has_value()) << error;
  EXPECT_EQ(record->command, Command::record);
  EXPECT_EQ(record->configurations, (std::vector<std::string>{"NODE1.CFG", "NODE2.CFG"}));
  EXPECT_EQ(record->journal, "J");
  // `--hide` appears once with a separate value and once with "=", so both forms are covered and
  // the second name must be added to the first, not replace it.
  std::optional<FeedOptions> atom =
      parse({"atom", "--url", "https://b/", "--hide", "SYSOP", "--hide=Co-Sysop", "--count", "25",
             "--out", "f.xml", "--name", "Frog", "--id", "1b4e28ba-2fa1-41d2-883f-0016d3cca427"},
            error);
  ASSERT_TRUE(atom.has_value()) << error;
  EXPECT_EQ(atom->command, Command::atom);
  EXPECT_EQ(atom->boardUrl, "https://b/");
  EXPECT_EQ(atom->hide, (std::vector<std::string>{"SYSOP", "Co-Sysop"}));
  EXPECT_EQ(atom->count, 25u);
  EXPECT_EQ(atom->out, "f.xml");
  EXPECT_EQ(atom->boardName, "Frog");
  EXPECT_EQ(atom->id, "1b4e28ba-2fa1-41d2-883f-0016d3cca427");
  // With no options given, the defaults of FeedOptions must come through unchanged.
  std::optional<FeedOptions> json = parse({"json"}, error);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(json->count, 10u);
  EXPECT_FALSE(json->out.has_value());
  for (const auto& [arguments, command] : std::vector<std::pair<std::vector<std::string>, Command>>{
           {{"--help"}, Command::help},
           {{"--version"}, Command::version},
           {{"json", "--bogus", "--help"}, Command::help},  // help wins over what it follows
           {{"record", "--version"}, Command::version}}) {
    std::optional<FeedOptions> options = parse(arguments, error);
    ASSERT_TRUE(options.has_value()) << arguments[0];
    EXPECT_EQ(options->command, command);
  }
}

TEST(FeedCommandLineTest, NonsenseIsRefusedWithItsReason) {
  // The three bad counts fail differently: 0 is below the range, `12x` has a tail, and the
  // twenty-digit number does not fit 64 bits.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "no command"},
      {{"feed"}, "unknown command 'feed'"},
      {{"record"}, "at least one node"},
      {{"record", "--out", "x", "N.CFG"}, "unknown option '--out'"},
      {{"record", "--id", "x", "N.CFG"}, "unknown option '--id'"},
      {{"json", "--id="}, "not empty"},
      {{"json", "--count", "0"}, "--count takes"},
      {{"json", "--count", "12x"}, "--count takes"},
      {{"json", "--count", "99999999999999999999"}, "--count takes"},
      {{"json", "--count"}, "needs a value"},
      {{"json", "--out="}, "not empty"},
      {{"json", "NODE1.CFG"}, "takes no file"},
      {{"atom"}, "--url"},
  };
  for (const auto& [arguments, reason] : cases) {
    // A fresh string for each case keeps an earlier case's message from satisfying the search
    // below.
    std::string error;
    EXPECT_FALSE(parse(arguments, error).has_value()) << reason;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace morvidan::feed
