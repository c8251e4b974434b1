#include "platform/event_wait.h"

#include <poll.h>

#include <cerrno>
#include <climits>

namespace morvidan {

ReadableWait waitForReadable(std::span<const int> descriptors,
                             std::optional<std::chrono::milliseconds> timeout) {
  std::vector<pollfd> watched;
  for (int descriptor : descriptors) watched.push_back({descriptor, POLLIN, 0});
  int wait = -1;
  if (timeout) {
    auto limited =
        std::min<std::chrono::milliseconds::rep>(std::max<long long>(timeout->count(), 0), INT_MAX);
    wait = static_cast<int>(limited);
  }
  ReadableWait result{std::vector<bool>(descriptors.size(), false), 0};
  const int ready = poll(watched.data(), watched.size(), wait);
  // A signal ends the wait early; the caller looks at the clock and waits again.
  if (ready < 0 && errno != EINTR) result.error = errno;
  if (ready <= 0) return result;
  for (std::size_t i = 0; i < watched.size(); ++i) {
    // A descriptor closed under the wait would end every wait at once.
    if (descriptors[i] >= 0 && (watched[i].revents & POLLNVAL) != 0) result.error = EBADF;
    result.readable[i] =
        descriptors[i] >= 0 && (watched[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  }
  return result;
}

std::vector<bool> waitUntilReadable(std::span<const int> descriptors,
                                    std::optional<std::chrono::milliseconds> timeout) {
  return waitForReadable(descriptors, timeout).readable;
}

}  // namespace morvidan
