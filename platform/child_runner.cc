/*
 * Starts child processes through posix_spawnp, signals their groups, and collects their ends and
 * their output. startChild makes the child the leader of a new session, so the id it returns is
 * also the group id endProcessGroup takes. A capture from openCapture is handed over as console or
 * inherited descriptor; takeCapture reads and closes it, after the child has ended if all its
 * output is wanted. Collecting never waits, so a caller has to repeat it until the child's end
 * turns up.
 */
#include "platform/child_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/system_call.h"

extern char** environ;

namespace morvidan {

namespace {

// Undoes posix_spawn's attribute and action objects whichever way the start goes.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::optional<int> startChild(const std::string& program, const std::vector<std::string>& arguments,
                              const ChildSetup& child) {
  SpawnSetup setup;
  const int console = child.console;
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  // Whatever this process catches, blocks or ignores, the child starts as from a shell.
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  // The mask and the defaults set above take effect only with their flags here.
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (descriptor > 0 && console >= 0) {
      posix_spawn_file_actions_adddup2(&setup.actions, console, descriptor);
      continue;
    }
    posix_spawn_file_actions_addopen(&setup.actions, descriptor, "/dev/null",
                                     descriptor == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // A descriptor duplicated onto itself stays open across the start.
  for (int inherited : child.inherited) {
    // Numbers 0 to 2 are skipped because the loop above has already settled them, and -1 because
    // it means no descriptor.
    if (inherited > 2) posix_spawn_file_actions_adddup2(&setup.actions, inherited, inherited);
  }
  // A variable given for the child takes the place of this process's: the C library's getenv
  // finds the first of two alike.
  auto given = [&](std::string_view variable) {
    const std::string_view name = variable.substr(0, variable.find('='));
    // Whole names are compared: a given "REPORT=5" hides this process's "REPORT=9" but leaves
    // "REPORT_DIR=x" alone.
    return std::any_of(child.environment.begin(), child.environment.end(),
                       [&](const std::string& other) {
                         return std::string_view(other).substr(0, other.find('=')) == name;
                       });
  };
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!given(*variable)) environment.push_back(*variable);
  }
  for (const std::string& variable : child.environment) {
    // Only pointers are stored, so the caller's strings must stay unchanged until posix_spawnp
    // returns.
    environment.push_back(const_cast<char*>(variable.c_str()));
  }
  environment.push_back(nullptr);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t id = 0;
  int failed = posix_spawnp(&id, program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                            environment.data());
  if (failed != 0) {
    // posix_spawnp returns its error number rather than setting errno, where callers look for it.
    errno = failed;
    return std::nullopt;
  }
  return id;
}

bool endProcessGroup(int group, bool hard) noexcept {
  // Never the watcher's own group, nor every process it may signal.
  if (group <= 1) {
    errno = EINVAL;
    return false;
  }
  return kill(-group, hard ? SIGKILL : SIGTERM) == 0;
}

std::optional<ChildEnd> collectEndedChild(int* error) noexcept {
  int status = 0;
  // One call collects at most one child, whichever of this process's it is, so several ends need
  // several calls. With WNOHANG, 0 means that children exist but none has ended, which leaves
  // *error at 0 and so apart from a failure.
  pid_t id = retryInterrupted([&] { return waitpid(-1, &status, WNOHANG); });
  if (error != nullptr) *error = id < 0 ? errno : 0;
  if (id <= 0) return std::nullopt;
  if (WIFEXITED(status)) return ChildEnd{id, true, WEXITSTATUS(status)};
  return ChildEnd{id, false, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

int openCapture() noexcept { return memfd_create("console", MFD_CLOEXEC); }

std::string takeCapture(int descriptor, std::size_t most) {
  std::string text(most, '\0');
  std::size_t got = 0;
  while (got < most) {
    // The child's writes moved the file offset it shares with this descriptor, so a plain read
    // would start where they stopped; pread names its own offset.
    ssize_t read = retryInterrupted(
        [&] { return pread(descriptor, text.data() + got, most - got, static_cast<off_t>(got)); });
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  close(descriptor);
  text.resize(got);
  return text;
}

std::optional<std::string> programBesideThisOne(const std::string& name) {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::nullopt;
  std::string own(path, static_cast<std::size_t>(length));
  // Keeps the path through its last slash: "/opt/bin/prog" gives "/opt/bin/" before the name is
  // added.
  std::string beside = own.substr(0, own.rfind('/') + 1) + name;
  struct stat info;
  if (stat(beside.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return beside;
}

}  // namespace morvidan
