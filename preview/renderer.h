#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "preview/screen.h"

namespace morvidan::preview {

/// What the board's name macros stand for: @USER@ (the caller looking at the bulletin) and
/// @PREVON@ (the caller before them), as Unicode text.
struct MacroNames {
  std::u32string user;
  std::u32string previous;
};

/// The board's "press a key" prompt that @PAUSE@ shows.
inline constexpr std::u32string_view kPausePrompt = U"[Press a key to continue]";

/// Turns a bulletin (code page 437 text with display codes) into the screen the board shows,
/// handing each finished row to a ScreenSink as soon as it is known, so input of any size is
/// rendered in the room of one row.
///
/// Display codes: "@" with two hex digits and "@" sets the colour (first digit the background,
/// second the foreground; the colour carries on over line ends and screens, and starts as light
/// grey on black); "@CLS@" clears the screen, "@USER@" and "@PREVON@" insert the names,
/// "@PAUSE@" waits for a key. Anything else, a lone "@" included, is shown as it stands.
/// Line ends: CR goes back to column 1 of the row, LF (alone or after CR) ends the row; a
/// glyph written in the last column moves the cursor on to the next row, as on the board's
/// screen. Every other byte is a glyph (cp437Glyph). Never fails.
class Renderer {
 public:
  Renderer(ScreenSink& sink, MacroNames names);

  /// Renders the next bytes of the bulletin; a code may be split across calls.
  void feed(std::string_view bytes);
  /// Ends the bulletin: an unfinished code is shown as it stands, a row begun is handed on,
  /// then the sink's end().
  void finish();

  /// How many bytes 0 (NUL) the input held: none is in a bulletin.
  std::uint64_t nulBytes() const { return nulBytes_; }

 private:
  void take(unsigned char byte);
  void flushPending();
  void plain(unsigned char byte);
  void put(char32_t glyph);
  void putText(std::u32string_view text);
  void endRow();
  void applyCode(std::string_view code);

  ScreenSink& sink_;
  MacroNames names_;
  // An "@" code begun and not yet complete: at most as long as the longest code.
  std::string pending_;
  Colour foreground_ = 7;
  Colour background_ = 0;
  Row row_;
  int column_ = 0;
  // A glyph has been written in the current row since it began.
  bool touched_ = false;
  // The current row is the one the pause prompt stood in; its line end was shown with it.
  bool afterPause_ = false;
  std::uint64_t nulBytes_ = 0;
};

}  // namespace morvidan::preview
