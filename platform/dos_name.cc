/*
 * Divides DOS-form names at their separators, working on the text alone without looking at the
 * disk.
 */
#include "platform/dos_name.h"

namespace morvidan {

bool isDosSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string_view> dosComponents(std::string_view name) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !isDosSeparator(name[end])) ++end;
    if (end > start) components.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::string dosDirectoryOf(std::string_view completedName) {
  std::size_t last = completedName.find_last_of("\\/");
  if (last == std::string_view::npos) return std::string(completedName);
  // "C:\NAME" lies in the root "C:\".
  bool inRoot = last == 0 || (last == 2 && completedName[1] == ':');
  // The root keeps its separator: "C:\NAME" has last 2 and gives "C:\", while "C:\BBS\NODE1.CFG"
  // has last 6 and gives "C:\BBS".
  return std::string(completedName.substr(0, inRoot ? last + 1 : last));
}

}  // namespace morvidan
