#pragma once

#include <string>
#include <string_view>

namespace morvidan {

/// A completed DOS-form name found on the host's file system.
struct HostName {
  std::string path;     ///< the host path: of the file found, or as written when it is missing
  bool exists = false;  ///< whether the last component was found
};

/// Finds the host file that the completed DOS-form name `dosName` ("C:\BBS\node1.cfg", "\" or
/// "/" separating) means. Drive C: is the host's root; each component is matched
/// case-insensitively (ASCII letters), an exact-case match first, else the first match in byte
/// order. A missing last component is no failure: the result keeps it as written. Throws
/// HostError{pathNotFound, operation} for another drive or a missing or non-directory directory
/// on the way, and HostError by the errno table when a directory cannot be searched.
HostName findHostName(std::string_view dosName, std::string_view operation);

/// The host path `dosName` has when each of its components is on the disk as written, the path
/// findHostName() gives when that is so. Throws HostError{pathNotFound, operation} for a drive
/// other than C:.
std::string hostPathAsWritten(std::string_view dosName, std::string_view operation);

/// Follows symbolic links from `path` (at most 40) to the file they finally name, which need
/// not exist. Throws HostError{other, operation} for a longer chain, HostError by the errno
/// table when a link cannot be read.
std::string followLinks(std::string path, std::string_view operation);

/// The directory part of a host path: "/a/b" gives "/a", "/a" gives "/", "a" gives ".".
std::string directoryOf(const std::string& path);

/// The last component of a host path: "/a/b" gives "b".
std::string lastComponentOf(const std::string& path);

/// The process's working directory in DOS form, "C:\home\sysop\bbs" ("C:\" for the root).
/// Throws HostError{other, "directory"} when it cannot be read.
std::string dosWorkingDirectory();

}  // namespace morvidan
