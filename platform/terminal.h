#pragma once

#include <signal.h>
#include <termios.h>

namespace morvidan {

/// A descriptor on the process's controlling terminal (/dev/tty), open only when there is one
/// and the process runs in its foreground: a background process that touched it would be
/// stopped. Closed when destroyed. Never fails.
class ControllingTerminal {
 public:
  /// Opens the terminal with the open flags `flags` (O_RDONLY, O_WRONLY, O_RDWR).
  explicit ControllingTerminal(int flags) noexcept;
  /// Closes the descriptor, if open.
  ~ControllingTerminal();
  ControllingTerminal(const ControllingTerminal&) = delete;
  ControllingTerminal& operator=(const ControllingTerminal&) = delete;

  /// True when the terminal could be opened.
  bool isOpen() const { return descriptor_ >= 0; }
  /// The descriptor, -1 when not open.
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_ = -1;
};

/// While it lives, the terminal hands over each key press at once (non-canonical mode) and
/// shows none (no echo); the former settings come back when it is destroyed. Does nothing on a
/// descriptor that is no terminal. Never fails.
class KeyMode {
 public:
  /// Switches the terminal on descriptor `terminal` (-1: none) to key mode.
  explicit KeyMode(int terminal) noexcept;
  /// Puts back the settings from before.
  ~KeyMode();
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;

  /// True when the terminal was switched (and will be switched back).
  bool active() const { return active_; }

 private:
  void restoreHandlers() noexcept;

  int terminal_;
  termios former_{};
  struct sigaction formerActions_[3]{};
  bool active_ = false;
};

}  // namespace morvidan
