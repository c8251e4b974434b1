/*
 * These tests check the glyph tables and converters by comparing them with literal glyphs and
 * bytes. Code page 437 bytes are looked up singly through `cp437Glyph` and as a string through
 * `glyphsOfCp437`. UTF-8 is checked in both directions: glyphs encoded by `appendUtf8`, and typed
 * bytes decoded by `glyphsOfUtf8`, damaged input included.
 */
#include "preview/unicode_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "preview/cp437.h"

namespace morvidan::preview {
namespace {

// Starts from an empty string, so a comparison sees just the bytes appended for `glyphs`.
std::string utf8Of(std::u32string_view glyphs) {
  std::string out;
  for (char32_t glyph : glyphs) appendUtf8(out, glyph);
  return out;
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    unsigned char byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '}, {0x01, U'☺'},      {0x0D, U'♪'}, {0x1A, U'→'}, {0x1F, U'▼'}, {0x20, U' '},
      {'A', U'A'},  {'~', U'~'},       {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'}, {0xA9, U'⌐'},
      {0xB0, U'░'}, {0xB3, U'│'},      {0xC4, U'─'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xDB, U'█'},
      {0xDF, U'▀'}, {0xE1, U'ß'},      {0xE6, U'µ'}, {0xEC, U'∞'}, {0xF9, U'∙'}, {0xFA, U'·'},
      {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  // The cast to int makes a failure print the byte's number instead of a raw character.
  for (const Case& c : cases) EXPECT_EQ(cp437Glyph(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437, EveryByteHasAGlyphOfItsOwn) {
  // Only byte 0 shares its glyph, the blank, with byte 32; no byte reaches a terminal as a
  // control character.
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 repeats the blank of byte 32. The counter is an int since an
  // unsigned char would wrap from 255 to 0 and never end the loop.
  for (int byte = 1; byte < 256; ++byte) {
    char32_t glyph = cp437Glyph(static_cast<unsigned char>(byte));
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << byte << " repeats a glyph";
    // The bound stops below 0xA0 because byte 0xFF rightly gives U+00A0.
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "byte " << byte;
  }
  EXPECT_EQ(cp437Glyph(0), U' ');
}

// Covers the encoded lengths from one to four bytes, then a surrogate and a value above U+10FFFF.
// For example, U+00E9 splits into the bits 00011 and 101001, giving C3 A9.
TEST(Utf8, Encoding) {
  EXPECT_EQ(utf8Of(U"A"), "A");
  EXPECT_EQ(utf8Of(U"é"), "\xC3\xA9");
  EXPECT_EQ(utf8Of(U"─"), "\xE2\x94\x80");
  EXPECT_EQ(utf8Of(U"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8Of(std::u32string(1, char32_t{0xD800})), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8Of(std::u32string(1, char32_t{0x110000})), "\xEF\xBF\xBD");
}

TEST(Utf8, GlyphsOfTypedText) {
  struct Case {
    const char* name;
    std::string text;
    std::u32string glyphs;
  };
  // The expected counts fix how decoding resumes after an error: it moves on by one byte, so the
  // cut sequence E2 94 gives two U+FFFD, and in E2 followed by "x" the letter survives. C2 9B is a
  // valid sequence for one control character, so it gives a single U+FFFD.
  const Case cases[] = {
      {"ascii", "Bob", U"Bob"},
      {"accents and symbols", "Zoë ─ \xF0\x9F\x98\x80", U"Zoë ─ \U0001F600"},
      {"replacement character kept", "\xEF\xBF\xBD", U"\uFFFD"},
      {"stray continuation byte", "a\x80z", U"a\uFFFDz"},
      {"invalid lead byte", "\xFF", U"\uFFFD"},
      {"cut sequence", "\xE2\x94", U"\uFFFD\uFFFD"},
      {"broken sequence then a letter", "\xE2x", U"\uFFFDx"},
      {"overlong form", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"controls become pictures", "\x1b[2J\x07", U"←[2J•"},
      {"C1 control", "\xC2\x9B", U"\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(glyphsOfUtf8(c.text), c.glyphs) << c.name;
}

TEST(Cp437Text, GlyphsOfStoredName) { EXPECT_EQ(glyphsOfCp437("J\x81rgen \xC4"), U"Jürgen ─"); }

}  // namespace
}  // namespace morvidan::preview
