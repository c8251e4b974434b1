/*
 * Maps DOS-form names to host paths, by text alone or by completing and resolving them.
 */
#include "app/node_paths.h"

#include <algorithm>

#include "platform/file_access.h"
#include "textfile/file_name.h"

namespace morvidan {

std::string hostPathOfDosName(std::string_view dosName) {
  std::string path(dosName.size() >= 2 && dosName[1] == ':' ? dosName.substr(2) : dosName);
  std::replace(path.begin(), path.end(), '\\', '/');
  // A bare "C:" is empty once its drive is cut; "C:\" is already "/".
  return path.empty() ? "/" : path;
}

std::optional<std::string> hostPathOfName(Host& host, std::string_view name) {
  std::optional<CompletedName> completed = completedFileName(name, host);
  if (!completed) return std::nullopt;
  std::string path = accessOf(completed->written).hostPath;
  // An empty path here means no usable file, so it becomes nullopt.
  if (path.empty()) return std::nullopt;
  return path;
}

}  // namespace morvidan
