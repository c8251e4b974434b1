/*
 * Judges from successive looks at a caller log whether a node's call has ended. looked(),
 * runStarted() and runEnded() keep the state and decide() only reads it; after a run, no other is
 * due until a new look has been taken in.
 */
#include "watch/call_end.h"

namespace morvidan::watch {

void NodeWatch::looked(const LogLook& look, Clock::time_point now) {
  if (!last_ || last_->length != look.length || last_->present != look.present) lastGrowth_ = now;
  if (judgingRun_) {
    // A failed run leaves everything as it found it: wait for the next change.
    judgingRun_ = false;
    stuck_ = atRunStart_ && look == *atRunStart_;
  } else if (stuck_ && last_ && !(look == *last_)) {
    stuck_ = false;
  }
  last_ = look;
}

void NodeWatch::runStarted() {
  running_ = true;
  atRunStart_ = last_;
}

void NodeWatch::runEnded() {
  running_ = false;
  judgingRun_ = true;
}

Decision NodeWatch::decide(Clock::time_point now) const {
  if (running_) return {Verdict::waiting, std::nullopt};
  if (!last_ || judgingRun_ || stuck_ || !last_->present) return {Verdict::idle, std::nullopt};
  if (last_->endLine) return {Verdict::run, std::nullopt};
  if (!last_->callerLine) return {Verdict::idle, std::nullopt};
  if (quiet_ <= Clock::duration::zero()) return {Verdict::waiting, std::nullopt};
  // With a quiet period of 60 s and the last growth at 100 s, the answer is waiting until 160 s,
  // and run from then on.
  const Clock::time_point quietEnds = lastGrowth_ + quiet_;
  if (now >= quietEnds) return {Verdict::run, std::nullopt};
  return {Verdict::waiting, quietEnds};
}

}  // namespace morvidan::watch
