/*
 * Turns what a probe found out about a path's file system into a sentence for the sysop and a flag
 * that says whether it is unsafe for nodes on several machines. judgeFileSystem() picks a judge by
 * the type in the mount record, or by the magic number when there is no record, and the judges for
 * network file systems look at the mount options or the client's command line. The sentences start
 * with "is on" because reportFileSystem() puts the path in front of them. The flag then chooses
 * the output stream and the result.
 */
#include "check/file_system_check.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace morvidan::check {

namespace {

// Names must match the mount's type exactly. The list affects only the wording: a type missing
// here gets the last sentence of judgeFileSystem(), which is not marked unsafe either.
constexpr auto kLocalTypes = std::to_array<std::string_view>(
    {"ext2", "ext3", "ext4", "xfs", "btrfs", "tmpfs", "f2fs", "zfs", "jfs", "ramfs", "overlay",
     "reiserfs", "bcachefs", "nilfs2", "hfsplus"});

// FUSE file systems whose record locks never leave the machine that takes them.
constexpr auto kLocalLockFuse = std::to_array<std::string_view>(
    {"sshfs", "rclone", "s3fs", "gcsfuse", "goofys", "davfs", "curlftpfs"});

// Begins with a blank and has no full stop, so it can follow a sentence directly and the caller
// adds the stop.
constexpr std::string_view kSeeManual = " (see morvidan-check(1))";

template <std::size_t size>
bool among(const std::array<std::string_view, size>& list, std::string_view name) {
  for (std::string_view item : list) {
    if (item == name) return true;
  }
  return false;
}

// The value of `name` in a comma-separated option list: "" for a bare option, none if absent.
std::optional<std::string> optionOf(std::string_view options, std::string_view name) {
  while (!options.empty()) {
    std::size_t comma = options.find(',');
    std::string_view option = options.substr(0, comma);
    std::size_t equals = option.find('=');
    // The whole name is compared, so "lock" does not match "nolock". In "rw,local_lock=posix" the
    // name "local_lock" gives "posix". Without an equals sign, substr() takes the entire option.
    if (option.substr(0, equals) == name) {
      return equals == std::string_view::npos ? std::string()
                                              : std::string(option.substr(equals + 1));
    }
    // Needed to end the loop: npos + 1 wraps to 0, so remove_prefix() would take nothing away and
    // the last option would be read forever.
    if (comma == std::string_view::npos) break;
    options.remove_prefix(comma + 1);
  }
  return std::nullopt;
}

std::optional<std::string> mountOption(const MountRecord& mount, std::string_view name) {
  // The test is whether a value was found, not whether it has text, so a bare option counts
  // although its value is "". The mount's own options win over those of the superblock.
  if (auto value = optionOf(mount.mountOptions, name)) return value;
  return optionOf(mount.superOptions, name);
}

// The value of a long option ("--entry-timeout=0" or "--entry-timeout 0") on a command line.
std::optional<std::string> argumentOf(const std::vector<std::string>& arguments,
                                      const std::string& option) {
  std::optional<std::string> value;
  // The loop does not stop at a match, so the last setting wins: "--entry-timeout=1
  // --entry-timeout 0" gives "0". An option at the very end with no value after it is ignored.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i].starts_with(option + "=")) value = arguments[i].substr(option.size() + 1);
    if (arguments[i] == option && i + 1 < arguments.size()) value = arguments[i + 1];
  }
  return value;
}

bool isZero(const std::string& number) {
  char* end = nullptr;
  double value = std::strtod(number.c_str(), &end);
  // The whole text must be a number: "0" and "0.0" pass, while "0s" and a text without digits do
  // not.
  return end != number.c_str() && *end == '\0' && value == 0;
}

std::string where(const MountRecord& mount) {
  return " (" + mount.source + ", mounted at " + mount.mountPoint + ")";
}

// Means only that nothing was found to mark as unsafe; several of these sentences still name a
// condition the sysop has to meet.
FileSystemVerdict fine(std::string sentence) { return {std::move(sentence), false}; }
FileSystemVerdict unsafe(std::string sentence) { return {std::move(sentence), true}; }

