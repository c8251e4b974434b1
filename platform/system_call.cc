/*
 * Forwards the host's file and directory calls to the C library through a table of function
 * pointers. There are two tables: a constant one built from forwarding lambdas, and a writable
 * copy of it that callers reach through systemCalls(). Overwriting an entry of the copy changes
 * what later calls through it do in the whole process, while the constant table still holds the
 * pointers to go back to. The lambdas capture nothing, which lets them convert to plain function
 * pointers. They add no retry or error handling, so a caller that wants EINTR retried wraps its
 * call in retryInterrupted.
 */
#include "platform/system_call.h"

#include <unistd.h>

#include <cstdio>

namespace morvidan {
namespace {

// Each entry is the system call itself; lambdas take the address of calls that the C library
// declares variadic or overloaded.
constexpr SystemCalls kRealCalls{
    .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    .close = [](int descriptor) { return ::close(descriptor); },
    .pread = [](int descriptor, void* data, std::size_t size,
                off_t offset) { return ::pread(descriptor, data, size, offset); },
    .pwrite = [](int descriptor, const void* data, std::size_t size,
                 off_t offset) { return ::pwrite(descriptor, data, size, offset); },
    .fsync = [](int descriptor) { return ::fsync(descriptor); },
    .ftruncate = [](int descriptor, off_t length) { return ::ftruncate(descriptor, length); },
    .fstat = [](int descriptor, struct stat* info) { return ::fstat(descriptor, info); },
    .fstatfs = [](int descriptor, struct statfs* info) { return ::fstatfs(descriptor, info); },
    .fchmod = [](int descriptor, mode_t mode) { return ::fchmod(descriptor, mode); },
    .fchown = [](int descriptor, uid_t owner,
                 gid_t group) { return ::fchown(descriptor, owner, group); },
    .fcntlLock = [](int descriptor, int command,
                    struct flock* lock) { return ::fcntl(descriptor, command, lock); },
    .stat = [](const char* path, struct stat* info) { return ::stat(path, info); },
    .lstat = [](const char* path, struct stat* info) { return ::lstat(path, info); },
    .fstatat = [](int directory, const char* path, struct stat* info,
                  int flags) { return ::fstatat(directory, path, info, flags); },
    .access = [](const char* path, int mode) { return ::access(path, mode); },
    .faccessat = [](int directory, const char* path, int mode,
                    int flags) { return ::faccessat(directory, path, mode, flags); },
    .readlink = [](const char* path, char* buffer,
                   std::size_t size) { return ::readlink(path, buffer, size); },
    .getcwd = [](char* buffer, std::size_t size) { return ::getcwd(buffer, size); },
    .rename = [](const char* from, const char* to) { return ::rename(from, to); },
    .linkat = [](int fromDirectory, const char* from, int toDirectory, const char* to,
                 int flags) { return ::linkat(fromDirectory, from, toDirectory, to, flags); },
    .unlink = [](const char* path) { return ::unlink(path); },
    .unlinkat = [](int directory, const char* path,
                   int flags) { return ::unlinkat(directory, path, flags); },
    .opendir = [](const char* path) { return ::opendir(path); },
    .readdir = [](DIR* listing) { return ::readdir(listing); },
    .closedir = [](DIR* listing) { return ::closedir(listing); },
};

// Every entry is named and visited: a new entry goes into kSystemCallNames and
// forEachSystemCall too.
static_assert(sizeof(SystemCalls) == kSystemCallNames.size() * sizeof(void (*)()));

// A copy, so that writing an entry here leaves kRealCalls as it was. Its initializer is a
// constant, so the table is already filled when static initializers of other files run.
SystemCalls calls = kRealCalls;

}  // namespace

// Hands out the one shared table, not a copy: a replaced entry stays in force until the old
// pointer is written back, for example with `systemCalls() = realSystemCalls()`. Nothing here
// locks, so entries must not be replaced while another thread calls through them.
SystemCalls& systemCalls() noexcept { return calls; }

// A replacement entry can pass a call on through this table; going through systemCalls() it would
// reach itself again.
const SystemCalls& realSystemCalls() noexcept { return kRealCalls; }

}  // namespace morvidan
