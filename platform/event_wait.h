#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <vector>

namespace morvidan {

/// Sleeps until one of `descriptors` (-1 entries are left out) can be read, or until `timeout`
/// has passed (nothing: for as long as it takes). Returns, for each descriptor, whether it can
/// be read now; all false after the timeout or a signal. Never fails.
std::vector<bool> waitUntilReadable(std::span<const int> descriptors,
                                    std::optional<std::chrono::milliseconds> timeout);

}  // namespace morvidan
