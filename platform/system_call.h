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

/// The system calls the Linux host makes on files and directories, one row each: the entry's
/// name, its result, its parameters and the arguments they pass on, whether a call interrupted
/// by a signal (EINTR) is made again (`retried`) or left to the caller (`once`: a close, which
/// Linux never lets be repeated, a lock request whose wait a timer ends, and the calls that
/// never return EINTR), and the real call. The table, its names, its visitor and the calls the
/// host makes are all made from this one list.
#define MORVIDAN_SYSTEM_CALLS(X)                                                                  \
  X(open, int, (const char* path, int flags, mode_t mode), (path, flags, mode), retried, ::open)  \
  X(close, int, (int descriptor), (descriptor), once, ::close)                                    \
  X(pread, ssize_t, (int descriptor, void* data, std::size_t size, off_t offset),                 \
    (descriptor, data, size, offset), retried, ::pread)                                           \
  X(pwrite, ssize_t, (int descriptor, const void* data, std::size_t size, off_t offset),          \
    (descriptor, data, size, offset), retried, ::pwrite)                                          \
  X(fsync, int, (int descriptor), (descriptor), retried, ::fsync)                                 \
  X(ftruncate, int, (int descriptor, off_t length), (descriptor, length), retried, ::ftruncate)   \
  X(fstat, int, (int descriptor, struct stat* info), (descriptor, info), retried, ::fstat)        \
  X(fstatfs, int, (int descriptor, struct statfs* info), (descriptor, info), retried, ::fstatfs)  \
  X(fchmod, int, (int descriptor, mode_t mode), (descriptor, mode), retried, ::fchmod)            \
  X(fchown, int, (int descriptor, uid_t owner, gid_t group), (descriptor, owner, group), retried, \
    ::fchown)                                                                                     \
  /* fcntl with a record-lock command (F_SETLK, F_OFD_SETLKW and the like). */                    \
  X(fcntlLock, int, (int descriptor, int command, struct flock* lock),                            \
    (descriptor, command, lock), once, ::fcntl)                                                   \
  X(stat, int, (const char* path, struct stat* info), (path, info), retried, ::stat)              \
  X(lstat, int, (const char* path, struct stat* info), (path, info), retried, ::lstat)            \
  X(fstatat, int, (int directory, const char* path, struct stat* info, int flags),                \
    (directory, path, info, flags), retried, ::fstatat)                                           \
  X(access, int, (const char* path, int mode), (path, mode), retried, ::access)                   \
  X(faccessat, int, (int directory, const char* path, int mode, int flags),                       \
    (directory, path, mode, flags), retried, ::faccessat)                                         \
  X(readlink, ssize_t, (const char* path, char* buffer, std::size_t size), (path, buffer, size),  \
    retried, ::readlink)                                                                          \
  X(getcwd, char*, (char* buffer, std::size_t size), (buffer, size), once, ::getcwd)              \
  X(rename, int, (const char* from, const char* to), (from, to), retried, ::rename)               \
  X(linkat, int,                                                                                  \
    (int fromDirectory, const char* from, int toDirectory, const char* to, int flags),            \
    (fromDirectory, from, toDirectory, to, flags), retried, ::linkat)                             \
  X(unlink, int, (const char* path), (path), retried, ::unlink)                                   \
  X(unlinkat, int, (int directory, const char* path, int flags), (directory, path, flags),        \
    retried, ::unlinkat)                                                                          \
  X(opendir, DIR*, (const char* path), (path), retried, ::opendir)                                \
  /* readdir: the caller tells an end from a failure by the errno it cleared before. */           \
  X(readdir, dirent*, (DIR * listing), (listing), once, ::readdir)                                \
  X(closedir, int, (DIR * listing), (listing), once, ::closedir)

/// Whether a call interrupted by a signal is made again.
enum class Interrupted { once, retried };

/// One pointer a system call, of the call's own type. Every such call of the host goes through
/// sys:: below and so through systemCalls(), so that a test can put a call that fails as the
/// system may in place of the real one and drive each failure branch of the host on real files.
struct SystemCalls {
#define MORVIDAN_SYSTEM_CALL_ENTRY(name, Result, parameters, arguments, interrupted, real) \
  Result(*name) parameters;
  MORVIDAN_SYSTEM_CALLS(MORVIDAN_SYSTEM_CALL_ENTRY)
#undef MORVIDAN_SYSTEM_CALL_ENTRY
};

