#pragma once

// Starting programs for the benchmark and measuring them from outside: wall time from the start
// to reaping, peak resident memory and processor time from wait4.

#include <sys/types.h>

#include <string>
#include <vector>

namespace morvidan::bench {

/// A program to start: its arguments (the first is the program's path), the directory it runs
/// in and the file its standard output goes to. Standard input is /dev/null, standard error is
/// the benchmark's own, and it runs in a session of its own, with no controlling terminal.
struct Launch {
  std::vector<std::string> arguments;
  std::string directory;
  std::string output = "/dev/null";
};

/// What one finished process cost.
struct Cost {
  double seconds = 0;     ///< wall time from just before the start to the reaping
  double cpuSeconds = 0;  ///< user and system time of the process
  long peakKiB = 0;       ///< its peak resident memory
  int exitStatus = -1;    ///< exit code, or 128 + the signal that ended it
};

/// A process started by start(), not yet reaped.
struct Started {
  pid_t pid = -1;
  double startedAt = 0;
};

/// Seconds on the monotonic clock.
double monotonicSeconds();

/// How a program is started.
enum class StartBy {
  /// posix_spawn, which does not copy the parent's memory: a start costs the same whatever the
  /// benchmark holds (a fork costs more for every megabyte its parent has, tens of microseconds
  /// each on a virtual machine), as it does for a board's batch file.
  spawn,
  /// A plain fork, so that the child's peak memory counts no pages of its parent's peak (with
  /// spawn the child runs in the parent's memory until exec, and the kernel folds that peak in).
  fork,
};

/// Starts the program. Throws std::runtime_error when it cannot fork or spawn it; a program
/// that a fork cannot start ends with status 127.
Started start(const Launch& launch, StartBy by = StartBy::spawn);

/// Waits for the process to end and gives its cost. Throws std::runtime_error when wait4 fails.
Cost finish(const Started& started);

/// Starts the program and waits for it.
Cost runOnce(const Launch& launch, StartBy by = StartBy::spawn);

/// runOnce, for a program that must end with status 0. Throws std::runtime_error when it does
/// not, or as runOnce.
Cost expectDone(const Launch& launch);

/// The peak resident memory in KiB of `launch`, started by the small static peak_memory program
/// at `peakMemory`, which writes it to peak.txt in the launch's directory. Throws
/// std::runtime_error when the program does not end with status 0 there.
long peakOf(const std::string& peakMemory, const Launch& launch);

/// The median of `values` (the mean of the two middle ones for an even count; 0 for none).
double median(std::vector<double> values);

}  // namespace morvidan::bench
