#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <string_view>
#include <type_traits>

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

/// The table's entries by name, in the table's order ("open", "close", ... "closedir").
inline constexpr std::array<std::string_view, 25> kSystemCallNames{
    "open",     "close",     "pread",    "pwrite",    "fsync",  "ftruncate", "fstat",
    "fstatfs",  "fchmod",    "fchown",   "fcntlLock", "stat",   "lstat",     "fstatat",
    "access",   "faccessat", "readlink", "getcwd",    "rename", "linkat",    "unlink",
    "unlinkat", "opendir",   "readdir",  "closedir"};

/// Calls `visit(index, entry)` for each entry of `calls` in the table's order: `index` is a
/// std::integral_constant<std::size_t, i> (kSystemCallNames[i] names the entry) and `entry` a
/// reference to its pointer, so that a test can put a call of the entry's own type in its place.
template <class Visit>
void forEachSystemCall(SystemCalls& calls, Visit&& visit) {
  auto at = [&]<std::size_t I>(auto& entry) {
    visit(std::integral_constant<std::size_t, I>{}, entry);
  };
  at.template operator()<0>(calls.open);
  at.template operator()<1>(calls.close);
  at.template operator()<2>(calls.pread);
  at.template operator()<3>(calls.pwrite);
  at.template operator()<4>(calls.fsync);
  at.template operator()<5>(calls.ftruncate);
  at.template operator()<6>(calls.fstat);
  at.template operator()<7>(calls.fstatfs);
  at.template operator()<8>(calls.fchmod);
  at.template operator()<9>(calls.fchown);
  at.template operator()<10>(calls.fcntlLock);
  at.template operator()<11>(calls.stat);
  at.template operator()<12>(calls.lstat);
  at.template operator()<13>(calls.fstatat);
  at.template operator()<14>(calls.access);
  at.template operator()<15>(calls.faccessat);
  at.template operator()<16>(calls.readlink);
  at.template operator()<17>(calls.getcwd);
  at.template operator()<18>(calls.rename);
  at.template operator()<19>(calls.linkat);
  at.template operator()<20>(calls.unlink);
  at.template operator()<21>(calls.unlinkat);
  at.template operator()<22>(calls.opendir);
  at.template operator()<23>(calls.readdir);
  at.template operator()<24>(calls.closedir);
}

/// How often a call interrupted by signals is made again before the interruption counts as
/// its failure: a signal storm must not hold the node for ever.
inline constexpr int kMaxInterruptedRetries = 100;

/// Calls `call` again while it fails with EINTR (a signal arrived while the system worked),
/// at most kMaxInterruptedRetries times; returns the first other result, or the last failure
/// with errno EINTR. `call` returns -1 and sets errno on failure.
template <typename Call>
auto retryInterrupted(Call call) {
  auto result = call();
  for (int retry = 0; retry < kMaxInterruptedRetries && result == -1 && errno == EINTR; ++retry) {
    result = call();
  }
  return result;
}

}  // namespace morvidan
