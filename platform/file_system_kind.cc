/*
 * Tells file systems apart by the type number fstatfs reports for an open descriptor.
 */
#include "platform/file_system_kind.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/mount_info.h"
#include "platform/system_call.h"

namespace morvidan {

namespace {

bool servedOverNetwork(std::uint64_t type) {
  for (std::uint64_t network : {kNfsMagic, kSmbMagic, kCifsMagic, kSmb2Magic, kCephMagic}) {
    if (type == network) return true;
  }
  return false;
}

}  // namespace

bool onFuseFileSystem(int descriptor) noexcept {
  struct statfs info;
  return sys::fstatfs(descriptor, &info) == 0 && info.f_type == FUSE_SUPER_MAGIC;
}

// O_DIRECTORY makes the open fail for anything but a directory, which then counts as announcing
// its changes. FUSE is tested first, and the network types only when that test says no. Once
// opened, the descriptor is closed whatever the answer.
bool changesMayGoUnannounced(const std::string& hostPath) noexcept {
  int descriptor = sys::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (descriptor < 0) return false;
  struct statfs info;
  bool unannounced =
      onFuseFileSystem(descriptor) || (sys::fstatfs(descriptor, &info) == 0 &&
                                       servedOverNetwork(static_cast<std::uint64_t>(info.f_type)));
  sys::close(descriptor);
  return unannounced;
}

}  // namespace morvidan
