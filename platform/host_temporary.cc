#include "platform/host_temporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <fstream>
#include <set>

#include "platform/host_path.h"
#include "platform/system_call.h"

namespace morvidan {
namespace {

constexpr std::size_t kMaxNameLength = 255;
constexpr std::string_view kTemporarySuffix = ".tmp";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Letters, digits and "-" stand for themselves; every other byte is "_" and two hex digits.
std::string escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '-';
    if (plain) {
      out.push_back(c);
    } else {
      out += {'_', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return out;
}

// The process-id space this process lives in: its pid namespace, so that containers sharing a
// host name do not take each other's process ids for their own.
std::string processSpace() {
  char link[64];
  ssize_t length = sys::readlink("/proc/self/ns/pid", link, sizeof link);
  return length > 0 ? std::string(link, static_cast<std::size_t>(length)) : std::string();
}

// Takes the decimal digits at the end of `text` off it and returns them; empty when none.
std::string_view takeNumberFromEnd(std::string_view& text) {
  std::size_t start = text.size();
  while (start > 0 && isDigit(text[start - 1])) --start;
  std::string_view number = text.substr(start);
  text.remove_suffix(number.size());
  return number;
}

bool takeSuffix(std::string_view& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

// A killed process whose parent has not reaped it yet (a zombie) still has its id but writes
// nothing any more: it is gone too.
bool processIsGone(pid_t pid) {
  if (kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state follows the command name, which is in parentheses and may hold any byte.
  std::size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() &&
         (line[end + 2] == 'Z' || line[end + 2] == 'X');
}

}  // namespace

std::string machineTag() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
  return escaped(std::string(name) + "/" + processSpace());
}

std::string temporaryNameFor(const std::string& target, std::string_view machine, pid_t pid,
                             unsigned serial) {
  std::string tail = "." + std::string(machine) + "." + std::to_string(pid) + "." +
                     std::to_string(serial) + std::string(kTemporarySuffix);
  std::size_t room = kMaxNameLength > tail.size() + 1 ? kMaxNameLength - tail.size() - 1 : 0;
  std::string name = "." + lastComponentOf(target).substr(0, room) + tail;
  std::string directory = directoryOf(target);
  return directory == "/" ? "/" + name : directory + "/" + name;
}

namespace {

// This machine's tag, learnt once: neither its name nor its process space changes under a run.
const std::string& thisMachine() {
  static const std::string machine = machineTag();
  return machine;
}

}  // namespace

std::string newTemporaryNameFor(const std::string& target) {
  static std::atomic<unsigned> serial{0};
  return temporaryNameFor(target, thisMachine(), getpid(), serial.fetch_add(1));
}

std::optional<pid_t> temporaryOwner(std::string_view name, std::string_view machine) {
  if (!name.starts_with('.') || !takeSuffix(name, kTemporarySuffix)) return std::nullopt;
  if (takeNumberFromEnd(name).empty() || !takeSuffix(name, ".")) return std::nullopt;
  std::string_view pid = takeNumberFromEnd(name);
  if (pid.empty() || pid.size() > 9) return std::nullopt;
  // The machine's tag holds no dot, so what stands before it is the target's name.
  if (!takeSuffix(name, ".") || !takeSuffix(name, machine) || !takeSuffix(name, ".")) {
    return std::nullopt;
  }
  if (name.size() < 2) return std::nullopt;
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

void removeLeftoverTemporaries(const std::string& directory, std::string_view machine) {
  DIR* listing = sys::opendir(directory.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = sys::readdir(listing)) {
    std::optional<pid_t> owner = temporaryOwner(entry->d_name, machine);
    if (!owner || *owner <= 0 || !processIsGone(*owner)) continue;
    struct stat info;
    // Only a regular file: a directory or link under such a name is not ours.
    if (sys::fstatat(dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode)) {
      sys::unlinkat(dirfd(listing), entry->d_name, 0);
    }
  }
  sys::closedir(listing);
}

void removeLeftoverTemporariesOnce(const std::string& directory) {
  static std::set<std::string> cleaned;
  if (!cleaned.insert(directory).second) return;
  removeLeftoverTemporaries(directory, thisMachine());
}

}  // namespace morvidan
