/*
 * Splits DOS-form names into views of the caller's text, which must therefore outlive the result.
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
    // After the last component this passes size(), which ends the loop.
    start = end + 1;
  }
  return components;
}

}  // namespace morvidan
