#pragma once

// Running the real program on a pseudo-terminal that is its controlling terminal, with keys
// typed on it as a caller would.

#include <filesystem>
#include <string>
#include <vector>

namespace morvidan::process {

/// Keys typed `seconds` after the program starts; a negative time types them before it starts.
struct KeysAt {
  double seconds = 0;
  std::string keys;
};

/// How a run on the terminal ended.
struct TerminalRunOutcome {
  bool exitedNormally = false;
  int exitCode = -1;
  double seconds = 0;  ///< from the program's start to its end
};

/// Starts `program` with `argument` in `directory`, standard input, output and error on a new
/// pseudo-terminal that is its controlling terminal, and types `typing` on it in order. The
/// program is killed after `timeoutSeconds`.
TerminalRunOutcome runOnTerminal(const std::string& program, const std::string& argument,
                                 const std::filesystem::path& directory,
                                 const std::vector<KeysAt>& typing, double timeoutSeconds);

}  // namespace morvidan::process
