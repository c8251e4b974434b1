#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace morvidan {

/// What a temporary file's name says about the machine that made it: the host name and the
/// process-id space, with every byte but letters, digits and "-" written as "_" and two hex
/// digits, so that the name holds no dot and two machines never share it. Never fails.
std::string machineTag();

/// The host path of a named temporary file beside `target`, made by process `pid` of machine
/// `machine` (a machineTag()) as its `serial`-th: ".<name>.<machine>.<pid>.<serial>.tmp", the
/// target's name cut so that the whole fits in 255 bytes.
std::string temporaryNameFor(const std::string& target, std::string_view machine, pid_t pid,
                             unsigned serial);

/// A new name for a named temporary file beside `target`: this machine's, this process's and
/// a number no earlier call of the process gave. Never fails.
std::string newTemporaryNameFor(const std::string& target);

/// The process id in `name` when it is a temporary's name (temporaryNameFor) made on machine
/// `machine`; nullopt for any other name, another machine's temporaries included.
std::optional<pid_t> temporaryOwner(std::string_view name, std::string_view machine);

/// Removes from `directory` the temporary files that processes of machine `machine` made and
/// that no live process owns any more: a killed run's leftovers. Another machine's are kept, as
/// one of its processes may still be writing them. Never fails.
void removeLeftoverTemporaries(const std::string& directory, std::string_view machine);

/// removeLeftoverTemporaries with this machine's tag, once per directory in a process.
void removeLeftoverTemporariesOnce(const std::string& directory);

}  // namespace morvidan
