#pragma once

#include <signal.h>

namespace morvidan {

/// From its making to the process's end, Ctrl+C (SIGINT) only notes a break instead of ending
/// the process; while it lives, a closed standard output (SIGPIPE) and the file-size limit
/// (SIGXFSZ) no longer end it either. Never fails.
class BreakHandling {
 public:
  /// Installs the break handler and ignores SIGPIPE.
  BreakHandling() noexcept;
  /// Puts back the former handling of SIGPIPE and SIGXFSZ. Ctrl+C stays caught: putting its
  /// former handling back would let a break between here and the process's exit end the run.
  ~BreakHandling();
  BreakHandling(const BreakHandling&) = delete;
  BreakHandling& operator=(const BreakHandling&) = delete;

 private:
  struct sigaction formerPipe_ {};
  struct sigaction formerFileSize_ {};
};

/// Keeps SIGINT blocked for the calling thread while it lives, so that a wait can let it in
/// only inside the system call that waits (no break is lost between a check and the wait).
class BreakBlocked {
 public:
  /// Blocks SIGINT for the calling thread.
  BreakBlocked() noexcept;
  /// Puts back the signal mask from before.
  ~BreakBlocked();
  BreakBlocked(const BreakBlocked&) = delete;
  BreakBlocked& operator=(const BreakBlocked&) = delete;

  /// The signal mask from before, to wait under.
  const sigset_t& formerMask() const { return formerMask_; }

 private:
  sigset_t formerMask_{};
};

/// True when Ctrl+C was pressed since the last clearBreak().
bool breakRequested() noexcept;

/// Forgets an earlier Ctrl+C.
void clearBreak() noexcept;

}  // namespace morvidan
