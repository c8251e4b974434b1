#pragma once

#include "watch/call_end.h"

namespace morvidan::watch {

/// A pause before trying again what failed and may pass, doubled at each failure in a row up
/// to a longest pause.
class Backoff {
 public:
  Backoff(Clock::duration first, Clock::duration longest) : first_(first), longest_(longest) {}

  /// A failure at `now`: the next try is due after the pause, which doubles for the next one.
  void failed(Clock::time_point now);
  /// It worked: the next failure starts again from the first pause.
  void reset() { failures_ = 0; }
  /// True while a failure's pause has not ended at `now`.
  bool pausing(Clock::time_point now) const { return failures_ > 0 && now < dueAt_; }
  /// When the pause ends.
  Clock::time_point dueAt() const { return dueAt_; }
  /// The failures in a row so far.
  int failures() const { return failures_; }
  /// The pause the last failure set.
  Clock::duration pause() const { return pause_; }

 private:
  Clock::duration first_;
  Clock::duration longest_;
  Clock::duration pause_{};
  Clock::time_point dueAt_{};
  int failures_ = 0;
};

}  // namespace morvidan::watch
