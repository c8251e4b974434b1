#include <iostream>
#include <string>
#include <vector>

#include "stats/command_line.h"
#include "stats/stats_program.h"

// morvidan-stats: the board's calls at a glance, as a bulletin, graphs and a web page.
int main(int argc, char** argv) {
  using namespace morvidan::stats;
  std::string error;
  std::optional<StatsOptions> options =
      parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::cerr << "morvidan-stats: " << error << "\nTry 'morvidan-stats --help'.\n";
    return kBadUsage;
  }
  if (options->output == Output::help) {
    std::cout << usageText();
    return kDone;
  }
  if (options->output == Output::version) {
    std::cout << "morvidan-stats " << MORVIDAN_VERSION << "\n";
    return kDone;
  }
  return runStats(*options, std::cout, std::cerr);
}
