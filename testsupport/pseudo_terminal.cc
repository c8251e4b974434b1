/*
 * Holds the master side of a pseudo-terminal and the name of its other side. The parent types and
 * reads through the master, while a forked child calls becomeControllingTerminal, which opens the
 * other side by that name.
 */
#include "testsupport/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <stdexcept>

namespace morvidan::hosttest {

PseudoTerminal::PseudoTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  terminalName_ = ptsname(master_);
}

PseudoTerminal::~PseudoTerminal() { close(master_); }

void PseudoTerminal::type(std::string_view keys) const {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("typing failed");
  }
}

std::string PseudoTerminal::shown(std::chrono::milliseconds quiet) const {
  std::string text;
  pollfd output{master_, POLLIN, 0};
  while (poll(&output, 1, static_cast<int>(quiet.count())) > 0) {
    char buffer[256];
    ssize_t got = read(master_, buffer, sizeof buffer);
    // On Linux the read fails once the terminal side has been closed everywhere; what was gathered
    // so far is still returned.
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

int PseudoTerminal::becomeControllingTerminal() const {
  close(master_);
  // Only a session leader without a controlling terminal can take one, so setsid must precede
  // TIOCSCTTY.
  setsid();
  int terminal = open(terminalName_.c_str(), O_RDWR);
  if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) throw std::runtime_error("no ctty");
  return terminal;
}

}  // namespace morvidan::hosttest
