#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "platform/mount_info.h"

namespace morvidan::check {

/// What the checker says of the file system the board's store is on.
struct FileSystemVerdict {
  std::string sentence;  ///< one sentence: what the file system is and whether nodes are safe
  /// The board can lose or double callers there (if nodes run on other machines, which the
  /// checker cannot tell).
  bool unsafe = false;

  bool operator==(const FileSystemVerdict&) const = default;
};

/// Names the file system of `fileSystem` from its mount record (type, source, options), its
/// statfs type number and, for GlusterFS, its client's command line; says whether nodes on this
/// machine and on other machines are safe there. Never throws but for running out of memory.
FileSystemVerdict judgeFileSystem(const FileSystemOf& fileSystem);

/// How the checker finds the file system of a path ("." for the current directory).
using FileSystemProbe = std::function<FileSystemOf(const std::string& path)>;

/// Writes the verdict on the file system of `path` as one line "PATH: sentence", to `out` when
/// the file system is fit for the board and to `err` when it is not. Returns whether it is fit.
bool reportFileSystem(const FileSystemProbe& probe, const std::string& path, std::ostream& out,
                      std::ostream& err);

}  // namespace morvidan::check
