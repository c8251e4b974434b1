#include <string>

#include "app/run.h"
#include "platform/linux_host.h"

// Morvidan: updates the node's list of recent callers after a call. Always exits with 0.
int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  morvidan::LinuxHost host;
  morvidan::runMorvidan(host, commandLine);
  return 0;
}
