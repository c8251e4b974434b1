#pragma once

// The fuzz checks of two whole runs in a row over a board on the fake host.
//
// Input: up to six parts separated by "~~~~~": the configuration file NODE1.CFG, the position
// file NODE1.POS, the caller log CALLERS.LOG, the store MORVIDAN.DAT, the command tail
// (node1.cfg when there is no fifth part), and a fault plan for the host's file services (four
// bytes a rule: the service, the first failing call, how many fail, and how). A part that is
// missing leaves its file missing; an empty part is an empty file.
//
// After each run: no host handle is open and the lock is free; the store is unchanged or holds
// nine records of five CR LF lines that read back as 45 fields; a position file the run wrote
// holds one number item, the caller log's length or 0; a bulletin the run wrote is whole.

#include <string>
#include <string_view>
#include <vector>

namespace morvidan::run_checks {

/// Separates the parts of the fuzzer's input.
inline constexpr std::string_view kSeparator = "~~~~~";

/// The parts of the fuzzer's input, split at each separator.
std::vector<std::string> splitParts(std::string_view input);

/// Sets up the board from the fuzzer's input and runs the program twice; returns the first
/// broken rule, or an empty text when all of them held.
std::string findings(std::string_view input);

}  // namespace morvidan::run_checks
