#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvidan {

/// How a child process ended.
struct ChildEnd {
  int id = 0;           ///< its process id
  bool exited = false;  ///< it ended by itself (else a signal ended it)
  int code = 0;         ///< its exit status, or the number of the signal that ended it
};

/// What a child is started with besides its program and arguments.
struct ChildSetup {
  std::vector<int> inherited;  ///< descriptors left open at their own numbers (-1: none)
  int console = -1;            ///< standard output and error; -1: /dev/null
  /// Variables ("NAME=value") added to this process's environment for the child, each in place
  /// of this process's variable of that name.
  std::vector<std::string> environment;
};

/// Starts `program` (a path, or a name looked up on PATH) with `arguments` in the current
/// directory, in a session of its own so that it has no controlling terminal, with standard
/// input on /dev/null, standard output and error on the setup's console, every signal's
/// handling at its default and none blocked, and the setup's inherited descriptors open at
/// their own numbers; descriptors marked close-on-exec, as every one of this program's is, stay
/// behind. Returns its process id, or nothing when it could not be started (errno says why).
std::optional<int> startChild(const std::string& program, const std::vector<std::string>& arguments,
                              const ChildSetup& setup = {});

/// Sends SIGTERM, or SIGKILL when `hard`, to every process of the process group `group` (each
/// child startChild starts leads a group of its own, its id the child's). Returns false, errno
/// set, when no process of the group is left or the system refuses. Never fails otherwise.
bool endProcessGroup(int group, bool hard) noexcept;

/// A child that has ended, collected without waiting; nothing when none has, or when the
/// system refused (then `error`, when given, holds its errno: ECHILD when there is no child
/// at all). Never fails otherwise.
std::optional<ChildEnd> collectEndedChild(int* error = nullptr) noexcept;

/// A file in memory, closed to child processes, for what a child writes for its starter: its
/// console output (see ChildSetup), a report; -1, with errno set, when the system refuses one.
int openCapture() noexcept;

/// What was written to the capture `descriptor`, at most its first `most` bytes; closes it. Never
/// fails: what cannot be read is left out.
std::string takeCapture(int descriptor, std::size_t most);

/// The path of the program `name` in the directory this process's program was started from;
/// nothing when this process's program cannot be found or holds no such file.
std::optional<std::string> programBesideThisOne(const std::string& name);

}  // namespace morvidan
