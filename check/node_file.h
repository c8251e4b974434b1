#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/node_check.h"
#include "textfile/file_name.h"

namespace morvidan::check {

/// How a run uses a file, which decides the rights it needs.
enum class Use {
  read,            ///< read only: must exist and be readable
  replace,         ///< written whole through a new file beside it: the directory must be writable
  append,          ///< opened for reading and writing, created when missing
  readAndReplace,  ///< read, then written whole
};

/// One file of the node, found as a run finds it.
struct NodeFile {
  std::string role;   ///< what it is, "the caller log"
  std::string shown;  ///< its name as the sysop wrote it
  Use use = Use::read;
  std::optional<CompletedName> name;  ///< nothing when the name is refused
  FileAccess access;
};

/// What every step of the check works with, and the problems found so far.
struct CheckContext {
  Host& host;
  const AccessProbe& probe;
  std::string configurationShown;    ///< the configuration file's name as given
  std::string currentHostDirectory;  ///< the current directory as a host path
  std::vector<Problem> problems;

  void add(std::string file, std::string sentence) {
    problems.push_back({std::move(file), std::move(sentence)});
  }
  /// The name to give in a command: relative to the current directory where it can be,
  /// quoted for the shell where it must be.
  std::string commandName(const NodeFile& file) const;
};

/// Finds the file `path` plays `role` in, as a run completes and opens names; a refused name
/// becomes a problem of the configuration file. Returns the file, its name empty when refused.
NodeFile findNodeFile(CheckContext& context, std::string role, std::string shown,
                      std::string_view path, Use use);

/// Adds a problem when the file is missing where a run needs it, is no regular file, or lacks
/// the rights its use needs. Returns true when the file can be read (and so checked further).
bool checkAccess(CheckContext& context, const NodeFile& file);

/// The file's bytes up to the end of data (the first byte 0x1A), read through the host without
/// changing it; nothing when it cannot be read.
std::optional<std::string> dataOf(CheckContext& context, const NodeFile& file);

/// Adds a problem when some of the data's lines end in LF alone. Returns true when they do.
bool checkLineEnds(CheckContext& context, const NodeFile& file, std::string_view data);

/// The text quoted for a sentence: control and non-ASCII bytes shown as "?", long text cut.
std::string quoted(std::string_view text);

/// The text as one word for the shell, quoted only when it needs to be.
std::string shellWord(std::string_view text);

}  // namespace morvidan::check
