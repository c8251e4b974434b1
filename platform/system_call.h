#pragma once

#include <cerrno>

namespace morvidan {

/// Calls `call` again for as long as it fails with EINTR (a signal arrived while the system
/// worked); returns the first other result. `call` returns -1 and sets errno on failure.
template <typename Call>
auto retryInterrupted(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace morvidan
