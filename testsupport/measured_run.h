#pragma once

// For the tests of companion programs: a program run directly (no shell between), with its
// exit status and its peak memory as the kernel counted them.

#include <string>
#include <vector>

namespace morvidan::process {

/// How a measured run ended.
struct MeasuredRun {
  int exitCode = -1;  ///< 128 + the signal when a signal ended it
  long peakKiB = 0;   ///< the largest resident set it had, in KiB
};

/// Runs `argv` (argv[0] a path) with standard input from /dev/null and standard output and
/// error into the files `outPath` and `errPath` ("/dev/null" serves), and waits for it.
/// Throws std::runtime_error when it cannot be started.
MeasuredRun runMeasured(const std::vector<std::string>& argv, const std::string& outPath,
                        const std::string& errPath);

}  // namespace morvidan::process
