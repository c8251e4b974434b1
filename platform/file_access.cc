/*
 * Turns a DOS-form name into a host path, then asks the system about rights and file type without
 * opening anything. The steps build on each other: the resolved path gives the directory to test,
 * then stat decides whether the file's own rights are asked at all. An early return leaves the
 * later fields at their defaults.
 */
#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host.h"
#include "platform/host_path.h"
#include "platform/system_call.h"

namespace morvidan {
namespace {

// AT_EACCESS tests the effective user, where plain access() would test the real one.
bool mayAccess(const std::string& path, int mode) {
  return sys::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

FileAccess accessOf(std::string_view dosName) {
  FileAccess access;
  try {
    access.hostPath = followLinks(findHostName(dosName, "check").path, "check");
  } catch (const HostError& error) {
    // The failed lookup assigned nothing, so hostPath stays empty here.
    access.presence =
        error.result == SystemResult::pathNotFound ? Presence::noDirectory : Presence::unreachable;
    return access;
  }
  // Creating a file, the replacement's temporary included, needs to write and search there.
  access.directoryWritable = mayAccess(directoryOf(access.hostPath), W_OK | X_OK);
  struct stat info;
  if (sys::stat(access.hostPath.c_str(), &info) != 0) {
    access.presence = errno == ENOENT ? Presence::missing : Presence::unreachable;
    return access;
  }
  // Filled before the type test, so a directory or device has its identity too.
  access.device = static_cast<std::uint64_t>(info.st_dev);
  access.inode = static_cast<std::uint64_t>(info.st_ino);
  if (!S_ISREG(info.st_mode)) {
    access.presence = Presence::notAFile;
    return access;
  }
  access.presence = Presence::file;
  access.readable = mayAccess(access.hostPath, R_OK);
  access.writable = mayAccess(access.hostPath, W_OK);
  return access;
}

}  // namespace morvidan