// `why` must be a clause that can be followed by ", so nodes on two machines", and `fix` an
// instruction without a full stop.
FileSystemVerdict locksStayHere(const std::string& named, const std::string& why,
                                const std::string& fix) {
  return unsafe("is on " + named + ": unsafe if nodes run on other machines: " + why +
                ", so nodes on two machines can replace the store at once and lose callers. Fix: " +
                fix + std::string(kSeeManual) + ".");
}

FileSystemVerdict judgeGluster(const FileSystemOf& fileSystem) {
  // The mount is used without a test, so callers must have made sure there is one, as
  // judgeFileSystem() does.
  const MountRecord& mount = *fileSystem.mount;
  std::string named = "GlusterFS" + where(mount);
  const std::string settings =
      "mounted with entry-timeout=0, attribute-timeout=0 and negative-timeout=0, and the "
      "volume's performance translators off";
  // No arguments means the client's settings are unknown, not that they are at their defaults, so
  // the verdict states the condition and does not warn.
  if (fileSystem.serverArguments.empty()) {
    return fine("is on " + named + ": fine for nodes on other machines only with its caches off (" +
                settings + "); the checker cannot see this client's settings" +
                std::string(kSeeManual) + ".");
  }
  // The client's own defaults when its command line does not set them.
  std::string entry = argumentOf(fileSystem.serverArguments, "--entry-timeout").value_or("1");
  std::string attribute =
      argumentOf(fileSystem.serverArguments, "--attribute-timeout").value_or("1");
  // One timeout other than zero is enough: "--entry-timeout=0" alone leaves the attribute timeout
  // at "1" and gives the unsafe verdict. A value that is no number counts as not zero.
  if (!isZero(entry) || !isZero(attribute)) {
    return unsafe("is on " + named + ", its client's entry timeout " + entry +
                  " s and attribute timeout " + attribute +
                  " s: unsafe if nodes run on other machines: a node can be handed the store "
                  "another machine has already replaced, and callers are lost. Fix: mount with "
                  "entry-timeout=0,attribute-timeout=0,negative-timeout=0 and turn the volume's "
                  "performance translators off" +
                  std::string(kSeeManual) + ".");
  }
  return fine("is on " + named +
              ", its client's entry and attribute timeouts 0: fine for nodes on other machines "
              "only if the volume's performance translators are off too, which the checker "
              "cannot see" +
              std::string(kSeeManual) + ".");
}

// The options are tried in turn and the first bad one decides the sentence, so a mount with both
// nolock and nocto is told about nolock only.
FileSystemVerdict judgeNfs(const MountRecord& mount) {
  std::string named = "NFS" + where(mount);
  if (mountOption(mount, "nolock")) {
    return locksStayHere(named + " with nolock", "its record locks stay on this client",
                         "mount without nolock");
  }
  std::string localLock = mountOption(mount, "local_lock").value_or("none");
  // "flock" is let through, as it keeps only flock locks on the client and leaves record locks to
  // the server.
  if (localLock == "posix" || localLock == "all") {
    return locksStayHere(named + " with local_lock=" + localLock,
                         "its record locks stay on this client", "mount with local_lock=none");
  }
  if (mountOption(mount, "nocto")) {
    return unsafe("is on " + named +
                  " with nocto: unsafe if nodes run on other machines: a node can read the store "
                  "from its cache after another machine replaced it, and callers are lost. Fix: "
                  "mount without nocto" +
                  std::string(kSeeManual) + ".");
  }
  return fine("is on " + named +
              " with record locks and close-to-open: expected to be fine for nodes on other "
              "machines, though the cluster test does not try it" +
              std::string(kSeeManual) + ".");
}

