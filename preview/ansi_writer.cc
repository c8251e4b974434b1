#include "preview/ansi_writer.h"

#include <array>
#include <string>
#include <utility>

#include "preview/unicode_text.h"

namespace morvidan::preview {

namespace {

// The SGR colour number (0-7) of each of the board's eight base colours.
constexpr std::array<int, 8> kSgrColour = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::string_view kReset = "\x1b[0m";

std::string colourEscape(const Cell& cell, bool brightAsBold) {
  int base = kSgrColour[cell.foreground & 7];
  bool bright = cell.foreground >= 8;
  int background = kSgrColour[cell.background & 7];
  std::string escape = "\x1b[";
  if (brightAsBold) {
    escape += bright ? "1;" : "22;";
    escape += std::to_string(30 + base);
    escape += ';' + std::to_string(40 + background);
  } else {
    escape += std::to_string((bright ? 90 : 30) + base);
    escape += ';' + std::to_string((cell.background >= 8 ? 100 : 40) + background);
  }
  return escape + 'm';
}

}  // namespace

AnsiWriter::AnsiWriter(ByteOutput& out, AnsiStyle style, std::function<void()> waitForKey)
    : out_(out), style_(style), waitForKey_(std::move(waitForKey)) {}

void AnsiWriter::appendCells(std::string& line, const Row& row) const {
  const Cell* current = nullptr;
  for (const Cell& cell : row.used()) {
    bool sameColours = current != nullptr && current->foreground == cell.foreground &&
                       current->background == cell.background;
    if (style_.colour && !sameColours) line += colourEscape(cell, style_.brightAsBold);
    current = &cell;
    appendUtf8(line, cell.glyph);
  }
  // Reset before the line end, so no colour spills into the rest of the terminal's row.
  if (style_.colour && current != nullptr) line += kReset;
}

void AnsiWriter::row(const Row& row) {
  std::string line;
  appendCells(line, row);
  line += '\n';
  out_.write(line);
}

void AnsiWriter::pause(const Row& prompt) {
  std::string line;
  for (const Cell& cell : prompt.used()) appendUtf8(line, cell.glyph);
  if (style_.colour) line = "\x1b[7m" + line + std::string(kReset);
  if (!waitForKey_) {
    out_.write(line + '\n');
    return;
  }
  out_.write(line);
  out_.flush();
  waitForKey_();
  // The board blanks its prompt and goes on at the start of that row.
  out_.write('\r' + std::string(prompt.width, ' ') + '\r');
}

void AnsiWriter::clearScreen() {
  if (style_.clearScreens) out_.write("\x1b[2J\x1b[H");
}

void AnsiWriter::end() { out_.flush(); }

}  // namespace morvidan::preview
