#pragma once

#include <string>

namespace morvidan {

/// Removes the file at the host path `path` (a symbolic link itself, not what it names), when
/// it is there. Never fails: a file that cannot be removed stays.
void removeHostFile(const std::string& path) noexcept;

}  // namespace morvidan
