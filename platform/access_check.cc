/*
 * Answers, without opening anything, whether a write would be allowed and who owns a path.
 * checkWriteOpen resolves the name and follows its links first, so that the tests fall on the file
 * a real open would reach, then throws at the first test that does not pass. ownerOf and
 * thisUserName turn user and group numbers into names, or into digits where no name is known.
 */
#include "platform/access_check.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/host_errors.h"
#include "platform/host_path.h"
#include "platform/system_call.h"

namespace morvidan {
namespace {

bool mayAccess(const std::string& path, int mode) {
  return systemCalls().faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

// A new file in the directory of `path` (a temporary, a created file) needs to write and search
// there; the open would fail with the errno access() gives.
void checkCreatable(const std::string& path, std::string_view operation) {
  if (!mayAccess(directoryOf(path), W_OK | X_OK)) throwErrno(HostCall::create, operation);
}

}  // namespace

void checkWriteOpen(std::string_view dosName, WriteOpen how) {
  const std::string_view operation = how == WriteOpen::lock ? "lock" : "open";
  const std::string path = followLinks(findHostName(dosName, operation).path, operation);
  struct stat info;
  if (systemCalls().stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) throwErrno(HostCall::lookupLast, operation);
    checkCreatable(path, operation);
    return;
  }
  if (!S_ISREG(info.st_mode)) throwResult(SystemResult::accessDenied, operation);
  // A replacement does not read the old file: mode 0222 is enough for its owner here, but not for
  // an append or a lock.
  const int mode = how == WriteOpen::replace ? W_OK : R_OK | W_OK;
  if (!mayAccess(path, mode)) throwErrno(HostCall::lookupLast, operation);
  if (how == WriteOpen::replace) checkCreatable(path, operation);
}

FileOwner ownerOf(const std::string& path) {
  FileOwner owner;
  struct stat info;
  if (systemCalls().stat(path.c_str(), &info) != 0) return owner;
  const passwd* user = getpwuid(info.st_uid);
  owner.user = user != nullptr ? user->pw_name : std::to_string(info.st_uid);
  const group* fileGroup = getgrgid(info.st_gid);
  owner.group = fileGroup != nullptr ? fileGroup->gr_name : std::to_string(info.st_gid);
  owner.isThisUser = info.st_uid == geteuid();
  owner.inThisGroup = info.st_gid == getegid();
  // The first call only counts the supplementary groups, the second fills the list. The effective
  // group was compared apart because the list need not hold it.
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

}  // namespace morvidan
