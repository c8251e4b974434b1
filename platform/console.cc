#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/break_signal.h"
#include "platform/system_call.h"
#include "platform/terminal.h"

namespace morvidan {
namespace {

constexpr int kWritableWaitMilliseconds = 1000;
constexpr std::string_view kClearSequence = "\x1b[0m\x1b[2J\x1b[H";

// A non-blocking output that is full gets a moment to drain before the text is dropped.
bool waitWritable(int descriptor) {
  pollfd output{descriptor, POLLOUT, 0};
  return retryInterrupted([&] { return poll(&output, 1, kWritableWaitMilliseconds); }) > 0;
}

void writeAll(int descriptor, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    // A pipe nobody reads or a stopped terminal must not hold the run: the text is dropped.
    if (!waitWritable(descriptor)) return;
    ssize_t put = retryInterrupted([&] { return write(descriptor, bytes.data(), bytes.size()); });
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable(descriptor)) continue;
    if (put <= 0) return;  // closed or failing: the text is dropped, never reported
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace

void writeToStandardOutput(std::string_view bytes) noexcept { writeAll(STDOUT_FILENO, bytes); }

void openClosedStandardStreams() noexcept {
  // A closed standard stream's number would go to the next file opened, and console text
  // would land in it: such a stream gets /dev/null instead.
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != stream) close(opened);
  }
}

void clearTerminalScreen() noexcept {
  ControllingTerminal terminal(O_WRONLY);
  if (terminal.isOpen()) writeAll(terminal.descriptor(), kClearSequence);
}

bool standardStreamsAreTerminals() noexcept {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

void waitForTerminalKey() noexcept {
  ControllingTerminal terminal(O_RDONLY);
  KeyMode keys(terminal.descriptor());
  if (!keys.active()) return;
  tcflush(terminal.descriptor(), TCIFLUSH);
  clearBreak();
  char key;
  while (read(terminal.descriptor(), &key, 1) < 0 && errno == EINTR && !breakRequested()) {
  }
}

std::size_t readTerminalKeyboard(char* data, std::size_t size) noexcept {
  if (size == 0 || isatty(STDIN_FILENO) != 1) return 0;
  ControllingTerminal terminal(O_RDONLY);
  if (!terminal.isOpen()) return 0;
  clearBreak();
  for (;;) {
    ssize_t got = read(terminal.descriptor(), data, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR || breakRequested()) return 0;
  }
}

}  // namespace morvidan
