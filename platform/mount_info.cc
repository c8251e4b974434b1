/*
 * Finds the mount a path lies on, and for a FUSE mount the command line of the process that serves
 * it. fileSystemOf resolves the path, asks the system for its magic and device number, and passes
 * the kernel's mount table through parseMountInfo to mountOfPath, which picks the record. A step
 * that fails leaves its part of the result as it was initialized, so callers have to check what
 * they got.
 */
#include "platform/mount_info.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace morvidan {

namespace {

// Undoes the octal escapes the kernel writes for a space, tab, newline and backslash.
std::string unescaped(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The first digit stops at 3 so that the value fits a byte: \377 is 255, while \040 gives 4 *
    // 8 = 32, a space. A backslash without three such digits is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// Splitting at white space works because blanks inside names are still escaped, so unescaping has
// to come afterwards.
std::vector<std::string> fieldsOf(std::string_view line) {
  std::vector<std::string> fields;
  std::istringstream words{std::string(line)};
  for (std::string word; words >> word;) fields.push_back(word);
  return fields;
}

// A line: id, parent, major:minor, root, mount point, options, optional fields..., "-", type,
// source, super options.
std::optional<MountRecord> recordOf(std::string_view line) {
  std::vector<std::string> fields = fieldsOf(line);
  std::size_t dash = 6;
  while (dash < fields.size() && fields[dash] != "-") ++dash;
  // Needs a type and a source after the dash. Without optional fields the dash is field 6, so nine
  // fields are the least accepted, which keeps the fixed indices below in range.
  if (dash + 2 >= fields.size()) return std::nullopt;
  MountRecord record;
  record.device = fields[2];
  record.mountPoint = unescaped(fields[4]);
  record.mountOptions = fields[5];
  record.type = fields[dash + 1];
  record.source = unescaped(fields[dash + 2]);
  if (dash + 3 < fields.size()) record.superOptions = fields[dash + 3];
  return record;
}

bool isUnder(std::string_view path, std::string_view mountPoint) {
  if (mountPoint == "/") return !path.empty() && path[0] == '/';
  if (!path.starts_with(mountPoint)) return false;
  // The next character must be a slash, or /mnt/ab would count as lying under /mnt/a.
  return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

std::string readWhole(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> splitOnNul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string baseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The command line of a process named `program` whose last argument is `mountPoint`.
std::vector<std::string> serverOf(const std::string& program, const std::string& mountPoint) {
  DIR* listing = opendir("/proc");
  if (listing == nullptr) return {};
  std::vector<std::string> found;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::vector<std::string> arguments = splitOnNul(readWhole("/proc/" + name + "/cmdline"));
    // A process that ended meanwhile, or a kernel thread, yields no arguments and is passed over
    // here.
    if (arguments.size() < 2 || baseName(arguments.front()) != program) continue;
    if (arguments.back() != mountPoint) continue;
    found = std::move(arguments);
    break;
  }
  closedir(listing);
  return found;
}

}  // namespace

std::vector<MountRecord> parseMountInfo(std::string_view text) {
  std::vector<MountRecord> records;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (std::optional<MountRecord> record = recordOf(line)) records.push_back(*record);
    // npos + 1 wraps to 0 and would remove nothing, so a last line without a newline has to end
    // the loop here.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return records;
}

const MountRecord* mountOfPath(const std::vector<MountRecord>& records, std::string_view path,
                               std::string_view device) {
  // If no mount above the path has this device, the device is ignored and the path alone decides.
  bool deviceKnown = false;
  for (const MountRecord& record : records) {
    if (isUnder(path, record.mountPoint) && record.device == device) deviceKnown = true;
  }
  const MountRecord* found = nullptr;
  for (const MountRecord& record : records) {
    if (!isUnder(path, record.mountPoint) || (deviceKnown && record.device != device)) continue;
    // The longest mount point wins, /mnt/a over /mnt; among equals the later record does, as a
    // later mount covers an earlier one. The pointer leads into the caller's records.
    if (found == nullptr || record.mountPoint.size() >= found->mountPoint.size()) found = &record;
  }
  return found;
}

FileSystemOf fileSystemOf(const std::string& path) {
  FileSystemOf result;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return result;
  result.path = resolved;
  struct statfs info;
  if (statfs(resolved, &info) == 0) result.magic = static_cast<std::uint64_t>(info.f_type);
  std::string device;
  struct stat status;
  if (stat(resolved, &status) == 0) {
    // Built as the same major:minor text the mount table uses. If stat fails, the empty string
    // matches no record and the path alone decides.
    device = std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
  }
  std::vector<MountRecord> records = parseMountInfo(readWhole("/proc/self/mountinfo"));
  if (const MountRecord* record = mountOfPath(records, result.path, device)) {
    result.mount = *record;
  }
  if (result.mount && result.mount->type.starts_with("fuse.")) {
    result.serverArguments = serverOf(result.mount->type.substr(5), result.mount->mountPoint);
  }
  return result;
}

}  // namespace morvidan
