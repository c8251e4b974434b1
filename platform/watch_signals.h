#pragma once

#include <chrono>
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
/// descriptor (signalfd), closed to child processes, so that a wait never misses one. SIGCHLD
/// is set to its default handling first: ignored, as a parent may leave it, the system would
/// collect the children itself and announce none of them.
class SignalNotices {
 public:
  /// Blocks the signals and opens the descriptor; descriptor() is -1 when it could not, and
  /// error() says why.
  SignalNotices() noexcept;
  /// Closes the descriptor and puts back the signal mask and SIGCHLD's handling from before.
  ~SignalNotices();
  SignalNotices(const SignalNotices&) = delete;
  SignalNotices& operator=(const SignalNotices&) = delete;

  /// The descriptor that becomes readable when a notice is waiting.
  int descriptor() const { return descriptor_; }

  /// The notices that arrived since the last call, in order, without waiting. A read the
  /// system refuses ends the notices taken and sets error(); nothing is thrown.
  std::vector<SignalNotice> take();

  /// Sleeps for `length` or until one of the signals arrives, and returns the notices that
  /// arrived meanwhile (taken, so that take() does not hand them over again). Never fails.
  std::vector<SignalNotice> sleepFor(std::chrono::milliseconds length);

  /// The errno of the last refusal (opening the descriptor, or the last take()); 0 when the
  /// last take() read everything waiting.
  int error() const { return error_; }

 private:
  int descriptor_ = -1;
  int error_ = 0;
  struct Former;
  std::unique_ptr<Former> former_;
};

}  // namespace morvidan
