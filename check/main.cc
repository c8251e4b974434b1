#include <iostream>
#include <string>
#include <vector>

#include "check/command_line.h"
#include "platform/linux_host.h"

// morvidan-check: checks a Morvidan node's files, or explains its error log. Changes no file.
int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  morvidan::LinuxHost host;
  return morvidan::check::runCheck(arguments, host, morvidan::check::realPlatform(), std::cout,
                                   std::cerr);
}
