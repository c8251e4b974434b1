#include "feed/text.h"

#include <optional>

#include "preview/cp437.h"
#include "preview/renderer.h"
#include "preview/unicode_text.h"

namespace morvidan::feed {

namespace {

// The glyph journalText gives each byte.
char32_t journalGlyph(unsigned char byte) {
  return byte < 0x80 ? char32_t{byte} : preview::cp437Glyph(byte);
}

// The code points of UTF-8 text; nothing when a sequence is broken, overlong or a surrogate.
std::optional<std::u32string> codePointsOf(std::string_view text) {
  std::u32string points;
  for (std::size_t at = 0; at < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return std::nullopt;
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
      unsigned char next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      value = (value << 6) | (next & 0x3F);
    }
    static constexpr char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLowest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      return std::nullopt;
    points.push_back(value);
    at += static_cast<std::size_t>(length);
  }
  return points;
}

// Collects the glyphs of every row the renderer hands on, one after another.
class GlyphCollector : public preview::ScreenSink {
 public:
  void row(const preview::Row& row) override {
    for (const preview::Cell& cell : row.used()) preview::appendUtf8(text, cell.glyph);
  }
  void pause(const preview::Row&) override {}
  void clearScreen() override {}
  void end() override {}
  std::string text;
};

}  // namespace

std::string journalText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) preview::appendUtf8(text, journalGlyph(static_cast<unsigned char>(c)));
  return text;
}

std::optional<std::string> bytesOfJournalText(std::string_view text) {
  std::optional<std::u32string> points = codePointsOf(text);
  if (!points) return std::nullopt;
  std::string bytes;
  bytes.reserve(points->size());
  for (char32_t point : *points) {
    if (point < 0x80) {
      bytes.push_back(static_cast<char>(point));
      continue;
    }
    bool found = false;
    for (int byte = 0x80; byte <= 0xFF && !found; ++byte) {
      if (preview::cp437Glyph(static_cast<unsigned char>(byte)) != point) continue;
      bytes.push_back(static_cast<char>(byte));
      found = true;
    }
    if (!found) return std::nullopt;
  }
  return bytes;
}

std::string shownText(std::string_view bytes) {
  // The board's own renderer takes the codes out, as the bulletin shows the line. A line end
  // inside a value would start a new row: it is shown as its picture instead.
  GlyphCollector collector;
  std::optional<preview::Renderer> renderer(std::in_place, collector, preview::MacroNames{});
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      renderer->finish();
      preview::appendUtf8(collector.text, preview::cp437Glyph(static_cast<unsigned char>(c)));
      renderer.emplace(collector, preview::MacroNames{});
      continue;
    }
    renderer->feed(std::string_view(&c, 1));
  }
  renderer->finish();
  return collector.text;
}

}  // namespace morvidan::feed
