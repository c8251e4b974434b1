#include "testsupport/break_storm.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace morvidan::process {
namespace {

// Whether /proc/PID/status lists SIGINT among the caught signals; false once it is gone.
bool breakIsCaught(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (mask & (1ull << (SIGINT - 1))) != 0;
  }
  return false;
}

[[noreturn]] void execProgram(const std::string& program, const std::string& argument,
                              const std::filesystem::path& directory,
                              const std::filesystem::path& consoleFile) {
  int in = open("/dev/null", O_RDONLY);
  int out = open(consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || chdir(directory.c_str()) != 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  // The storm must reach the program's own handler, not an inherited ignore.
  signal(SIGINT, SIG_DFL);
  execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

void sleepFor(std::chrono::microseconds interval) {
  timespec pause{static_cast<time_t>(interval.count() / 1'000'000),
                 static_cast<long>(interval.count() % 1'000'000 * 1000)};
  nanosleep(&pause, nullptr);
}

}  // namespace

BreakStormOutcome runUnderBreaks(const std::string& program, const std::string& argument,
                                 const std::filesystem::path& directory,
                                 const std::filesystem::path& consoleFile,
                                 std::chrono::microseconds interval, double timeoutSeconds) {
  BreakStormOutcome outcome;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  pid_t pid = fork();
  if (pid < 0) return outcome;
  if (pid == 0) execProgram(program, argument, directory, consoleFile);
  int status = 0;
  pid_t ended = 0;
  // Until the handler is in place a break would end the program as any process: not a fault.
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && !breakIsCaught(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  if (ended == 0 && std::chrono::steady_clock::now() < deadline) outcome.handlerSeen = true;
  // A process that has ended but is not reaped yet still takes the signal: every moment up to
  // its end gets breaks.
  while (ended == 0 && std::chrono::steady_clock::now() < deadline) {
    kill(pid, SIGINT);
    ++outcome.breaksSent;
    sleepFor(interval);
    ended = waitpid(pid, &status, WNOHANG);
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  outcome.exitedNormally = WIFEXITED(status);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

}  // namespace morvidan::process
