/*
 * Starts a program in a session and directory of its own, waits for it, and turns its times, peak
 * memory and exit status into one Cost. start() reads the clock just before posix_spawn or fork;
 * finish() must follow once for each Started, since it reaps the process and measures from that
 * reading. runOnce() joins the two, and expectDone() turns any status but 0 into an exception.
 * peakOf() runs a helper program through expectDone() and reads the figure back from the helper's
 * output file.
 */
#include "bench/process_timer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace morvidan::bench {

namespace {

double seconds(const timeval& value) {
  return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

// Only async-signal-safe calls between fork and exec; everything is prepared before the fork.
[[noreturn]] void becomeProgram(const char* directory, const char* output, char* const* argv) {
  setsid();
  int input = open("/dev/null", O_RDONLY);
  // Opened before chdir, so a relative output path counts from the benchmark's directory; Spawn
  // adds its actions in the same order.
  int result = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (input < 0 || result < 0 || dup2(input, 0) < 0 || dup2(result, 1) < 0) _exit(127);
  close(input);
  close(result);
  if (chdir(directory) != 0) _exit(127);
  execv(argv[0], argv);
  // Reached only when execv fails. _exit leaves alone the stdio buffers copied from the parent,
  // which exit would write out a second time.
  _exit(127);
}

}  // namespace

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The same start as becomeProgram's, by posix_spawn; the actions are set up before the clock
// starts, as becomeProgram's are prepared before the fork.
class Spawn {
 public:
  explicit Spawn(const Launch& launch) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, 1, launch.output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions_, launch.directory.c_str());
  }
  // The destructor frees both posix objects, so a copy would free them twice.
  Spawn(const Spawn&) = delete;
  Spawn& operator=(const Spawn&) = delete;
  ~Spawn() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }

  pid_t start(char* const* argv) const {
    pid_t pid = -1;
    int failed = posix_spawn(&pid, argv[0], &actions_, &attributes_, argv, environ);
    // posix_spawn returns the error number itself and need not set errno.
    if (failed != 0) {
      throw std::runtime_error(std::string("posix_spawn ") + argv[0] + ": " +
                               std::strerror(failed));
    }
    return pid;
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

Started start(const Launch& launch, StartBy by) {
  // The pointers refer to the launch's own strings, so the launch must stay alive and unchanged
  // until the program has started.
  std::vector<char*> argv;
  for (const std::string& argument : launch.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  Started started;
  if (by == StartBy::spawn) {
    Spawn spawn(launch);
    started.startedAt = monotonicSeconds();
    started.pid = spawn.start(argv.data());
    return started;
  }
  started.startedAt = monotonicSeconds();
  started.pid = fork();
  if (started.pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (started.pid == 0) becomeProgram(launch.directory.c_str(), launch.output.c_str(), argv.data());
  return started;
}

Cost finish(const Started& started) {
  int status = 0;
  rusage usage{};
  pid_t done = -1;
  // A signal can interrupt the wait before the process ends; waiting again keeps it from being
  // left unreaped.
  do {
    done = wait4(started.pid, &status, 0, &usage);
  } while (done < 0 && errno == EINTR);
  double endedAt = monotonicSeconds();
  if (done < 0) throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
  Cost cost;
  cost.seconds = endedAt - started.startedAt;
  cost.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  cost.peakKiB = usage.ru_maxrss;
  // Exit code 3 stays 3, while a process killed by signal 9 gives 137.
  cost.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return cost;
}

Cost runOnce(const Launch& launch, StartBy by) { return finish(start(launch, by)); }

Cost expectDone(const Launch& launch) {
  Cost cost = runOnce(launch);
  if (cost.exitStatus != 0) {
    throw std::runtime_error(launch.arguments.front() + " ended with status " +
                             std::to_string(cost.exitStatus));
  }
  return cost;
}

long peakOf(const std::string& peakMemory, const Launch& launch) {
  std::string result = launch.directory + "/peak.txt";
  // The helper's own output goes to peak.txt, while launch.output is handed on as an argument for
  // the measured program.
  Launch measured{{peakMemory, launch.directory, launch.output}, launch.directory, result};
  measured.arguments.insert(measured.arguments.end(), launch.arguments.begin(),
                            launch.arguments.end());
  expectDone(measured);
  long kib = 0;
  int status = -1;
  std::ifstream in(result);
  // expectDone() has checked the helper alone; the measured program's status is the second number
  // in the file.
  if (!(in >> kib >> status) || status != 0) {
    throw std::runtime_error(launch.arguments.front() + " under peak_memory");
  }
  return kib;
}

// Sorts its own copy: 3, 1, 2 gives 2, and 4, 1, 3, 2 gives 2.5.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace morvidan::bench
