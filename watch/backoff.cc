/*
 * Chooses the pause before counting the failure, so clearing the count restarts the pauses.
 */
#include "watch/backoff.h"

#include <algorithm>

namespace morvidan::watch {

void Backoff::failed(Clock::time_point now) {
  pause_ = failures_ == 0 ? first_ : std::min(pause_ * 2, longest_);
  ++failures_;
  dueAt_ = now + pause_;
}

}  // namespace morvidan::watch
