#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <vector>

namespace morvidan {

/// What one wait for descriptors found.
struct ReadableWait {
  std::vector<bool> readable;  ///< for each descriptor, whether it can be read now
  int error = 0;               ///< the errno of a wait the system refused; 0 when it waited
};

/// Sleeps until one of `descriptors` (-1 entries are left out) can be read, or until `timeout`
/// has passed (nothing: for as long as it takes). All false after the timeout or a signal; a
/// wait the system refuses (a bad descriptor, no memory) says so in `error`, all false.
ReadableWait waitForReadable(std::span<const int> descriptors,
                             std::optional<std::chrono::milliseconds> timeout);

/// waitForReadable() without its error: a refused wait reads as a time-out. Never fails.
std::vector<bool> waitUntilReadable(std::span<const int> descriptors,
                                    std::optional<std::chrono::milliseconds> timeout);

}  // namespace morvidan
