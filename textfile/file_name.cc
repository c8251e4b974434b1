#include "textfile/file_name.h"

#include <array>
#include <vector>

#include "platform/dos_name.h"
#include "textfile/failure_code.h"

namespace morvidan {

namespace {

bool hasDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

Device deviceNamed(std::string_view name) {
  // Text after the colon does not count: CONS:X is the console too, while CONSX is no device.
  if (name.size() < 5 || name[4] != ':') return Device::none;
  std::string head = upperCased(name.substr(0, 4));
  if (head == "CONS" || head == "SCRN") return Device::console;
  if (head == "KYBD") return Device::keyboard;
  static constexpr std::array<std::string_view, 6> kUnavailable{"COM1", "COM2", "LPT1",
                                                                "LPT2", "LPT3", "PIPE"};
  for (std::string_view other : kUnavailable) {
    if (head == other) return Device::unavailable;
  }
  return Device::none;
}

// The parameter is unsigned because bytes from 0x80 up could be negative as plain char and would
// then pass for control characters.
bool forbidden(unsigned char c) {
  static constexpr std::string_view kForbidden = "\"+,:;<=>[]|*?";
  return c < 0x20 || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// The components of the part after the drive, "." and ".." resolved.
std::vector<std::string> resolvedComponents(std::string_view path) {
  std::vector<std::string> components;
  for (std::string_view part : dosComponents(path)) {
    if (part == "..") {
      if (components.empty()) throw FailureCode(failure::kBadFileName, "name above the root");
      components.pop_back();
    } else if (part != ".") {
      components.emplace_back(part);
    }
  }
  return components;
}

std::string withDirectory(std::string_view name, Host& host, char& drive) {
  drive = 'C';
  if (hasDrive(name)) {
    drive = asciiUpper(name[0]);
    name.remove_prefix(2);
  }
  if (!name.empty() && isDosSeparator(name[0])) return std::string(name);
  if (drive != 'C') throw FailureCode(failure::kDeviceUnavailable, "directory of drive");
  std::string directory;
  try {
    directory = host.currentDirectory();
  } catch (const HostError&) {
    throw FailureCode(failure::kDeviceUnavailable, "current directory");
  }
  if (hasDrive(directory)) directory.erase(0, 2);
  return directory + "\\" + std::string(name);
}

}  // namespace

CompletedName completeName(std::string_view name, Host& host) {
  CompletedName completed;
  completed.device = deviceNamed(name);
  if (completed.device != Device::none) {
    completed.written = std::string(name.substr(0, 5));
    completed.upper = upperCased(completed.written);
    return completed;
  }
  char drive = 'C';
  std::string path = withDirectory(name, host, drive);
  // Runs before ".." is resolved, so a bad character fails even in a component that would drop
  // out.
  for (unsigned char c : path) {
    if (forbidden(c)) throw FailureCode(failure::kBadFileName, "character in name");
  }
  completed.written = std::string(1, drive) + ":";
  for (const std::string& component : resolvedComponents(path)) {
    completed.written += "\\" + component;
  }
  if (completed.written.size() == 2) completed.written += "\\";
  if (completed.written.size() > kMaxNameLength) {
    throw FailureCode(failure::kBadFileName, "name too long");
  }
  completed.upper = upperCased(completed.written);
  return completed;
}

std::optional<CompletedName> completedFileName(std::string_view name, Host& host) {
  if (name.empty()) return std::nullopt;
  try {
    CompletedName completed = completeName(name, host);
    if (completed.device != Device::none) return std::nullopt;
    return completed;
  } catch (const FailureCode&) {
    return std::nullopt;
  }
}

std::string commandTail(std::string_view raw) {
  std::size_t start = raw.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  std::string_view tail = raw.substr(start);
  // The length 2 keeps the NUL in the search set, which would otherwise end after the CR. When
  // neither byte occurs, npos makes substr() keep the whole tail.
  tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  return upperCased(tail);
}

}  // namespace morvidan
