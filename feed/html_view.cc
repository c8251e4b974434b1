#include <pugixml.hpp>
#include <sstream>

#include "feed/text.h"
#include "feed/views.h"
#include "preview/html_writer.h"
#include "preview/renderer.h"
#include "preview/unicode_text.h"

namespace morvidan::feed {

namespace {

// The cells the board's screen shows for a line, its rows one after another.
class CellCollector : public preview::ScreenSink {
 public:
  void row(const preview::Row& row) override {
    cells.insert(cells.end(), row.used().begin(), row.used().end());
  }
  void pause(const preview::Row&) override {}
  void clearScreen() override {}
  void end() override {}
  std::vector<preview::Cell> cells;
};

// The page's style: the preview's screen (font, black, the sixteen colours).
std::string styleSheet() {
  std::string css =
      "body{margin:0;padding:8px;background:#000000}\n"
      ".screen{font:16px/18px 'DejaVu Sans Mono','Liberation Mono',Consolas,monospace;"
      "font-variant-ligatures:none;min-width:80ch;background:#000000;color:#AAAAAA}\n"
      ".screen div{height:18px;white-space:pre}\n"
      ".screen span{display:inline-block;height:18px;vertical-align:top}\n";
  return css + preview::colourStyleRules();
}

// A span of `text` in the colours of `cell`.
void addSpan(pugi::xml_node row, const preview::Cell& cell, const std::string& text) {
  pugi::xml_node span = row.append_child("span");
  span.append_attribute("class").set_value(
      preview::colourClasses(cell.foreground, cell.background).c_str());
  span.text().set(text.c_str());
}

// A row of the screen: the cells as spans, one a run of equal colours.
void addCells(pugi::xml_node row, const std::vector<preview::Cell>& cells) {
  std::string text;
  const preview::Cell* current = nullptr;
  for (const preview::Cell& cell : cells) {
    if (current != nullptr &&
        (current->foreground != cell.foreground || current->background != cell.background)) {
      addSpan(row, *current, text);
      text.clear();
    }
    current = &cell;
    preview::appendUtf8(text, cell.glyph);
  }
  if (current != nullptr) addSpan(row, *current, text);
}

std::vector<preview::Cell> cellsOf(std::string_view bytes) {
  CellCollector collector;
  preview::Renderer renderer(collector, {});
  renderer.feed(bytes);
  renderer.finish();
  return collector.cells;
}

std::vector<preview::Cell> cellsOfText(const std::string& utf8, preview::Colour foreground) {
  std::vector<preview::Cell> cells;
  for (char32_t glyph : preview::glyphsOfUtf8(utf8)) cells.push_back({glyph, foreground, 0});
  return cells;
}

}  // namespace

std::string htmlView(const std::vector<JournalEntry>& entries, const ViewOptions& options) {
  pugi::xml_document document;
  pugi::xml_node html = document.append_child("html");
  html.append_attribute("lang").set_value("en");
  pugi::xml_node head = html.append_child("head");
  head.append_child("meta").append_attribute("charset").set_value("utf-8");
  std::string title = "Callers of " + typedText(options.boardName);
  head.append_child("title").text().set(title.c_str());
  head.append_child("style").text().set(styleSheet().c_str());
  pugi::xml_node screen = html.append_child("body").append_child("div");
  screen.append_attribute("class").set_value("screen");
  addCells(screen.append_child("div"), cellsOfText(title, 14));
  for (const JournalEntry& entry : entries) {
    pugi::xml_node row = screen.append_child("div");
    row.append_attribute("class").set_value("call");
    // A line that stands alone escapes no colour code into the next: the board starts each
    // bulletin line in its own colours too.
    std::vector<preview::Cell> cells = cellsOfText(entry.time.substr(0, 10) + " ", 11);
    for (const preview::Cell& cell : cellsOf(entry.line)) cells.push_back(cell);
    addCells(row, cells);
  }
  if (entries.empty()) addCells(screen.append_child("div"), cellsOfText("No callers yet.", 7));
  std::ostringstream out;
  out << "<!DOCTYPE html>\n";
  // No empty element tags: a web page's parser reads <div/> as an opening tag.
  document.save(out, "",
                pugi::format_raw | pugi::format_no_declaration | pugi::format_no_empty_element_tags,
                pugi::encoding_utf8);
  out << "\n";
  return out.str();
}

}  // namespace morvidan::feed
