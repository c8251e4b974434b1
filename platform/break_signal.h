#pragma once

#include <signal.h>

namespace morvidan {

/// While it lives, Ctrl+C (SIGINT) only notes a break instead of ending the process, and a
/// closed standard output (SIGPIPE) no longer ends it either; the former handling of both comes
/// back when it is destroyed. Never fails.
class BreakHandling {
 public:
  /// Installs the break handler and ignores SIGPIPE.
  BreakHandling() noexcept;
  /// Puts back the handling from before.
  ~BreakHandling();
  BreakHandling(const BreakHandling&) = delete;
  BreakHandling& operator=(const BreakHandling&) = delete;

 private:
  struct sigaction formerBreak_ {};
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
