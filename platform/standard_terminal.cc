#include "platform/standard_terminal.h"

#include <unistd.h>

#include "platform/break_signal.h"
#include "platform/console.h"

namespace morvidan {

bool standardOutputIsTerminal() noexcept { return isatty(STDOUT_FILENO) == 1; }

bool standardInputIsTerminal() noexcept { return isatty(STDIN_FILENO) == 1; }

bool waitForKeyUnlessBreak() noexcept {
  // Ending on Ctrl+C inside the wait would leave the terminal without echo.
  BreakHandling handling;
  clearBreak();
  waitForTerminalKey();
  return !breakRequested();
}

}  // namespace morvidan
