#pragma once

#include <string>

namespace morvidan {

/// True when the open file `descriptor` lies on a FUSE file system; false when it does not or
/// the system cannot tell. Never fails.
bool onFuseFileSystem(int descriptor) noexcept;

/// True when the directory `hostPath` lies on a file system whose changes made from other
/// machines the kernel may never announce: FUSE (by the store lock's test) or a network file
/// system (NFS, SMB/CIFS, Ceph). False for a local file system, or when the directory
/// cannot be looked at. Never fails.
bool changesMayGoUnannounced(const std::string& hostPath) noexcept;

}  // namespace morvidan
