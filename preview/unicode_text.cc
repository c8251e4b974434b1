#include "preview/unicode_text.h"

#include "preview/cp437.h"

namespace morvidan::preview {

namespace {

constexpr char32_t kReplacement = U'\uFFFD';
// What decodeSequence gives for a broken sequence: no code point has this value.
constexpr char32_t kBroken = 0xFFFFFFFF;

// The length of the UTF-8 sequence led by `lead`, 0 when it leads none.
int sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The code point of the `length`-byte sequence at `text`, or kBroken when it is invalid.
char32_t decodeSequence(std::string_view text, int length) {
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  static constexpr char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
  char32_t value = static_cast<unsigned char>(text[0]) & kLeadMask[length];
  for (int i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return kBroken;
    value = (value << 6) | (next & 0x3F);
  }
  bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (value < kLowest[length] || value > 0x10FFFF || surrogate) return kBroken;
  return value;
}

char32_t shownGlyph(char32_t value) {
  if (value < 0x20 || value == 0x7F) return cp437Glyph(static_cast<unsigned char>(value));
  if (value >= 0x80 && value < 0xA0) return kReplacement;
  return value;
}

}  // namespace

void appendUtf8(std::string& out, char32_t glyph) {
  if (glyph > 0x10FFFF || (glyph >= 0xD800 && glyph <= 0xDFFF)) glyph = kReplacement;
  if (glyph < 0x80) {
    out.push_back(static_cast<char>(glyph));
  } else if (glyph < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (glyph >> 6)));
    out.push_back(static_cast<char>(0x80 | (glyph & 0x3F)));
  } else if (glyph < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (glyph >> 12)));
    out.push_back(static_cast<char>(0x80 | ((glyph >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (glyph & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (glyph >> 18)));
    out.push_back(static_cast<char>(0x80 | ((glyph >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((glyph >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (glyph & 0x3F)));
  }
}

std::u32string glyphsOfUtf8(std::string_view text) {
  std::u32string glyphs;
  std::size_t at = 0;
  while (at < text.size()) {
    int length = sequenceLength(static_cast<unsigned char>(text[at]));
    if (length == 0 || at + length > text.size()) {
      glyphs.push_back(kReplacement);
      ++at;
      continue;
    }
    char32_t value = decodeSequence(text.substr(at, length), length);
    if (value == kBroken) {
      // The bytes after a broken lead are looked at again, each as a lead of its own.
      glyphs.push_back(kReplacement);
      ++at;
      continue;
    }
    at += length;
    glyphs.push_back(shownGlyph(value));
  }
  return glyphs;
}

std::u32string glyphsOfCp437(std::string_view text) {
  std::u32string glyphs;
  for (char c : text) glyphs.push_back(cp437Glyph(static_cast<unsigned char>(c)));
  return glyphs;
}

}  // namespace morvidan::preview
