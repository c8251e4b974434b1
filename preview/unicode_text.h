#pragma once

#include <string>
#include <string_view>

namespace morvidan::preview {

/// Appends `glyph` to `out` in UTF-8; a value that is no Unicode scalar gives U+FFFD.
void appendUtf8(std::string& out, char32_t glyph);

/// The glyphs of UTF-8 text typed by the user (a name on the command line): a byte that is no
/// part of a valid sequence gives U+FFFD, and control characters give the pictures the screen
/// shows for them, so that none reaches the terminal. Never fails.
std::u32string glyphsOfUtf8(std::string_view text);

/// The glyphs of code page 437 text (a name from the store), as cp437Glyph. Never fails.
std::u32string glyphsOfCp437(std::string_view text);

}  // namespace morvidan::preview
