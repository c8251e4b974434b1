/*
 * Wraps poll() for several descriptors, returning one flag per entry in the order given.
 */
#include "platform/event_wait.h"

#include <poll.h>

#include <climits>

namespace morvidan {

std::vector<bool> waitUntilReadable(std::span<const int> descriptors,
                                    std::optional<std::chrono::milliseconds> timeout) {
  std::vector<pollfd> watched;
  for (int descriptor : descriptors) watched.push_back({descriptor, POLLIN, 0});
  int wait = -1;
  if (timeout) {
    // Clamped to what poll takes: -5 ms becomes 0, since a negative wait would mean no limit.
    auto limited =
        std::min<std::chrono::milliseconds::rep>(std::max<long long>(timeout->count(), 0), INT_MAX);
    wait = static_cast<int>(limited);
  }
  std::vector<bool> readable(descriptors.size(), false);
  // A signal ends the wait early; the caller looks at the clock and waits again.
  if (poll(watched.data(), watched.size(), wait) <= 0) return readable;
  for (std::size_t i = 0; i < watched.size(); ++i) {
    // A hang-up or error counts as readable because a read would then return without waiting.
    readable[i] = descriptors[i] >= 0 && (watched[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  }
  return readable;
}

}  // namespace morvidan
