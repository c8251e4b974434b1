#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_errors.h"
#include "platform/host_file.h"
#include "platform/host_path.h"
#include "platform/host_temporary.h"
#include "platform/system_call.h"

namespace morvidan {
namespace {

// O_NONBLOCK: opening a pipe or a serial line must never wait; O_NOCTTY: a terminal named by
// mistake must not become ours.
constexpr int kCommonFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr int kMaxCreateAttempts = 100;

// Refuses anything but a regular file before opening it, so no device is ever opened.
void refuseUnlessRegular(const std::string& path, std::string_view operation) {
  struct stat info;
  if (sys::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    throwResult(SystemResult::accessDenied, operation);
  }
}

// Checks the opened file again: it may have been swapped since the name was looked at.
int keepIfRegular(int descriptor, std::string_view operation) {
  struct stat info;
  if (sys::fstat(descriptor, &info) != 0) {
    int error = errno;
    sys::close(descriptor);
    throwSystemError(error, HostCall::lookupLast, operation);
  }
  if (!S_ISREG(info.st_mode)) {
    sys::close(descriptor);
    throwResult(SystemResult::accessDenied, operation);
  }
  return descriptor;
}

int openPath(const std::string& path, int flags, mode_t mode = 0) {
  return sys::open(path.c_str(), flags | kCommonFlags, mode);
}

std::uint64_t sizeOfDescriptor(int descriptor, std::string_view operation) {
  struct stat info;
  if (sys::fstat(descriptor, &info) != 0) throwErrno(HostCall::other, operation);
  return static_cast<std::uint64_t>(info.st_size);
}

// Creates a new named temporary file beside `target`, under a name nothing else uses: one that
// says which machine and process made it, so that a later run can remove it if it is left.
int createNamedTemporary(const std::string& target, std::string& temporary) {
  for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt) {
    temporary = newTemporaryNameFor(target);
    int descriptor = openPath(temporary, O_CREAT | O_EXCL | O_WRONLY, 0666);
    if (descriptor >= 0) return descriptor;
    if (errno != EEXIST) throwErrno(HostCall::create, "open");
  }
  throwResult(SystemResult::other, "open");
}

// Creates an unnamed file in the directory of `target`, which a killed run cannot leave behind;
// -1 where the file system offers none (a network file system, an old kernel) or where it
// could never be given a name (no /proc).
int createUnnamedTemporary(const std::string& target) {
  int descriptor = sys::open(directoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return -1;
    throwErrno(HostCall::create, "open");
  }
  if (sys::access(descriptorLink(descriptor).c_str(), F_OK) != 0) {
    sys::close(descriptor);
    return -1;
  }
  return descriptor;
}

// A replacement must not go where the file it replaces could not be written.
void checkReplaceable(const std::string& target) {
  struct stat info;
  if (sys::stat(target.c_str(), &info) != 0) {
    if (errno == ENOENT) return;
    throwErrno(HostCall::lookupLast, "open");
  }
  if (!S_ISREG(info.st_mode)) throwResult(SystemResult::accessDenied, "open");
  if (sys::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    throwErrno(HostCall::lookupLast, "open");
  }
}

}  // namespace

std::string descriptorLink(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

HostFile openInputFile(std::string_view dosName) {
  HostName name = findHostName(dosName, "open");
  if (!name.exists) throwResult(SystemResult::fileNotFound, "open");
  refuseUnlessRegular(name.path, "open");
  int descriptor = openPath(name.path, O_RDONLY);
  if (descriptor < 0) throwErrno(HostCall::lookupLast, "open");
  HostFile file;
  file.kind = FileKind::input;
  file.path = name.path;
  file.descriptor = keepIfRegular(descriptor, "open");
  return file;
}

HostFile openOutputFile(std::string_view dosName, Temporary temporary) {
  HostFile file;
  file.kind = FileKind::output;
  file.path = followLinks(findHostName(dosName, "open").path, "open");
  checkReplaceable(file.path);
  removeLeftoverTemporariesOnce(directoryOf(file.path));
  file.descriptor =
      temporary == Temporary::unnamedWhereOffered ? createUnnamedTemporary(file.path) : -1;
  if (file.descriptor < 0) file.descriptor = createNamedTemporary(file.path, file.temporary);
  return file;
}

HostFile openAppendFile(std::string_view dosName) {
  HostFile file;
  file.kind = FileKind::append;
  file.path = followLinks(findHostName(dosName, "open").path, "open");
  file.descriptor = openOrCreate(file.path, "open", file.created);
  try {
    file.openedSize = sizeOfDescriptor(file.descriptor, "open");
  } catch (const HostError&) {
    // Without its length the file cannot be cut back: it is only let go, unless new.
    if (file.created) {
      abandonFile(file);
    } else {
      sys::close(file.descriptor);
    }
    throw;
  }
  return file;
}

int openOrCreate(const std::string& path, std::string_view operation, bool& created) {
  refuseUnlessRegular(path, operation);
  for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt) {
    int descriptor = openPath(path, O_RDWR);
    if (descriptor >= 0) {
      created = false;
      return keepIfRegular(descriptor, operation);
    }
    if (errno != ENOENT) throwErrno(HostCall::lookupLast, operation);
    // O_EXCL tells whether this open made the file, so abandon knows to remove it again.
    descriptor = openPath(path, O_RDWR | O_CREAT | O_EXCL, 0666);
    if (descriptor >= 0) {
      created = true;
      return descriptor;
    }
    if (errno != EEXIST) throwErrno(HostCall::create, operation);
  }
  throwResult(SystemResult::other, operation);
}

}  // namespace morvidan
