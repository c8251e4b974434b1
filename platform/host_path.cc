#include "platform/host_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/dos_name.h"
#include "platform/host_errors.h"
#include "platform/system_call.h"

namespace morvidan {
namespace {

constexpr int kMaxLinkDepth = 40;

std::string joinPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Splits off the drive and gives the host directory the rest of the name starts from.
std::string_view takeDrive(std::string_view& name, std::string_view operation) {
  if (name.size() >= 2 && name[1] == ':') {
    if (asciiLower(name[0]) != 'c') throwResult(SystemResult::pathNotFound, operation);
    name.remove_prefix(2);
  }
  return !name.empty() && isDosSeparator(name.front()) ? "/" : ".";
}

// The first entry of `directory` equal to `component` apart from case, in byte order.
std::optional<std::string> firstCaseMatch(const std::string& directory, std::string_view component,
                                          std::string_view operation) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(sys::opendir(directory.c_str()), sys::closedir);
  // The directory is one on the way, whichever component is looked for in it. One we may
  // enter but not list may hold the name in another case: that is a failure too, never "no
  // such name", which would make a second file of the name.
  if (!dir) throwErrno(HostCall::lookupMiddle, operation);
  std::optional<std::string> best;
  // readdir ends with null both at the end and on a failure; only a failure sets errno.
  errno = 0;
  while (const dirent* entry = sys::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (equalIgnoringAsciiCase(name, component) && (!best || name < *best)) {
      best = std::string(name);  // std::string compares as unsigned bytes
    }
    errno = 0;
  }
  // A listing that failed part-way must not pass for a missing name, which would be created.
  if (errno != 0) throwErrno(HostCall::other, operation);
  return best;
}

// The name under which `component` exists in `directory`, if it does.
std::optional<std::string> matchComponent(const std::string& directory, std::string_view component,
                                          HostCall call, std::string_view operation) {
  struct stat info;
  if (sys::lstat(joinPath(directory, component).c_str(), &info) == 0) return std::string(component);
  if (errno != ENOENT) throwErrno(call, operation);
  return firstCaseMatch(directory, component, operation);
}

// Steps into the directory `component` names; anything but a directory is no path.
std::string enterDirectory(const std::string& directory, std::string_view component,
                           std::string_view operation) {
  std::optional<std::string> found =
      matchComponent(directory, component, HostCall::lookupMiddle, operation);
  if (!found) throwResult(SystemResult::pathNotFound, operation);
  std::string path = joinPath(directory, *found);
  struct stat info;
  if (sys::stat(path.c_str(), &info) != 0) throwErrno(HostCall::lookupMiddle, operation);
  if (!S_ISDIR(info.st_mode)) throwResult(SystemResult::pathNotFound, operation);
  return path;
}

std::string readLink(const std::string& path, std::string_view operation) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = sys::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) throwErrno(HostCall::lookupLast, operation);
    // A result filling the buffer may have been cut; try again with more room.
    if (static_cast<std::size_t>(length) < buffer.size())
      return {buffer.data(), buffer.data() + length};
    buffer.resize(buffer.size() * 2);
  }
}

std::string joinedPath(const std::string& start, std::span<const std::string_view> components) {
  std::string path = start;
  for (std::string_view component : components) path = joinPath(path, component);
  return path;
}

// The directory the components lead to when each of them is on the disk as written: then the
// walk below, which prefers exact matches, would come to just that, and one look at the whole
// path spares looking at each directory on the way.
std::optional<std::string> exactDirectory(const std::string& start,
                                          std::span<const std::string_view> components) {
  if (components.empty()) return start;
  std::string path = joinedPath(start, components);
  struct stat info;
  if (sys::lstat(path.c_str(), &info) != 0) return std::nullopt;
  if (!S_ISDIR(info.st_mode) && (sys::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) {
    return std::nullopt;
  }
  return path;
}

}  // namespace

HostName findHostName(std::string_view dosName, std::string_view operation) {
  std::string directory(takeDrive(dosName, operation));
  std::vector<std::string_view> components = dosComponents(dosName);
  if (components.empty()) return {directory, true};
  // The common case first: the whole name as written.
  std::string whole = joinedPath(directory, components);
  struct stat info;
  if (sys::lstat(whole.c_str(), &info) == 0) return {whole, true};
  const bool missingAsWritten = errno == ENOENT;
  std::span<const std::string_view> way(components.data(), components.size() - 1);
  std::optional<std::string> exact = exactDirectory(directory, way);
  if (exact) {
    directory = *exact;
  } else {
    for (std::string_view component : way) {
      directory = enterDirectory(directory, component, operation);
    }
  }
  std::string_view last = components.back();
  // In the directory as written, the last component was just looked for as written: only
  // another case is left to find.
  std::optional<std::string> found =
      exact && missingAsWritten ? firstCaseMatch(directory, last, operation)
                                : matchComponent(directory, last, HostCall::lookupLast, operation);
  // A file still to be created gets the case it was written in.
  return {joinPath(directory, found ? *found : last), found.has_value()};
}

std::string hostPathAsWritten(std::string_view dosName, std::string_view operation) {
  std::string directory(takeDrive(dosName, operation));
  return joinedPath(directory, dosComponents(dosName));
}

std::string followLinks(std::string path, std::string_view operation) {
  for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
    struct stat info;
    if (sys::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;
      throwErrno(HostCall::lookupLast, operation);
    }
    if (!S_ISLNK(info.st_mode)) return path;
    std::string target = readLink(path, operation);
    path = !target.empty() && target.front() == '/' ? target : joinPath(directoryOf(path), target);
  }
  throwResult(SystemResult::other, operation);
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dosWorkingDirectory() {
  std::vector<char> buffer(256);
  while (sys::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) throwResult(SystemResult::other, "directory");
    buffer.resize(buffer.size() * 2);
  }
  std::string path = buffer.data();
  // A directory outside this process's root has no name to give.
  if (path.empty() || path.front() != '/') throwResult(SystemResult::other, "directory");
  std::ranges::replace(path, '/', '\\');
  return "C:" + path;
}

}  // namespace morvidan
