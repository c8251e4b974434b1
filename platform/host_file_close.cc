#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/host_errors.h"
#include "platform/host_file.h"
#include "platform/host_path.h"
#include "platform/host_temporary.h"
#include "platform/system_call.h"

namespace morvidan {
namespace {

constexpr int kMaxLinkAttempts = 100;

// Flushes the file's bytes to the disk. A failed flush may have dropped pages that a later
// flush would not report again, so the file can never be committed after it.
void flushOrPoison(HostFile& file) {
  if (sys::fsync(file.descriptor) != 0) {
    file.poisoned = true;
    throwErrno(HostCall::flush, "commit");
  }
}

// The replacement keeps the permission bits of the file it replaces.
void takeTargetMode(const HostFile& file) {
  struct stat target;
  if (sys::stat(file.path.c_str(), &target) != 0) return;  // a new file keeps the creation mode
  // The owner and group go first, as changing them may clear set-id bits; where the system does
  // not allow it, the replacement belongs to this run's user as any new file would.
  if (sys::fchown(file.descriptor, target.st_uid, target.st_gid) != 0) {
    (void)sys::fchown(file.descriptor, static_cast<uid_t>(-1), target.st_gid);
  }
  if (sys::fchmod(file.descriptor, target.st_mode & 07777) != 0)
    throwErrno(HostCall::other, "commit");
}

// Makes the renames in `path` lasting. A file system that cannot flush directories leaves them
// as lasting as it makes them; a directory that cannot be opened for it, even one we may not
// read, is a failure like any other, as what the run writes later counts on the renames.
void flushDirectory(const std::string& path) {
  int directory = sys::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (directory < 0) throwErrno(HostCall::flush, "commit");
  int result = sys::fsync(directory);
  int error = errno;
  sys::close(directory);
  if (result != 0 && error != EINVAL && error != EROFS && error != ENOTSUP) {
    throwSystemError(error, HostCall::flush, "commit");
  }
}

// Makes the renames made under the lock lasting before another replacement takes its place,
// so that a power cut never keeps a position that counts a caller without the store that
// holds it. Once such a flush has failed, a rename of the run is not known to be on the disk
// and a fresh flush could not tell: every later replacement fails too.
void flushEarlierRenames(UnflushedDirectories& unflushed) {
  if (unflushed.failure) throwResult(*unflushed.failure, "commit");
  try {
    for (const std::string& path : unflushed.paths) flushDirectory(path);
  } catch (const HostError& error) {
    unflushed.failure = error.result;
    throw;
  }
  unflushed.paths.clear();
}

void closeDescriptor(HostFile& file) noexcept {
  // After a successful flush a failing close loses nothing; it is never retried on Linux.
  if (file.descriptor >= 0) sys::close(file.descriptor);
  file.descriptor = -1;
}

bool linkUnnamed(const HostFile& file, const std::string& name) {
  return sys::linkat(AT_FDCWD, descriptorLink(file.descriptor).c_str(), AT_FDCWD, name.c_str(),
                     AT_SYMLINK_FOLLOW) == 0;
}

// Gives an unnamed replacement its name at the last moment: the target's own when there is no
// target yet, else a temporary's name (machine and process in it), to be renamed over it.
void nameUnnamed(HostFile& file) {
  if (linkUnnamed(file, file.path)) {
    file.placed = true;
    return;
  }
  for (int attempt = 0; errno == EEXIST && attempt < kMaxLinkAttempts; ++attempt) {
    std::string name = newTemporaryNameFor(file.path);
    if (linkUnnamed(file, name)) {
      file.temporary = name;
      return;
    }
  }
  throwErrno(HostCall::create, "commit");
}

// A rename under the lock has its directory flushed later, before the next replacement, so
// that the lock is not held for it.
void commitOutput(HostFile& file, UnflushedDirectories& unflushed, bool underLock) {
  if (file.placed) return;
  takeTargetMode(file);
  flushOrPoison(file);
  flushEarlierRenames(unflushed);
  if (file.temporary.empty()) nameUnnamed(file);
  if (!file.placed && sys::rename(file.temporary.c_str(), file.path.c_str()) != 0) {
    throwErrno(HostCall::create, "commit");
  }
  file.placed = true;
  if (!underLock) return;
  std::string directory = directoryOf(file.path);
  if (std::find(unflushed.paths.begin(), unflushed.paths.end(), directory) ==
      unflushed.paths.end()) {
    unflushed.paths.push_back(directory);
  }
}

// An append opened on a file that this open created goes again; otherwise it is cut back.
void cutBack(const HostFile& file) noexcept {
  if (file.created) {
    sys::unlink(file.path.c_str());
  } else {
    sys::ftruncate(file.descriptor, static_cast<off_t>(file.openedSize));
  }
}

}  // namespace

void commitFile(HostFile& file, UnflushedDirectories& unflushed, bool underLock) {
  if (file.poisoned) throwResult(SystemResult::other, "commit");
  if (file.kind == FileKind::output) commitOutput(file, unflushed, underLock);
  if (file.kind == FileKind::append) flushOrPoison(file);
  closeDescriptor(file);
  // A file this open created has a name that only its directory's flush makes lasting; the
  // file is closed first, so that the flush needs no second handle.
  if (file.kind == FileKind::append && file.created) {
    try {
      flushDirectory(directoryOf(file.path));
    } catch (const HostError&) {
      // The name may be lost as a failed flush's bytes may: the file stays open for abandon,
      // which removes it, and no later commit can count on it.
      file.poisoned = true;
      throw;
    }
  }
}

void abandonFile(HostFile& file) noexcept {
  // An unnamed replacement goes with its descriptor.
  if (file.kind == FileKind::output && !file.placed && !file.temporary.empty()) {
    sys::unlink(file.temporary.c_str());
  }
  // An append whose commit failed at its directory's flush has no descriptor left, but the
  // file it created is still there.
  if (file.kind == FileKind::append && (file.descriptor >= 0 || file.created)) cutBack(file);
  closeDescriptor(file);
}

}  // namespace morvidan
