#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "platform/host_errors.h"
#include "platform/host_file.h"
#include "platform/system_call.h"

namespace morvidan {
namespace {

constexpr std::uint64_t kMaxOffset = std::numeric_limits<off_t>::max();

// The largest piece that keeps offset + piece within what the system can address.
std::size_t addressableSize(std::uint64_t offset, std::size_t size) {
  if (offset >= kMaxOffset) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxOffset - offset));
}

}  // namespace

std::size_t readFile(const HostFile& file, std::uint64_t offset, char* data, std::size_t size) {
  // An output is written to a temporary opened for writing only.
  if (file.kind == FileKind::output) throwResult(SystemResult::accessDenied, "read");
  size = addressableSize(offset, size);
  std::size_t done = 0;
  while (done < size) {
    ssize_t got =
        sys::pread(file.descriptor, data + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) throwErrno(HostCall::other, "read");
    if (got == 0) break;  // the end of the file
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t writeFile(const HostFile& file, std::uint64_t offset, const char* data,
                      std::size_t size) {
  if (file.kind == FileKind::input) throwResult(SystemResult::accessDenied, "write");
  // Bytes beyond the largest offset are ones the file cannot take, as at a size limit.
  const std::size_t wanted = addressableSize(offset, size);
  std::size_t done = 0;
  while (done < wanted) {
    ssize_t put =
        sys::pwrite(file.descriptor, data + done, wanted - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (writeTookPart(errno)) break;
      throwErrno(HostCall::write, "write");
    }
    done += static_cast<std::size_t>(put);
  }
  return done;
}

std::uint64_t sizeOfFile(const HostFile& file) {
  struct stat info;
  if (sys::fstat(file.descriptor, &info) != 0) throwErrno(HostCall::other, "size");
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace morvidan
