#pragma once

// Running the real program while Ctrl+C after Ctrl+C reaches it, up to its very end.

#include <chrono>
#include <filesystem>
#include <string>

namespace morvidan::process {

/// How a run under a storm of breaks ended.
struct BreakStormOutcome {
  bool exitedNormally = false;  ///< false: ended by a signal, or killed at the time bound
  int exitCode = -1;            ///< the exit status, or 128 + the signal that ended it
  int breaksSent = 0;           ///< Ctrl+C sent once the handler was in place
  bool handlerSeen = false;     ///< /proc showed SIGINT caught before the run ended
};

/// Starts `program` with `argument` in `directory` (standard input from /dev/null, output and
/// error to `consoleFile`), waits until /proc/PID/status shows SIGINT caught, then sends SIGINT
/// every `interval` until the process has ended, the last moments before its exit included. It
/// is killed after `timeoutSeconds`.
BreakStormOutcome runUnderBreaks(const std::string& program, const std::string& argument,
                                 const std::filesystem::path& directory,
                                 const std::filesystem::path& consoleFile,
                                 std::chrono::microseconds interval, double timeoutSeconds);

}  // namespace morvidan::process
