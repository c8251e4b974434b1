/*
 * Runs a program in a child process on a new pseudo-terminal, types keys at set times and reports
 * how it ended. The child prepares its terminal and directory, reports ready and waits, so that
 * early keys can be typed and the clock started just before it is let go. If it never gets ready,
 * the default outcome is returned.
 */
#include "testsupport/terminal_run.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "testsupport/child_process.h"
#include "testsupport/pseudo_terminal.h"

namespace morvidan::process {

TerminalRunOutcome runOnTerminal(const std::string& program, const std::string& argument,
                                 const std::filesystem::path& directory,
                                 const std::vector<KeysAt>& typing, double timeoutSeconds) {
  using namespace std::chrono_literals;
  hosttest::PseudoTerminal terminal;
  hosttest::ChildProcess child([&](hosttest::ChildProcess& self) {
    int tty = terminal.becomeControllingTerminal();
    if (chdir(directory.c_str()) != 0) _exit(126);
    self.ready();
    self.awaitGo();
    for (int stream : {0, 1, 2}) dup2(tty, stream);
    close(tty);
    execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails.
    _exit(127);
  });
  TerminalRunOutcome outcome;
  if (!child.awaitReady()) return outcome;
  std::size_t next = 0;
  // Only negative times at the front of the list are typed early; a later one is typed without
  // waiting, its moment having passed.
  for (; next < typing.size() && typing[next].seconds < 0; ++next) terminal.type(typing[next].keys);
  // Keys typed before the start have reached the terminal's input by then.
  if (next > 0) std::this_thread::sleep_for(200ms);
  const auto start = hosttest::Clock::now();
  child.go();
  for (; next < typing.size(); ++next) {
    std::this_thread::sleep_until(start + std::chrono::duration<double>(typing[next].seconds));
    terminal.type(typing[next].keys);
  }
  // Typing uses up part of the limit: with 10 seconds allowed and the last key at 4, about 6
  // remain.
  const auto bound =
      std::chrono::duration<double>(timeoutSeconds) - (hosttest::Clock::now() - start);
  hosttest::ChildOutcome ended =
      child.finish(std::chrono::duration_cast<std::chrono::milliseconds>(bound));
  outcome.seconds = hosttest::secondsSince(start);
  outcome.exitedNormally = ended.exitedNormally;
  outcome.exitCode = ended.exitCode;
  return outcome;
}

}  // namespace morvidan::process
