#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace morvidan::preview {

/// The board's screen is this many columns wide; a longer line goes on in the next row.
inline constexpr int kScreenColumns = 80;

/// One of the sixteen text-mode colours, 0 (black) to 15 (white), in the order of the board's
/// colour codes: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, and
/// 8 to 15 their bright forms.
using Colour = std::uint8_t;

/// One character cell of the screen.
struct Cell {
  char32_t glyph = U' ';
  Colour foreground = 7;
  Colour background = 0;
  bool operator==(const Cell&) const = default;
};

/// One row of the screen: the cells written, from column 1 on (the rest of the row is blank).
struct Row {
  std::array<Cell, kScreenColumns> cells{};
  int width = 0;  ///< how many cells, from the left, the row holds

  std::span<const Cell> used() const { return {cells.data(), static_cast<std::size_t>(width)}; }
};

/// Receives the screen as it is rendered, top to bottom. A writer (terminal, web page, plain
/// text) implements it.
class ScreenSink {
 public:
  virtual ~ScreenSink() = default;
  /// A row the cursor has left, by a line end or by wrapping at the last column.
  virtual void row(const Row& row) = 0;
  /// The board stops until a key is pressed, showing `prompt`; afterwards it goes on in the
  /// row where the prompt stood.
  virtual void pause(const Row& prompt) = 0;
  /// The board clears the screen: what follows starts a new screen.
  virtual void clearScreen() = 0;
  /// The input has ended; nothing follows.
  virtual void end() = 0;
};

}  // namespace morvidan::preview
