#include "platform/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/system_call.h"

namespace morvidan {
namespace {

int setTerminal(int terminal, const termios& settings) {
  return retryInterrupted([&] { return tcsetattr(terminal, TCSANOW, &settings); });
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
  active_ = setTerminal(terminal_, keys) == 0;
}

KeyMode::~KeyMode() {
  if (active_) setTerminal(terminal_, former_);
}

}  // namespace morvidan
