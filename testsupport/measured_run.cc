/*
 * Starts a program through posix_spawn with its three standard streams bound to files, then reaps
 * it with wait4, which yields the exit status and the resource usage in one call. The redirections
 * live in a FileActions object until the run is over or an exception leaves the function.
 */
#include "testsupport/measured_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace morvidan::process {

namespace {

// Closes the file actions however the start ends.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  void open(int descriptor, const std::string& path, int flags) {
    posix_spawn_file_actions_addopen(&actions_, descriptor, path.c_str(), flags, 0644);
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

MeasuredRun runMeasured(const std::vector<std::string>& argv, const std::string& outPath,
                        const std::string& errPath) {
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  FileActions actions;
  actions.open(0, "/dev/null", O_RDONLY);
  actions.open(1, outPath, O_WRONLY | O_CREAT | O_TRUNC);
  actions.open(2, errPath, O_WRONLY | O_CREAT | O_TRUNC);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, so the message is made from that value and not
  // from errno.
  int failed = posix_spawn(&pid, arguments[0], actions.get(), nullptr, arguments.data(), environ);
  if (failed != 0)
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(failed));
  int status = 0;
  rusage usage{};
  // A signal that interrupts the wait gives EINTR; waiting again keeps the child from being left
  // unreaped.
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
  }
  MeasuredRun run;
  // Death by SIGKILL (9) gives 128 + 9 = 137, as a shell would report it.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peakKiB = usage.ru_maxrss;
  return run;
}

}  // namespace morvidan::process
