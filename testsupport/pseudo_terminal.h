#pragma once

// For the real host's tests: a pseudo-terminal to stand in for the caller's keyboard and screen.

#include <chrono>
#include <string>
#include <string_view>

namespace morvidan::hosttest {

/// A pseudo-terminal: the parent types on its master side, a child makes its other side its
/// controlling terminal.
class PseudoTerminal {
 public:
  /// Opens a new pseudo-terminal. Throws std::runtime_error when there is none.
  PseudoTerminal();
  /// Closes the master side.
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  /// Types `keys` as the caller would. Throws std::runtime_error when they cannot be typed.
  void type(std::string_view keys) const;
  /// What the terminal has shown, gathered until nothing more comes for `quiet`.
  std::string shown(std::chrono::milliseconds quiet = std::chrono::milliseconds(300)) const;
  /// In a child: starts a new session whose controlling terminal this is; returns a descriptor
  /// on the terminal side. Throws std::runtime_error when it cannot.
  int becomeControllingTerminal() const;

 private:
  int master_ = -1;
  std::string terminalName_;
};

}  // namespace morvidan::hosttest
