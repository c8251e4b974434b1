#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "feed/command_line.h"
#include "feed/feed_program.h"

// morvidan-feed: the board's callers in a dated journal, and its views for the web.
int main(int argc, char** argv) {
  using namespace morvidan::feed;
  std::string error;
  std::optional<FeedOptions> options =
      parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::cerr << "morvidan-feed: " << error << "\nTry 'morvidan-feed --help'.\n";
    return kBadUsage;
  }
  if (options->command == Command::help) {
    std::cout << usageText();
    return kDone;
  }
  if (options->command == Command::version) {
    std::cout << "morvidan-feed " << MORVIDAN_VERSION << "\n";
    return kDone;
  }
  return runFeed(*options, std::cout, std::cerr);
}
