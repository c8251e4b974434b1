#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvidan {

// How a DOS-form name ("C:\BBS\NODE1.CFG") divides into directories: shared by the name rules
// above the host (textfile/file_name) and the host's search for the file a name means
// (platform/host_path), so that both split a name alike.

/// Whether `c` separates the components of a DOS-form name: "\" or "/".
bool isDosSeparator(char c);

/// The components of `name` (a DOS-form name with its drive split off), in order: the texts
/// between separators. Leading, trailing and doubled separators name no component; "." and ".."
/// are components like any other, and blanks belong to the component. Never fails.
std::vector<std::string_view> dosComponents(std::string_view name);

/// The directory a completed DOS-form name ("C:\BBS\NODE1.CFG") lies in: "C:\BBS"; the root
/// "C:\" for a name in the root. Never fails.
std::string dosDirectoryOf(std::string_view completedName);

}  // namespace morvidan
