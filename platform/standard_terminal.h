#pragma once

namespace morvidan {

/// True when standard output is a terminal. Never fails.
bool standardOutputIsTerminal() noexcept;

/// True when standard input is a terminal. Never fails.
bool standardInputIsTerminal() noexcept;

/// Waits for one key press on the controlling terminal, as waitForTerminalKey does, with
/// Ctrl+C noted instead of ending the process while the terminal is in key mode. Returns false
/// when Ctrl+C ended the wait, true otherwise (also at once without a terminal). Never fails.
bool waitForKeyUnlessBreak() noexcept;

}  // namespace morvidan
