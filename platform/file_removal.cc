/*
 * Unlinks a path, ignoring the result; an empty path is skipped.
 */
#include "platform/file_removal.h"

#include <unistd.h>

namespace morvidan {

void removeHostFile(const std::string& path) noexcept {
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace morvidan
