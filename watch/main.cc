/*
 * Reads the command line, answers help and version requests at once, and otherwise loads the
 * watcher and runs it, its result becoming the exit status.
 */
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/child_runner.h"
#include "platform/linux_host.h"
#include "watch/command_line.h"
#include "watch/watch_services.h"
#include "watch/watcher.h"

// morvidan-watch: runs each node's update after each call, for boards that cannot start it.
int main(int argc, char** argv) {
  using namespace morvidan::watch;
  std::string error;
  std::optional<WatchOptions> options =
      parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::cerr << "morvidan-watch: " << error << "\nTry 'morvidan-watch --help'.\n";
    return kBadUsage;
  }
  // Tested before the host or watcher exists, so help works without a usable node.
  if (options->help) {
    std::cout << usageText();
    return kStopped;
  }
  if (options->version) {
    std::cout << "morvidan-watch " << MORVIDAN_VERSION << "\n";
    return kStopped;
  }
  std::string program = options->morvidan;
  // Without a program found beside this one, the bare name is used.
  if (program.empty()) program = morvidan::programBesideThisOne("morvidan").value_or("morvidan");
  // Declared in this order so that the watcher is destroyed before the services and host it was
  // given.
  morvidan::LinuxHost host;
  std::unique_ptr<WatchServices> services = realWatchServices(host);
  Watcher watcher(host, *services, *options, program, std::cerr);
  if (!watcher.load()) return kFailed;
  return watcher.run();
}
