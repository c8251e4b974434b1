#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstddef>

namespace morvidan {

/// The system calls the Linux host makes on files and directories, one pointer each. Every
/// such call of the host goes through systemCalls(), so that a test can put a call that fails
/// as the system may in place of the real one and drive each failure branch of the host on
/// real files. Each entry has the system call's arguments, result and errno.
struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int descriptor);
  ssize_t (*pread)(int descriptor, void* data, std::size_t size, off_t offset);
  ssize_t (*pwrite)(int descriptor, const void* data, std::size_t size, off_t offset);
  int (*fsync)(int descriptor);
  int (*ftruncate)(int descriptor, off_t length);
  int (*fstat)(int descriptor, struct stat* info);
  int (*fstatfs)(int descriptor, struct statfs* info);
  int (*fchmod)(int descriptor, mode_t mode);
  int (*fchown)(int descriptor, uid_t owner, gid_t group);
  /// fcntl with a record-lock command (F_SETLK, F_OFD_SETLKW and the like).
  int (*fcntlLock)(int descriptor, int command, struct flock* lock);
  int (*stat)(const char* path, struct stat* info);
  int (*lstat)(const char* path, struct stat* info);
  int (*fstatat)(int directory, const char* path, struct stat* info, int flags);
  int (*access)(const char* path, int mode);
  int (*faccessat)(int directory, const char* path, int mode, int flags);
  ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
  char* (*getcwd)(char* buffer, std::size_t size);
  int (*rename)(const char* from, const char* to);
  int (*linkat)(int fromDirectory, const char* from, int toDirectory, const char* to, int flags);
  int (*unlink)(const char* path);
  int (*unlinkat)(int directory, const char* path, int flags);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* listing);
  int (*closedir)(DIR* listing);
};

/// The table the host calls through: the real system calls unless a test has put others in.
SystemCalls& systemCalls() noexcept;

/// The real system calls.
const SystemCalls& realSystemCalls() noexcept;

/// Calls `call` again for as long as it fails with EINTR (a signal arrived while the system
/// worked); returns the first other result. `call` returns -1 and sets errno on failure.
template <typename Call>
auto retryInterrupted(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace morvidan
