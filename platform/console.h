#pragma once

#include <cstddef>
#include <string_view>

namespace morvidan {

/// Writes the bytes to standard output unchanged; drops them when it is closed or fails.
void writeToStandardOutput(std::string_view bytes) noexcept;

/// Opens /dev/null on each of standard input, output and error that is closed. Never fails.
void openClosedStandardStreams() noexcept;

/// Resets the attributes, blanks the controlling terminal and homes its cursor; does nothing
/// without one. Never writes to standard output.
void clearTerminalScreen() noexcept;

/// True when standard input and standard output are both terminals.
bool standardStreamsAreTerminals() noexcept;

/// On the controlling terminal: discards what was typed, waits for one key press (or Ctrl+C)
/// and restores the terminal's settings. Returns at once without a terminal.
void waitForTerminalKey() noexcept;

/// Reads what the controlling terminal delivers when standard input is a terminal; 0 at its end,
/// on Ctrl+C, on failure, and at once when standard input is no terminal.
std::size_t readTerminalKeyboard(char* data, std::size_t size) noexcept;

}  // namespace morvidan
