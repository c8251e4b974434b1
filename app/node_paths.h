#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace morvidan {

/// The host path of the completed DOS-form name `dosName`, without looking at the disk: drive C:
/// is the root and "\" is "/" ("C:\BBS\NODE1.LOG" is "/BBS/NODE1.LOG", "C:\" is "/").
std::string hostPathOfDosName(std::string_view dosName);

/// Where the node's name `name`, as its configuration holds it, leads on the host, found as a
/// run's open finds it: completed with the current directory, each component found whatever
/// its case, symbolic links followed; for a missing file, where it would be created. The
/// current directory is the one `host` gives; the look is at the real file system. Nothing for
/// a name that is no file's (empty, refused, a device) or whose directory is missing or cannot
/// be searched. For the companion programs; it opens nothing. Throws nothing but std::bad_alloc.
std::optional<std::string> hostPathOfName(Host& host, std::string_view name);

}  // namespace morvidan
