#pragma once

#include <memory>
#include <vector>

namespace morvidan {

/// A signal a watching process takes as a request.
enum class SignalNotice {
  stop,        ///< SIGTERM or SIGINT: finish what is under way, then end
  reread,      ///< SIGHUP: read the settings again
  childEnded,  ///< SIGCHLD: a child process ended
};

/// While it lives, SIGTERM, SIGINT, SIGHUP and SIGCHLD are blocked and arrive as notices on one
/// descriptor (signalfd), closed to child processes, so that a wait never misses one.
class SignalNotices {
 public:
  /// Blocks the signals and opens the descriptor; descriptor() is -1 when it could not.
  SignalNotices() noexcept;
  /// Closes the descriptor and puts back the signal mask from before.
  ~SignalNotices();
  SignalNotices(const SignalNotices&) = delete;
  SignalNotices& operator=(const SignalNotices&) = delete;

  /// The descriptor that becomes readable when a notice is waiting.
  int descriptor() const { return descriptor_; }

  /// The notices that arrived since the last call, in order, without waiting. Never fails.
  std::vector<SignalNotice> take();

 private:
  int descriptor_ = -1;
  struct FormerMask;
  std::unique_ptr<FormerMask> formerMask_;
};

}  // namespace morvidan
