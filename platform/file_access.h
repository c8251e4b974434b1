#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvidan {

/// Where a name leads on the host, as the Linux host finds it.
enum class Presence {
  file,         ///< a regular file (through symbolic links)
  missing,      ///< its directory exists, the file does not
  notAFile,     ///< a directory, device, pipe or socket
  noDirectory,  ///< a directory on the way does not exist or is no directory
  unreachable,  ///< a directory on the way may not be searched, or the system failed
};

/// What the user running this process may do with one file, found without opening it.
struct FileAccess {
  Presence presence = Presence::unreachable;
  bool readable = false;  ///< the file may be read
  bool writable = false;  ///< the file may be written
  /// A file may be created in the file's directory (and so a replacement put in its place).
  bool directoryWritable = false;
  /// The host path of the file (through symbolic links) or of where it would be created.
  std::string hostPath;
  /// The file's device and inode number, which tell two names of one file apart from two files.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

/// Looks at the completed DOS-form name `dosName` ("C:\BBS\NODE1.LOG") as the host's opens do:
/// each component found case-insensitively, symbolic links followed. Opens and changes
/// nothing; the rights are those of this process's effective user. Never throws.
FileAccess accessOf(std::string_view dosName);

}  // namespace morvidan
