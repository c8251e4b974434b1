#pragma once

#include <optional>
#include <string_view>

namespace morvidan {

/// The descriptor the environment variable `variable` names, when it holds a decimal number
/// and this process has that descriptor open for writing; nothing otherwise. Looked at before
/// the process opens a file of its own, so that the number is one its starter handed over.
/// Makes no system call when the variable is not set. Never throws.
std::optional<int> descriptorNamedBy(const char* variable) noexcept;

/// Writes all of `bytes` to `descriptor`, going on after a part written or an interrupted
/// call; a reader that has gone (a closed pipe) stops the write without a signal. Never throws.
void writeWhole(int descriptor, std::string_view bytes) noexcept;

}  // namespace morvidan
