#pragma once

// For the preview's tests: screen rows written as text. "[4E]MORVIDAN[0C]!" is a row whose
// cells read "MORVIDAN!", the first eight yellow (E) on red (4), the last light red (C) on black:
// a bracket gives the background and foreground digits of the cells after it.

#include <string>
#include <string_view>

#include "preview/byte_output.h"
#include "preview/renderer.h"
#include "preview/screen.h"
#include "preview/unicode_text.h"

namespace morvidan::preview {

inline int screenRowsDigit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

/// The row that `picture` (UTF-8, with colour brackets) describes; cells before the first
/// bracket are light grey on black.
inline Row rowOf(std::string_view picture) {
  Row row;
  Colour foreground = 7;
  Colour background = 0;
  std::u32string glyphs = glyphsOfUtf8(picture);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (glyphs[i] == U'[' && i + 3 < glyphs.size() && glyphs[i + 3] == U']') {
      background = static_cast<Colour>(screenRowsDigit(static_cast<char>(glyphs[i + 1])));
      foreground = static_cast<Colour>(screenRowsDigit(static_cast<char>(glyphs[i + 2])));
      i += 3;
      continue;
    }
    row.cells[row.width++] = Cell{glyphs[i], foreground, background};
  }
  return row;
}

/// The picture of `row`: a bracket before its first cell and wherever the colours change.
inline std::string pictureOf(const Row& row) {
  static constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string picture;
  const Cell* previous = nullptr;
  for (const Cell& cell : row.used()) {
    if (previous == nullptr || previous->foreground != cell.foreground ||
        previous->background != cell.background) {
      picture += '[';
      picture += kDigits[cell.background & 15];
      picture += kDigits[cell.foreground & 15];
      picture += ']';
    }
    previous = &cell;
    appendUtf8(picture, cell.glyph);
  }
  return picture;
}

/// Collects a writer's bytes; a flush shows as "<flush>".
class StringOutput final : public ByteOutput {
 public:
  void write(std::string_view bytes) override { text += bytes; }
  void flush() override { text += "<flush>"; }
  std::string text;
};

/// The row the renderer hands on at a pause: the board's prompt, light grey on black.
inline Row promptRow() {
  Row prompt;
  for (char32_t glyph : kPausePrompt) prompt.cells[prompt.width++] = Cell{glyph, 7, 0};
  return prompt;
}

/// The board's prompt in UTF-8.
inline std::string promptText() {
  std::string text;
  for (char32_t glyph : kPausePrompt) appendUtf8(text, glyph);
  return text;
}

}  // namespace morvidan::preview
