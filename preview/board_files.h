#pragma once

#include <string>
#include <string_view>

#include "platform/host.h"

namespace morvidan::preview {

/// The store of recent callers in the board's directory.
inline constexpr std::string_view kStoreFileName = "morvidan.dat";

/// The DOS-form name of the bulletin that the node configuration `configuration` names (its
/// second value), read with the program's own field rules; a relative name is taken from the
/// configuration's directory, where the board runs the node. Throws FailureCode: 53 and the
/// other open codes for the configuration, 62 when it holds fewer than two values, 64 for a
/// name the program cannot take, 5 for an over-long value.
std::string configuredBulletin(Host& host, std::string_view configuration);

/// The DOS-form directory of the file `name` (a host path or a DOS-form name), completed
/// against the current directory. Throws FailureCode 64 or 68 for a name the program cannot
/// take.
std::string directoryOf(Host& host, std::string_view name);

/// The name in the newest record of the store kStoreFileName in the DOS-form directory
/// `board`, as the store holds it (code page 437); empty when that record holds none. Reads
/// only, without the store's lock: the store is only ever replaced whole. Throws FailureCode:
/// 53 when there is no store, 62 when it holds less than a record's first two fields, and
/// the other open and read codes.
std::string newestStoredCaller(Host& host, std::string_view board);

}  // namespace morvidan::preview
