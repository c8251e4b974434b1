#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check/dry_run_host.h"
#include "platform/access_check.h"
#include "platform/file_access.h"
#include "platform/host.h"

namespace morvidan::check {

/// One problem of a node: the file it is about, as the sysop wrote its name, and one sentence
/// that says what is wrong and what to do.
struct Problem {
  std::string file;
  std::string sentence;

  bool operator==(const Problem&) const = default;
};

/// How the checker learns what the user running it may do with a file (completed DOS-form name),
/// without opening it.
using AccessProbe = std::function<FileAccess(const std::string& dosName)>;
/// Who owns the file at a host path.
using OwnerProbe = std::function<FileOwner(const std::string& hostPath)>;

/// Whether this user may put a new file in the place of the one at a host path (mayReplace).
using ReplaceProbe = std::function<bool(const std::string& hostPath)>;
/// The names beside a host path's that differ from it in case only (caseTwinsOf).
using TwinProbe = std::function<std::vector<std::string>(const std::string& hostPath)>;

/// What the checker asks of the machine besides the host's files: the rights of its user.
struct CheckPlatform {
  AccessProbe access;
  WriteCheck writeOpen;
  OwnerProbe owner;
  std::string userName;           ///< the user running the check, who should be the node's user
  ReplaceProbe replaceable = {};  ///< none: every file may be replaced
  TwinProbe caseTwins = {};       ///< none: no file has a case twin
};

/// The real machine's answers, for the program.
CheckPlatform realPlatform();

/// Checks the node whose configuration file `argument` names, taken as the program takes its
/// command line: runs the program's own run twice without writing (the next run on the files as
/// they stand, then a run after one more call), and checks what a run cannot show (the caller
/// log's line ends, its length, the store's lines). Changes no file. Returns the problems found,
/// each with its fix; none for a sound node.
std::vector<Problem> checkNode(Host& host, const CheckPlatform& platform,
                               std::string_view argument);

}  // namespace morvidan::check
