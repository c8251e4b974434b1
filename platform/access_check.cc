/*
 * Foretells from owners, permission bits and the sticky bit whether a write would be refused,
 * without opening anything. checkWriteOpen turns the DOS name into a host path, follows its links
 * and then judges the file, its directory or both, depending on the kind of open; for a rename it
 * relies on mayReplace. Refusals are thrown under the operation name that the real step would
 * give. The other functions describe a file's owner and find names that differ only in case.
 */
#include "platform/access_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/host_errors.h"
#include "platform/host_path.h"
#include "platform/system_call.h"

namespace morvidan {
namespace {

// AT_EACCESS asks with the effective user and group, as an open does; plain access() would use the
// real ones. A false result leaves the reason in errno, which callers report at once, so no other
// call may come between.
bool mayAccess(const std::string& path, int mode) {
  return sys::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

// A new file in the directory of `path` (a temporary, a created file) needs to write and search
// there; the open would fail with the errno access() gives.
void checkCreatable(const std::string& path, std::string_view operation) {
  if (!mayAccess(directoryOf(path), W_OK | X_OK)) throwErrno(HostCall::create, operation);
}

// The replacement a run made belongs to this user unless it could keep the old owner.
bool replacementIsThisUsers(const struct stat& old) {
  // Root can keep any owner, and a file already this user's does not change hands; in both cases
  // the file on the disk can be judged as it is.
  return geteuid() != 0 && old.st_uid != geteuid();
}

// Whether the owner bits the replacement keeps let its owner use it as `mode` asks.
bool ownerBitsAllow(const struct stat& info, int mode) {
  // Only the owner bits count, because the kernel does not fall back on the group or other bits
  // for an owner. With mode 0464 and W_OK the answer is false, although the group may write.
  const mode_t wanted = ((mode & R_OK) != 0 ? S_IRUSR : 0) | ((mode & W_OK) != 0 ? S_IWUSR : 0);
  return (info.st_mode & wanted) == wanted;
}

}  // namespace

void checkWriteOpen(std::string_view dosName, WriteOpen how, WriteTarget target) {
  // The rename happens at the host's commit, so its refusal carries that name; a replacement and
  // an append both report "open".
  const std::string_view operation = how == WriteOpen::lock     ? "lock"
                                     : how == WriteOpen::rename ? "commit"
                                                                : "open";
  // Links are followed first so that directoryOf below gives the directory of the file itself, not
  // that of a link to it.
  const std::string path = followLinks(findHostName(dosName, operation).path, operation);
  struct stat info;
  if (sys::stat(path.c_str(), &info) != 0) {
    // Only ENOENT means a missing file; any other failure, such as a directory that may not be
    // searched, is the refusal itself.
    if (errno != ENOENT) throwErrno(HostCall::lookupLast, operation);
    // A rename onto a free name has no file to replace, while each other open would have to create
    // one.
    if (how != WriteOpen::rename) checkCreatable(path, operation);
    return;
  }
  if (how == WriteOpen::rename) {
    // The replacement that a run made is its user's own; the sticky bit binds only others.
    const bool ours = target == WriteTarget::replaced && replacementIsThisUsers(info);
    // mayReplace leaves no meaningful errno, so the one that a rename in a sticky directory gives
    // is named here.
    if (!ours && !mayReplace(path)) throwSystemError(EPERM, HostCall::create, operation);
    return;
  }
  // Directories, devices and the like are refused before any permission is looked at.
  if (!S_ISREG(info.st_mode)) throwResult(SystemResult::accessDenied, operation);
  // A replacement does not need to read the old file, so a file of mode 0222 passes here for its
  // owner, but fails for an append or a lock.
  const int mode = how == WriteOpen::replace ? W_OK : R_OK | W_OK;
  // The file on the disk still has its old owner, so the kernel would answer for the wrong one;
  // the bits that the replacement will keep decide instead.
  if (target == WriteTarget::replaced && replacementIsThisUsers(info)) {
    if (!ownerBitsAllow(info, mode)) throwSystemError(EACCES, HostCall::lookupLast, operation);
  } else if (!mayAccess(path, mode)) {
    throwErrno(HostCall::lookupLast, operation);
  }
  // Even over an existing file a replacement starts as a new file in the directory; an append or a
  // lock opens the file in place and needs no such right.
  if (how == WriteOpen::replace) checkCreatable(path, operation);
}

bool mayReplace(const std::string& path) {
  struct stat file;
  struct stat directory;
  // A failed look, at the file or at its directory, counts as no objection. Only a sticky
  // directory can lead to false: in one of root's with mode 01777, user 1000 may replace a file of
  // their own but not one of root's.
  if (systemCalls().stat(path.c_str(), &file) != 0) return true;
  if (systemCalls().stat(directoryOf(path).c_str(), &directory) != 0) return true;
  if ((directory.st_mode & S_ISVTX) == 0 || geteuid() == 0) return true;
  return file.st_uid == geteuid() || directory.st_uid == geteuid();
}
FileOwner ownerOf(const std::string& path) {
  FileOwner owner;
  struct stat info;
  if (sys::stat(path.c_str(), &info) != 0) return owner;
  // getpwuid and getgrgid return storage that a later call may overwrite, so each name is copied
  // straight away. Null means that the id has no name, and the number stands in.
  const passwd* user = getpwuid(info.st_uid);
  owner.user = user != nullptr ? user->pw_name : std::to_string(info.st_uid);
  const group* fileGroup = getgrgid(info.st_gid);
  owner.group = fileGroup != nullptr ? fileGroup->gr_name : std::to_string(info.st_gid);
  owner.isThisUser = info.st_uid == geteuid();
  // The mask drops the file type and keeps the set-id and sticky bits along with the nine rwx
  // bits.
  owner.permissions = info.st_mode & 07777;
  owner.inThisGroup = info.st_gid == getegid();
  // With size 0 getgroups only returns the number of groups. The effective group is compared
  // separately above because the list need not contain it. Should the second call fail, its -1
  // keeps the loop from running.
  int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    count = getgroups(count, groups.data());
    for (int i = 0; i < count; ++i)
      owner.inThisGroup = owner.inThisGroup || groups[i] == info.st_gid;
  }
  return owner;
}

std::string thisUserName() {
  const passwd* user = getpwuid(geteuid());
  return user != nullptr ? user->pw_name : std::to_string(geteuid());
}

std::vector<std::string> caseTwinsOf(const std::string& path) {
  std::vector<std::string> twins;
  const std::string name = lastComponentOf(path);
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  auto sameButCase = [&](std::string_view other) {
    // With both ends given, std::equal also compares the lengths, so node1.logx is no twin of
    // node1.log; the name itself is ruled out first.
    return other != name && std::equal(other.begin(), other.end(), name.begin(), name.end(),
                                       [&](char a, char b) { return upper(a) == upper(b); });
  };
  DIR* listing = systemCalls().opendir(directoryOf(path).c_str());
  if (listing == nullptr) return twins;
  while (const dirent* entry = systemCalls().readdir(listing)) {
    // The name is copied because the next readdir may overwrite the entry.
    if (sameButCase(entry->d_name)) twins.emplace_back(entry->d_name);
  }
  systemCalls().closedir(listing);
  // readdir gives names in no set order; sorting makes the result repeatable.
  std::sort(twins.begin(), twins.end());
  return twins;
}

}  // namespace morvidan