/// The table's entries by their place in it.
enum class SystemCallIndex : std::size_t {
#define MORVIDAN_SYSTEM_CALL_INDEX(name, ...) name,
  MORVIDAN_SYSTEM_CALLS(MORVIDAN_SYSTEM_CALL_INDEX)
#undef MORVIDAN_SYSTEM_CALL_INDEX
      count
};

/// How many entries the table has.
inline constexpr std::size_t kSystemCallCount = static_cast<std::size_t>(SystemCallIndex::count);

/// The table's entries by name, in the table's order ("open", "close", ... "closedir").
inline constexpr std::array<std::string_view, kSystemCallCount> kSystemCallNames{
#define MORVIDAN_SYSTEM_CALL_NAME(name, ...) #name,
    MORVIDAN_SYSTEM_CALLS(MORVIDAN_SYSTEM_CALL_NAME)
#undef MORVIDAN_SYSTEM_CALL_NAME
};

/// Whether each entry, in the table's order, is made again when interrupted.
inline constexpr std::array<Interrupted, kSystemCallCount> kSystemCallInterrupted{
#define MORVIDAN_SYSTEM_CALL_INTERRUPTED(name, Result, parameters, arguments, interrupted, real) \
  Interrupted::interrupted,
    MORVIDAN_SYSTEM_CALLS(MORVIDAN_SYSTEM_CALL_INTERRUPTED)
#undef MORVIDAN_SYSTEM_CALL_INTERRUPTED
};

/// The table the host calls through: the real system calls unless a test has put others in.
SystemCalls& systemCalls() noexcept;

/// The real system calls.
const SystemCalls& realSystemCalls() noexcept;

/// Calls `visit(index, entry)` for each entry of `calls` in the table's order: `index` is a
/// std::integral_constant<std::size_t, i> (kSystemCallNames[i] names the entry) and `entry` a
/// reference to its pointer, so that a test can put a call of the entry's own type in its place.
template <class Visit>
void forEachSystemCall(SystemCalls& calls, Visit&& visit) {
#define MORVIDAN_SYSTEM_CALL_VISIT(name, ...)                                                   \
  visit(std::integral_constant<std::size_t, static_cast<std::size_t>(SystemCallIndex::name)>{}, \
        calls.name);
  MORVIDAN_SYSTEM_CALLS(MORVIDAN_SYSTEM_CALL_VISIT)
#undef MORVIDAN_SYSTEM_CALL_VISIT
}

/// How often a call interrupted by signals is made again before the interruption counts as
/// its failure: a signal storm must not hold the node for ever.
inline constexpr int kMaxInterruptedRetries = 100;

/// Whether a system call's result says it failed: -1, or a null pointer.
template <typename Result>
bool callFailed(Result result) {
  if constexpr (std::is_pointer_v<Result>) {
    return result == nullptr;
  } else {
    return result == -1;
  }
}

/// Calls `call` again while it fails with EINTR (a signal arrived while the system worked),
/// at most kMaxInterruptedRetries times; returns the first other result, or the last failure
/// with errno EINTR. `call` returns -1 (or a null pointer) and sets errno on failure.
template <typename Call>
auto retryInterrupted(Call call) {
  auto result = call();
  for (int retry = 0; retry < kMaxInterruptedRetries && callFailed(result) && errno == EINTR;
       ++retry) {
    result = call();
  }
  return result;
}

/// The calls the host makes, one function each, through systemCalls(): a `retried` entry is made
/// again while interrupted (retryInterrupted), a `once` entry is made once. Each has the system
/// call's arguments, result and errno.
namespace sys {
#define MORVIDAN_SYSTEM_CALL_FUNCTION(name, Result, parameters, arguments, interrupted, real) \
  inline Result name parameters {                                                             \
    if constexpr (Interrupted::interrupted == Interrupted::retried) {                         \
      return retryInterrupted([&] { return systemCalls().name arguments; });                  \
    } else {                                                                                  \
      return systemCalls().name arguments;                                                    \
    }                                                                                         \
  }
MORVIDAN_SYSTEM_CALLS(MORVIDAN_SYSTEM_CALL_FUNCTION)
#undef MORVIDAN_SYSTEM_CALL_FUNCTION
}  // namespace sys

}  // namespace morvidan