FileSystemVerdict judgeSmb(const MountRecord& mount) {
  std::string named = "SMB" + where(mount);
  if (mountOption(mount, "nobrl")) {
    return locksStayHere(named + " with nobrl", "its byte-range locks stay on this client",
                         "mount without nobrl");
  }
  return fine("is on " + named +
              " with byte-range locks: expected to be fine for nodes on other machines, though "
              "the cluster test does not try it" +
              std::string(kSeeManual) + ".");
}

// Without a mount record there is no source or mount point to show, so these sentences leave out
// where(). None of them is marked unsafe.
FileSystemVerdict judgeByMagic(const FileSystemOf& fileSystem) {
  switch (fileSystem.magic) {
    case kCephMagic:
      return fine(
          "is on CephFS: fine for nodes on this machine and on other machines, with "
          "Ceph's default settings.");
    case kFuseMagic:
      return fine(
          "is on a FUSE file system the checker could not name: nodes on other machines "
          "are safe only if its record locks reach every client" +
          std::string(kSeeManual) + ".");
    default:
      return fine(
          "is on a file system the checker could not find in the mount table: nodes on "
          "other machines are safe only if its record locks reach every client" +
          std::string(kSeeManual) + ".");
  }
}

}  // namespace

// The order of the tests matters: the FUSE types known by name come before the general "fuse."
// test, which would otherwise take "fuse.glusterfs" and "fuse.sshfs" too and give them a sentence
// without a warning.
FileSystemVerdict judgeFileSystem(const FileSystemOf& fileSystem) {
  if (!fileSystem.mount) return judgeByMagic(fileSystem);
  const MountRecord& mount = *fileSystem.mount;
  const std::string& type = mount.type;
  if (type == "ceph" || type == "fuse.ceph-fuse" || type == "fuse.ceph") {
    std::string client = type == "ceph" ? "the kernel's client" : "ceph-fuse";
    return fine("is on CephFS through " + client + where(mount) +
                ": fine for nodes on this machine and on other machines, with Ceph's default "
                "settings.");
  }
  if (type == "fuse.glusterfs") return judgeGluster(fileSystem);
  if (type == "nfs" || type == "nfs4") return judgeNfs(mount);
  if (type == "cifs" || type == "smb3") return judgeSmb(mount);
  // The five characters of "fuse." are cut off, so "fuse.sshfs" is looked up as "sshfs", the form
  // the list holds.
  if (type.starts_with("fuse.") && among(kLocalLockFuse, type.substr(5))) {
    return locksStayHere(type.substr(5) + where(mount), "its record locks stay on this client",
                         "share the board over CephFS, or NFS or SMB with locks");
  }
  // Covers FUSE mounts with no subtype as well as those whose subtype is not known here.
  if (type == "fuse" || type == "fuseblk" || type.starts_with("fuse.")) {
    return fine("is on the FUSE file system " + type + where(mount) +
                ": fine for nodes on this machine; the checker does not know whether its record "
                "locks reach other machines, and nodes there are safe only if they do" +
                std::string(kSeeManual) + ".");
  }
  if (among(kLocalTypes, type)) {
    return fine("is on " + type + where(mount) +
                ", a file system of this machine: fine for nodes on this machine.");
  }
  return fine("is on " + type + where(mount) +
              ": fine for nodes on this machine; the checker does not know whether nodes on "
              "other machines are safe there" +
              std::string(kSeeManual) + ".");
}

bool reportFileSystem(const FileSystemProbe& probe, const std::string& path, std::ostream& out,
                      std::ostream& err) {
  FileSystemOf fileSystem = probe(path);
  FileSystemVerdict verdict = judgeFileSystem(fileSystem);
  // The path the probe gives back is preferred; the one asked for is shown when that is empty. On
  // ext4 the line reads like "/board: is on ext4 (/dev/sda1, mounted at /), a file system of this
  // machine", followed by the verdict.
  std::string shown = fileSystem.path.empty() ? path : fileSystem.path;
  (verdict.unsafe ? err : out) << shown << ": " << verdict.sentence << "\n";
  // False only for an unsafe verdict; a file system the checker does not know still gives true.
  return !verdict.unsafe;
}

}  // namespace morvidan::check
