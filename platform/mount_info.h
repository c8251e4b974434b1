#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvidan {

/// One line of a mount table in the form of /proc/self/mountinfo: where a file system is
/// mounted, what it is and the options it was mounted with.
struct MountRecord {
  std::string mountPoint;    ///< absolute path, its escapes (\040 for a space...) undone
  std::string type;          ///< "ext4", "nfs4", "ceph", "fuse.glusterfs", ...
  std::string source;        ///< "/dev/sda1", "server:/export", ...
  std::string mountOptions;  ///< the mount's own options, comma-separated ("rw,relatime")
  std::string superOptions;  ///< the file system's options, comma-separated
  std::string device;        ///< the device number of its files, "major:minor"

  bool operator==(const MountRecord&) const = default;
};

/// The records of a mount table's text, in its order (later mounts last). A line that does not
/// have the table's fields is left out. Never throws but for running out of memory.
std::vector<MountRecord> parseMountInfo(std::string_view text);

/// The record whose file system holds the absolute, link-free path `path`: of those whose mount
/// point is `path` or a directory above it, the one with the longest mount point (the last of
/// them if several are mounted there). When `device` ("major:minor" of the path's own device)
/// is given and some of them have it, only those count, which passes over a mount that a later
/// one hides. Null when none is (a table without "/").
const MountRecord* mountOfPath(const std::vector<MountRecord>& records, std::string_view path,
                               std::string_view device = {});

/// The file system a path is on, as this machine sees it.
struct FileSystemOf {
  std::string path;                  ///< the path, through symbolic links
  std::optional<MountRecord> mount;  ///< its line of this process's mount table, if found
  std::uint64_t magic = 0;           ///< the type number statfs gives (0 if it failed)
  /// For a FUSE file system, the command line of the process that serves it (the process of
  /// the type's name, "glusterfs" for "fuse.glusterfs", whose last argument is the mount point),
  /// if this process can see one.
  std::vector<std::string> serverArguments;
};

/// Looks up the file system of `path` (a file or directory; "." is the current directory) from
/// /proc/self/mountinfo, statfs and the command lines in /proc. Changes nothing; never throws
/// but for running out of memory. A path that cannot be resolved gives an empty `path`.
FileSystemOf fileSystemOf(const std::string& path);

/// statfs's type numbers of the file systems the checker names by number.
inline constexpr std::uint64_t kFuseMagic = 0x65735546;
inline constexpr std::uint64_t kCephMagic = 0x00c36400;
inline constexpr std::uint64_t kNfsMagic = 0x6969;
inline constexpr std::uint64_t kSmbMagic = 0x517b;
inline constexpr std::uint64_t kCifsMagic = 0xff534d42;
inline constexpr std::uint64_t kSmb2Magic = 0xfe534d42;

}  // namespace morvidan
