/*
 * Interprets a bulletin byte by byte and builds the screen row by row. take() holds back an "@"
 * and what follows it in pending_ until matchCode() can tell: a whole code goes to applyCode(),
 * anything else is shown through plain(). Glyphs end up in put(), which fills the single row that
 * endRow() hands to the sink and then reuses. finish() has to come last, because bytes still held
 * back at the end of the input are let go only there.
 */
#include "preview/renderer.h"

#include <algorithm>
#include <array>
#include <utility>

#include "preview/cp437.h"

namespace morvidan::preview {

namespace {

constexpr std::array<std::string_view, 4> kMacros = {"@CLS@", "@USER@", "@PREVON@", "@PAUSE@"};
// "@" + two hex digits + "@".
constexpr std::size_t kColourCodeLength = 4;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

enum class Match { none, partial, whole };

Match matchColourCode(std::string_view text) {
  if (text.size() > kColourCodeLength) return Match::none;
  // The "@" at index 0 is taken as given. "@4" is partial and "@4E@" whole, while "@4EE" is none
  // because index 3 must be "@".
  for (std::size_t i = 1; i < text.size(); ++i) {
    bool fits = i == 3 ? text[i] == '@' : hexValue(text[i]) >= 0;
    if (!fits) return Match::none;
  }
  return text.size() == kColourCodeLength ? Match::whole : Match::partial;
}

// How `text` (which starts with "@") stands to the display codes.
Match matchCode(std::string_view text) {
  Match best = matchColourCode(text);
  for (std::string_view macro : kMacros) {
    if (!macro.starts_with(text)) continue;
    if (macro.size() == text.size()) return Match::whole;
    // "@U" fits no colour code but may still become "@USER@", so it is partial. This cannot hide a
    // whole colour code, as no macro has "@" at index 3.
    best = Match::partial;
  }
  return best;
}

}  // namespace

Renderer::Renderer(ScreenSink& sink, MacroNames names) : sink_(sink), names_(std::move(names)) {}

void Renderer::feed(std::string_view bytes) {
  for (char c : bytes) take(static_cast<unsigned char>(c));
}

void Renderer::finish() {
  while (!pending_.empty()) flushPending();
  // Checked after the flush, since a cut code such as "@0E" writes its glyphs only then.
  if (touched_) endRow();
  sink_.end();
}

void Renderer::take(unsigned char byte) {
  if (pending_.empty()) {
    if (byte == '@') {
      pending_ = "@";
    } else {
      plain(byte);
    }
    return;
  }
  pending_.push_back(static_cast<char>(byte));
  switch (matchCode(pending_)) {
    case Match::partial:
      return;
    case Match::whole: {
      std::string code = std::move(pending_);
      pending_.clear();
      applyCode(code);
      return;
    }
    case Match::none:
      flushPending();
      return;
  }
}

void Renderer::flushPending() {
  // The "@" that began no code stands as it is; what followed it may begin a code itself.
  std::string rest = pending_.substr(1);
  pending_.clear();
  plain('@');
  // This can fill pending_ again: of "@C@" the first two bytes are shown and the last begins a new
  // code. The rest is one byte shorter each time, so the recursion ends.
  for (char c : rest) take(static_cast<unsigned char>(c));
}

void Renderer::plain(unsigned char byte) {
  switch (byte) {
    case '\r':
      column_ = 0;
      return;
    case '\n':
      // The prompt's line was shown with the prompt; the line end that leaves it adds none.
      if (afterPause_ && !touched_) {
        afterPause_ = false;
        return;
      }
      endRow();
      return;
    case 0:
      ++nulBytes_;
      break;
    default:
      break;
  }
  put(cp437Glyph(byte));
}

void Renderer::put(char32_t glyph) {
  row_.cells[column_] = Cell{glyph, foreground_, background_};
  ++column_;
  // After a CR the cursor stands left of the width: "abcd", CR, "XY" leaves column_ at 2 and the
  // width at 4, so "cd" stays in the row.
  row_.width = std::max(row_.width, column_);
  touched_ = true;
  afterPause_ = false;
  // The screen moves the cursor on to the next row as soon as the last column is written.
  if (column_ == kScreenColumns) endRow();
}

void Renderer::putText(std::u32string_view text) {
  for (char32_t glyph : text) put(glyph);
}

void Renderer::endRow() {
  sink_.row(row_);
  // Old cells remain in the array but are not shown: columns are filled from 0 without gaps, so
  // those below the width are always new.
  row_.width = 0;
  column_ = 0;
  touched_ = false;
}

void Renderer::applyCode(std::string_view code) {
  if (code.size() == kColourCodeLength && code[3] == '@' && hexValue(code[1]) >= 0) {
    background_ = static_cast<Colour>(hexValue(code[1]));
    foreground_ = static_cast<Colour>(hexValue(code[2]));
  } else if (code == "@USER@") {
    putText(names_.user);
  } else if (code == "@PREVON@") {
    putText(names_.previous);
  } else if (code == "@CLS@") {
    if (touched_) endRow();
    afterPause_ = false;
    sink_.clearScreen();
  } else if (code == "@PAUSE@") {
    if (touched_) endRow();
    Row prompt;
    for (char32_t glyph : kPausePrompt) prompt.cells[prompt.width++] = Cell{glyph, 7, 0};
    sink_.pause(prompt);
    afterPause_ = true;
  }
}

}  // namespace morvidan::preview
