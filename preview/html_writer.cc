/*
 * Builds the web page as a stream of small strings, each handed to the ByteOutput as soon as it is
 * complete. The constructor writes the head and style sheet, each row becomes one div, and end()
 * closes the page, so nothing may be sent after it. screenOpen_ ties the calls together: the first
 * row after the start or after a clear opens a grid, and clearScreen or end closes it.
 */
#include "preview/html_writer.h"

#include <array>

#include "preview/unicode_text.h"

namespace morvidan::preview {

namespace {

constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

void appendEscaped(std::string& out, char32_t glyph) {
  switch (glyph) {
    case U'&':
      out += "&amp;";
      return;
    case U'<':
      out += "&lt;";
      return;
    case U'>':
      out += "&gt;";
      return;
    case U'"':
      out += "&quot;";
      return;
    default:
      appendUtf8(out, glyph);
  }
}

// The style sheet: a row is exactly one line high, and each span's background fills it.
std::string styleSheet() {
  // The pause mark is an outline because an outline takes no room in the layout; a border would
  // add to the row's height.
  std::string css =
      "body{margin:0;padding:8px;background:#000000}\n"
      ".screen{font:16px/18px \"DejaVu Sans Mono\",\"Liberation Mono\",Consolas,monospace;"
      "font-variant-ligatures:none;width:80ch;background:#000000;"
      "color:#AAAAAA}\n"
      ".screen+.screen{margin-top:18px;border-top:1px dashed #555555}\n"
      ".screen>div{height:18px;overflow:hidden;white-space:pre}\n"
      ".screen span{display:inline-block;height:18px;vertical-align:top}\n"
      ".pause{outline:1px dashed #AAAAAA;outline-offset:-1px}\n";
  return css + colourStyleRules();
}

}  // namespace

// The mask keeps the index inside the table: 17 gives entry 1.
std::string_view cgaColour(Colour colour) { return kPalette[colour & 15]; }

std::string colourStyleRules() {
  std::string css;
  for (int colour = 0; colour < 16; ++colour) {
    css += ".f";
    // The digits come from the same table as in colourClasses, so rule and class agree in case
    // too: colour 10 is ".fA" here and "fA" there.
    css += kHexDigits[colour];
    css += "{color:" + std::string(kPalette[colour]) + "}.b";
    css += kHexDigits[colour];
    css += "{background:" + std::string(kPalette[colour]) + "}\n";
  }
  return css;
}

std::string colourClasses(Colour foreground, Colour background) {
  std::string classes = "f";
  classes += kHexDigits[foreground & 15];
  classes += " b";
  classes += kHexDigits[background & 15];
  return classes;
}

HtmlWriter::HtmlWriter(ByteOutput& out, std::string_view title) : out_(out) {
  std::string head =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  // Decoding first turns broken UTF-8 into U+FFFD; escaping then keeps a title such as "A<B" from
  // opening a tag.
  for (char32_t glyph : glyphsOfUtf8(title)) appendEscaped(head, glyph);
  head += "</title>\n<style>\n" + styleSheet() + "</style>\n</head>\n<body>\n";
  out_.write(head);
}

void HtmlWriter::writeRow(const Row& row, std::string_view rowClass) {
  std::string line;
  if (!screenOpen_) {
    line += "<div class=\"screen\">\n";
    screenOpen_ = true;
  }
  line += rowClass.empty() ? "<div>" : "<div class=\"" + std::string(rowClass) + "\">";
  // The cell before this one, null until the first. Two cells of 14 on 0 and one of 7 on 0 give
  // two spans, "fE b0" and "f7 b0"; an empty row gets no span.
  const Cell* current = nullptr;
  for (const Cell& cell : row.used()) {
    bool sameColours = current != nullptr && current->foreground == cell.foreground &&
                       current->background == cell.background;
    if (!sameColours) {
      if (current != nullptr) line += "</span>";
      line += "<span class=\"" + colourClasses(cell.foreground, cell.background) + "\">";
    }
    current = &cell;
    appendEscaped(line, cell.glyph);
  }
  if (current != nullptr) line += "</span>";
  line += "</div>\n";
  out_.write(line);
}

void HtmlWriter::row(const Row& row) { writeRow(row, ""); }

void HtmlWriter::pause(const Row& prompt) { writeRow(prompt, "pause"); }

void HtmlWriter::clearScreen() {
  // A clear before anything was shown starts no empty screen.
  if (!screenOpen_) return;
  out_.write("</div>\n");
  screenOpen_ = false;
}

void HtmlWriter::end() {
  // Without an open grid, as after a final clear or for empty input, an empty one stands for the
  // blank screen.
  std::string tail = screenOpen_ ? "</div>\n" : "<div class=\"screen\"></div>\n";
  out_.write(tail + "</body>\n</html>\n");
  out_.flush();
}

}  // namespace morvidan::preview
