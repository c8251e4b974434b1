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
  std::optional<CompletedName> name;  ///< nothing when the name is refused, empty or a device
  FileAccess access;
  bool device = false;  ///< the name is a device's (CONS:, KYBD:), which a run reads or writes
};

/// What every step of the check works with, and the problems found so far.
struct CheckContext {
  Host& host;
  const CheckPlatform& platform;
  std::string configurationShown;    ///< the configuration file's name as given
  std::string currentHostDirectory;  ///< the current directory as a host path
  std::vector<Problem> problems;

  /// Adds a problem unless the same one is there already. A fix that names a host path
  /// outside the board directory (the current directory) gets that said.
  void add(std::string file, std::string sentence);
  /// Whether the host path lies in the board directory (the current directory) or below it.
  bool inBoardDirectory(const std::string& hostPath) const;
  /// The name to give in a command: relative to the current directory where it can be,
  /// quoted for the shell where it must be.
  std::string commandName(const NodeFile& file) const;
  /// The same for a host path.
  std::string commandName(const std::string& hostPath) const;
};

/// Finds the file `path` plays `role` in, as a run completes names; a refused name becomes a
/// problem of the configuration file. Returns the file, its name empty when refused.
NodeFile findNodeFile(CheckContext& context, std::string role, std::string shown,
                      std::string_view path, Use use);

/// What keeps a run from using the file as it must: a drive other than C:, a missing file or
/// directory, or rights this user lacks, with a fix that follows the file's owner. Nothing when
/// the file can be used. `shared` is true when the file is also another of the node's files,
/// so that no fix may write to it.
std::optional<std::string> accessAdvice(const CheckContext& context, const NodeFile& file,
                                        bool shared);

/// The file's bytes up to the end of data (the first byte 0x1A), as the host shows them;
/// nothing when it cannot be read.
std::optional<std::string> dataOf(Host& host, const NodeFile& file);

/// The sentence for data whose lines end in LF alone, with the fix (none when `shared`);
/// nothing when every line ends in CR LF.
std::optional<std::string> lineEndAdvice(const CheckContext& context, const NodeFile& file,
                                         std::string_view data, bool shared);

/// The text quoted for a sentence: control and non-ASCII bytes shown as "?", long text cut.
std::string quoted(std::string_view text);

/// The text as one word for the shell, quoted only when it needs to be.
std::string shellWord(std::string_view text);

}  // namespace morvidan::check
