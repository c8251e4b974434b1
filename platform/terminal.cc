#include "platform/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <iterator>

#include "platform/system_call.h"

namespace morvidan {
namespace {

int setTerminal(int terminal, const termios& settings) {
  return retryInterrupted([&] { return tcsetattr(terminal, TCSANOW, &settings); });
}

// The signals that end a run while the terminal is in key mode; their handler puts the
// terminal back first, so a killed run does not leave it without echo and line mode.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
int restoreTerminal = -1;
termios restoreSettings{};

void restoreAndEnd(int signal) {
  if (restoreTerminal >= 0) tcsetattr(restoreTerminal, TCSANOW, &restoreSettings);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  raise(signal);
}

}  // namespace

ControllingTerminal::ControllingTerminal(int flags) noexcept {
  descriptor_ = retryInterrupted([&] { return open("/dev/tty", flags | O_NOCTTY | O_CLOEXEC); });
  if (descriptor_ >= 0 && tcgetpgrp(descriptor_) != getpgrp()) {
    close(descriptor_);
    descriptor_ = -1;
  }
}

ControllingTerminal::~ControllingTerminal() {
  if (descriptor_ >= 0) close(descriptor_);
}

KeyMode::KeyMode(int terminal) noexcept : terminal_(terminal) {
  if (terminal_ < 0 || tcgetattr(terminal_, &former_) != 0) return;
  termios keys = former_;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  // TCSANOW keeps what was typed already: a pending key must stay pending.
  restoreTerminal = terminal_;
  restoreSettings = former_;
  struct sigaction onEnd {};
  onEnd.sa_handler = restoreAndEnd;
  sigemptyset(&onEnd.sa_mask);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &onEnd, &formerActions_[i]);
  }
  active_ = setTerminal(terminal_, keys) == 0;
  if (!active_) restoreHandlers();
}

void KeyMode::restoreHandlers() noexcept {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &formerActions_[i], nullptr);
  }
  restoreTerminal = -1;
}

KeyMode::~KeyMode() {
  if (!active_) return;
  setTerminal(terminal_, former_);
  restoreHandlers();
}

}  // namespace morvidan
