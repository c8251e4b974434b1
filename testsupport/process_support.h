#pragma once

// Running the real program, build/morvidan, on boards in scratch directories: the board's files,
// the command lines that start one or several nodes under a time bound, and the checks that a
// file the program wrote is whole (with what the files should hold, from board_files.h).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/board_files.h"

namespace morvidan::process {

namespace fs = std::filesystem;

/// The user id and group id that runs the program when a test needs permission bits to count.
inline constexpr int kUnprivilegedId = 65534;

/// Shell functions for a script that signals a background child by its number. The shell reaps
/// such a child as soon as it ends, and on a busy machine its number soon belongs to another
/// process, which a bare `kill -0` check then lets the signal reach. `startOf PID` prints the
/// process's start time; `still PID START` is true while PID is that same process: check it
/// right before each kill.
inline const std::string kSameProcessFunctions =
    "startOf() { local f; read -r -a f 2>/dev/null < \"/proc/$1/stat\" && echo \"${f[21]}\"; }\n"
    "still() { local f; read -r -a f 2>/dev/null < \"/proc/$1/stat\" && [ \"${f[21]}\" = \"$2\" ]; "
    "}\n";

/// Shell function for a script that has kSameProcessFunctions: `shortenPauses PID START` sends
/// Ctrl+C to the program every 50 ms until it ends, so that each of its pauses ends at once. A
/// break before the program's own handler is in place would end it, so none goes before that:
/// natively /proc shows the handler (SigCgt); under the emulator /proc shows only the
/// emulator's handlers, caught from its start, so a break goes only while the program waits in
/// ppoll, the wait of its pauses, which comes after its handler is in place.
std::string shortenPausesFunction();

/// The program under test.
std::string binaryPath();
/// The test tool that runs a program where no file system offers unnamed files.
std::string withoutUnnamedFilesPath();
/// The example board of the source tree.
fs::path exampleBoard();

/// Nine stored callers of node "S", newest first.
std::vector<Caller> nineStoredCallers();

/// The text as one word for bash, in single quotes.
std::string shellQuote(std::string_view text);

/// The content of a regular file; nullopt when there is none.
std::optional<std::string> readFile(const fs::path& path);
/// Makes the file hold exactly `text` (a test failure when it cannot).
void writeFile(const fs::path& path, std::string_view text);

/// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDir {
 public:
  /// A new directory named after `tag`; a test failure when none can be made.
  explicit ScratchDir(std::string_view tag);
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  /// Gives back the permissions a test took away, then removes everything.
  ~ScratchDir();

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

/// The end of one command run through bash.
struct ProcessResult {
  int exitCode = -1;  // 137 when the time bound killed it
  std::string out;
  std::string err;
  double seconds = 0;
};

/// Runs `script` with bash under a time bound (SIGKILL to the whole process group), standard
/// input from /dev/null, standard output and error into files under `ioDir`.
ProcessResult runBash(const fs::path& ioDir, const std::string& script, double timeoutSeconds);

/// Whether the program under test carries a sanitizer's runtime, which needs file handles of its
/// own.
bool binaryHasSanitizers();

/// Whether the tests run under an emulator (the arm64 cross build's qemu-user): what /proc
/// shows of a process, its signal handlers, file handles and memory, is then the emulator's.
bool underEmulator();

/// Whether the test runs as root, so that permission bits do not bind it.
bool runningAsRoot();

/// The command prefix that runs a program without root's powers: empty when the test is not
/// root, setpriv to the unprivileged user when it is; nullopt when that is impossible.
std::optional<std::string> unprivilegedPrefix();

/// How the program is started.
struct RunOptions {
  std::string args = "node1.cfg";
  /// Shell commands run before it, in the subshell that starts it (ulimit, trap).
  std::string setUp;
  /// Without root's powers, so that permission bits count.
  bool unprivileged = false;
  /// Sends Ctrl+C to it every 50 ms, which ends each retry pause at once.
  bool shortPauses = false;
  double timeoutSeconds = 30;

  RunOptions& withArgs(std::string text) {
    args = std::move(text);
    return *this;
  }
  RunOptions& withSetUp(std::string commands) {
    setUp = std::move(commands);
    return *this;
  }
  RunOptions& asUnprivileged(bool on = true) {
    unprivileged = on;
    return *this;
  }
  RunOptions& withShortPauses(bool on = true) {
    shortPauses = on;
    return *this;
  }
  RunOptions& withTimeout(double seconds) {
    timeoutSeconds = seconds;
    return *this;
  }
};

/// A board directory: the board's files in `dir()`, the program's console output beside it.
class Board {
 public:
  explicit Board(std::string_view tag);

  const fs::path& dir() const { return dir_; }
  fs::path path(const std::string& name) const { return dir_ / name; }
  std::optional<std::string> read(const std::string& name) const { return readFile(path(name)); }
  void write(const std::string& name, std::string_view text) const { writeFile(path(name), text); }

  /// A copy of the example board.
  void copyExample() const;

  /// Node n with NODEn.CFG, a caller log of one old line NODEn.LOG, its position NODEn.POS
  /// behind that line, the shared BULLETIN.BBS and its own HISTORYn.TXT.
  void addNode(int node) const;

  /// Appends a call to node n's caller log: a separator, the entry and the log-off line.
  void logCall(int node, const Caller& caller) const;

  /// The length of a file, for the position the program saves.
  std::uintmax_t sizeOf(const std::string& name) const { return fs::file_size(path(name)); }

  /// Every regular file of the board directory by name, with its content.
  std::map<std::string, std::string> snapshot() const;

  /// Names in the board directory that are neither listed nor the store's lock file.
  std::vector<std::string> strayNames(const std::vector<std::string>& known) const;

  /// Hands the board directory and everything in it to the unprivileged user.
  void handToUnprivilegedUser() const;

  /// The program started in the board directory.
  ProcessResult run(const RunOptions& options = {}) const;

  /// A bash script run in the board directory, with the program's path in $B.
  ProcessResult runScript(const std::string& script, double timeoutSeconds = 30) const;

  /// Nodes started at the same moment: each waits at a gate that opens once all are started.
  /// Each node's console output goes to its own file; the exit codes are returned in order.
  std::vector<ProcessResult> runTogether(const std::vector<int>& nodes,
                                         double timeoutSeconds = 30) const;

 private:
  ScratchDir scratch_;
  fs::path dir_;
};

/// The date and time of day the error log would show now in a zone `offsetSeconds` east of UTC.
struct LogClock {
  std::string date;  // mm-dd-yyyy
  int secondOfDay = 0;
};
LogClock clockEastOfUtc(int offsetSeconds);

}  // namespace morvidan::process
