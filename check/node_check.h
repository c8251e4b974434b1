#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

/// Checks the node whose configuration file `argument` names, taken as the program takes its
/// command line, and every file of that node, reading them through the program's own text-file
/// layer on `host` and opening nothing but for input. Changes no file. Returns the problems
/// found, in the order of the files; none for a sound node.
std::vector<Problem> checkNode(Host& host, const AccessProbe& probe, std::string_view argument);

}  // namespace morvidan::check
