#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "check/file_system_check.h"
#include "check/node_check.h"

namespace morvidan::check {

/// Exit statuses of morvidan-check.
inline constexpr int kSound = 0;
inline constexpr int kProblemFound = 1;
inline constexpr int kBadUsage = 2;

/// The version morvidan-check reports: the program's own.
std::string checkVersion();

/// Runs morvidan-check with `arguments` (the program's name left out): checks the node of a
/// configuration file and the file system of its store (found by `fileSystem`), or explains an
/// error log (--explain), or prints --help or --version. The report and the explanations go to
/// `out`, the problems found and usage errors to `err`.
/// Returns kSound, kProblemFound or kBadUsage.
int runCheck(const std::vector<std::string>& arguments, Host& host, const CheckPlatform& platform,
             std::ostream& out, std::ostream& err,
             const FileSystemProbe& fileSystem = fileSystemOf);

}  // namespace morvidan::check
