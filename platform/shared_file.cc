/*
 * Reads, appends to and replaces files that several processes use at once, turning failed system
 * calls into std::system_error. There are two ways to change a file: append or cut it in place
 * through a SharedFile opened with openLocked, or write a temporary beside the name and rename it
 * over. The lock belongs to the opened file, not to its name, so a replacement leaves open
 * descriptors on the old file. Comparing state() with fileStateOf() of the path shows this, as
 * device and inode then differ.
 */
#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/host_temporary.h"

namespace morvidan {

namespace {

// Takes its error from errno, so call it before anything else can change errno.
[[noreturn]] void fail(std::string_view what, const std::string& path) {
  throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path);
}

// The mode 0644, less the umask, counts only when `flags` has O_CREAT and the file is new.
int openOrFail(const std::string& path, int flags) {
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) fail("cannot open", path);
  return descriptor;
}

void writeAll(int descriptor, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fail("cannot write", path);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Writes `content` to the new file `temporary` and renames it over `path`.
void replaceThrough(const std::string& path, const std::string& temporary, std::string_view content,
                    bool lasting) {
  // O_EXCL refuses a name already there. This throws before the try block, so a file someone else
  // made is not unlinked.
  int descriptor = openOrFail(temporary, O_WRONLY | O_CREAT | O_EXCL);
  try {
    writeAll(descriptor, content, temporary);
    // The replacement keeps the rights of the file it replaces (a web server's to read).
    struct stat old {};
    // With no old file to copy from, the rights the open gave stay.
    if (::stat(path.c_str(), &old) == 0 && ::fchmod(descriptor, old.st_mode & 07777) != 0)
      fail("cannot set the rights of", temporary);
    // Flushed before the rename, so that the name doesn't come to stand for content not yet on
    // disk.
    if (lasting && ::fsync(descriptor) != 0) fail("cannot flush", temporary);
  } catch (...) {
    ::close(descriptor);
    ::unlink(temporary.c_str());
    throw;
  }
  ::close(descriptor);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    // unlink may overwrite errno, and the rename's error is the one to report.
    int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    fail("cannot replace", path);
  }
}

}  // namespace

std::optional<FileState> fileStateOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return std::nullopt;
    fail("cannot look at", path);
  }
  if (!S_ISREG(status.st_mode)) {
    // stat succeeded, so errno has to be set for fail() to report.
    errno = EINVAL;
    fail("not a regular file:", path);
  }
  return FileState{static_cast<std::uint64_t>(status.st_dev),
                   static_cast<std::uint64_t>(status.st_ino),
                   static_cast<std::uint64_t>(status.st_size)};
}

SharedFile SharedFile::openForReading(const std::string& path) {
  return SharedFile(openOrFail(path, O_RDONLY), path);
}

SharedFile SharedFile::openLocked(const std::string& path) {
  SharedFile file(openOrFail(path, O_RDWR | O_APPEND | O_CREAT), path);
  // Zeroed start and length mean from the first byte to the end, however far the file grows;
  // open-file locks also require l_pid to be 0.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  // A record lock rather than flock(), as network file systems pass it to their server; one of
  // the open file (OFD), since closing any other descriptor of the file, a reader's, would let
  // go of a process's ordinary record lock.
  while (::fcntl(file.descriptor_, F_OFD_SETLKW, &whole) != 0) {
    if (errno != EINTR) fail("cannot lock", path);
  }
  return file;
}

SharedFile::SharedFile(SharedFile&& other) noexcept
    : descriptor_(other.descriptor_), path_(std::move(other.path_)) {
  // Leaves the source without a descriptor, so that its destructor doesn't close the file and drop
  // the lock.
  other.descriptor_ = -1;
}

SharedFile::~SharedFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::uint64_t SharedFile::size() const { return state().size; }

FileState SharedFile::state() const {
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) fail("cannot look at", path_);
  return FileState{static_cast<std::uint64_t>(status.st_dev),
                   static_cast<std::uint64_t>(status.st_ino),
                   static_cast<std::uint64_t>(status.st_size)};
}

// Returns fewer bytes when the file ends first: 8 asked at offset 6 of a 10-byte file gives 4,
// then pread returns 0 and the result is cut to 4.
std::string SharedFile::readAt(std::uint64_t offset, std::size_t count) const {
  std::string bytes(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    ssize_t got =
        ::pread(descriptor_, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("cannot read", path_);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// O_APPEND from openLocked puts each write at the current end, also after truncate(). On a throw,
// part of `bytes` may already be in the file.
void SharedFile::append(std::string_view bytes) {
  writeAll(descriptor_, bytes, path_);
  if (::fdatasync(descriptor_) != 0) fail("cannot flush", path_);
}

void SharedFile::truncate(std::uint64_t length) {
  if (::ftruncate(descriptor_, static_cast<off_t>(length)) != 0) fail("cannot cut", path_);
}

void replaceFile(const std::string& path, std::string_view content, bool lasting) {
  replaceThrough(path, newTemporaryNameFor(path), content, lasting);
}

// `temporary` must be on the same file system as `path`, since rename can't cross between two.
void replaceFileThrough(const std::string& path, const std::string& temporary,
                        std::string_view content, bool lasting) {
  // Made anew rather than written into, so that a link put under its name leads nowhere.
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) fail("cannot remove", temporary);
  replaceThrough(path, temporary, content, lasting);
}

}  // namespace morvidan
