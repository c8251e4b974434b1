/*
 * Draws a Summary as SVG bar graphs, and as an HTML page with the same graphs inside it. barsOf
 * turns the chosen counts into parallel lists of counts, labels and tooltips; addGraph draws them
 * into the node it is given, the document itself for graphSvg or a figure for statsPage. Both
 * build a pugixml tree and write it through saved, so text goes into the tree as plain UTF-8 and
 * is escaped on output. Node labels and callers' names are code page 437 bytes and pass through
 * utf8OfCp437 first.
 */
#include "stats/web_views.h"

#include <algorithm>
#include <pugixml.hpp>
#include <sstream>

#include "feed/views.h"
#include "preview/cp437.h"
#include "preview/html_writer.h"
#include "preview/unicode_text.h"

namespace morvidan::stats {

namespace {

// The plot's box inside the picture: room for the title above, the axis's numbers at the
// left, the labels under it, and half a label at the right.
constexpr int kLeft = 72;
// In the picture of 720 by 320 the plot runs from 72 to 672 across and from 48 to 264 down: 600
// pixels for the bars side by side, 216 for the tallest one.
constexpr int kRight = kGraphWidth - 48;
constexpr int kTop = 48;
constexpr int kBottom = kGraphHeight - 56;
constexpr int kLabelPixels = 8;  // a label's character at 12 pixels, wide enough for any font
// Cuts the label under a bar only; the bar's tooltip keeps the node's label whole.
constexpr std::size_t kNodeLabelLength = 10;

// The three lists run in parallel: addGraph walks counts and takes labels and names at the same
// index, so a new kind of graph has to add an entry to each of them for every bar.
struct Bars {
  std::string title;
  std::string axisName;
  std::vector<std::uint64_t> counts;
  std::vector<std::string> labels;  // one a bar; empty where none is shown
  std::vector<std::string> names;   // one a bar: what it counts, its tooltip
};

// Every byte is one character of its own. The cast matters where char is signed: a byte such as
// 0x8E would otherwise reach the glyph lookup as a negative number.
std::string utf8OfCp437(std::string_view bytes) {
  std::string text;
  for (char c : bytes)
    preview::appendUtf8(text, preview::cp437Glyph(static_cast<unsigned char>(c)));
  return text;
}

Bars barsOf(const Summary& summary, Graph graph) {
  Bars bars;
  switch (graph) {
    case Graph::hours:
      bars.title = "Calls by hour of the day";
      bars.axisName = "hour";
      bars.counts.assign(summary.byHour().begin(), summary.byHour().end());
      for (int hour = 0; hour < 24; ++hour) {
        std::string name = (hour < 10 ? "0" : "") + std::to_string(hour);
        // An hour's slot is 600 / 24 = 25 pixels wide, so labels at every third hour stand 75
        // pixels apart.
        bars.labels.push_back(hour % 3 == 0 ? name : "");
        bars.names.push_back(name + ":00");
      }
      break;
    case Graph::days:
      bars.title = "Calls per day, the last four weeks";
      bars.axisName = "day";
      // Empty for an undated summary, so no labels or names are made either; addGraph then writes
      // a notice instead of bars.
      bars.counts = summary.perDay();
      for (std::size_t day = 0; day < bars.counts.size(); ++day) {
        // Dropping the first five characters leaves month and day: 2026-12-06 becomes 12-06. Of 28
        // days, those at 0, 7, 14 and 21 get a label.
        bars.labels.push_back(day % 7 == 0 ? summary.dayOf(day).substr(5) : "");
        bars.names.push_back(summary.dayOf(day));
      }
      break;
    case Graph::nodes: {
      bars.title = "Calls per node";
      bars.axisName = "node";
      auto nodes = summary.perNode();
      // Labels as many as fit side by side: every n-th one.
      double slot = nodes.empty() ? 0 : double(kRight - kLeft) / double(nodes.size());
      // A label needs 10 * 8 + 8 = 88 pixels. With 40 nodes a slot has 15, so `every` grows to 6
      // (90 pixels) and nodes 0, 6, 12 and so on are labelled. The test for no nodes keeps a slot
      // of 0 from looping without end.
      std::size_t every = 1;
      while (!nodes.empty() && slot * double(every) < double(kNodeLabelLength * kLabelPixels + 8))
        ++every;
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        bars.counts.push_back(nodes[i].second);
        bars.names.push_back("node " + utf8OfCp437(nodes[i].first));
        // Cut while still code page 437, where ten bytes are ten characters; cutting the UTF-8
        // text could split a character.
        bars.labels.push_back(
            i % every == 0 ? utf8OfCp437(nodes[i].first.substr(0, kNodeLabelLength)) : "");
      }
      break;
    }
  }
  return bars;
}

// In SVG y is the text's baseline, not its top, and `anchor` says whether x is the start, middle
// or end of the text.
pugi::xml_node addText(pugi::xml_node parent, double x, double y, const std::string& text,
                       const char* anchor, int size, const char* colour) {
  pugi::xml_node node = parent.append_child("text");
  node.append_attribute("x").set_value(x);
  node.append_attribute("y").set_value(y);
  node.append_attribute("text-anchor").set_value(anchor);
  node.append_attribute("font-size").set_value(size);
  node.append_attribute("fill").set_value(colour);
  node.text().set(text.c_str());
  return node;
}

void addLine(pugi::xml_node parent, int x1, int y1, int x2, int y2, const char* colour) {
  pugi::xml_node line = parent.append_child("line");
  line.append_attribute("x1").set_value(x1);
  line.append_attribute("y1").set_value(y1);
  line.append_attribute("x2").set_value(x2);
  line.append_attribute("y2").set_value(y2);
  line.append_attribute("stroke").set_value(colour);
}

// Returns the element so that a bar can be given its tooltip as a child.
pugi::xml_node addRect(pugi::xml_node parent, double x, double y, double width, double height,
                       const char* colour) {
  pugi::xml_node rect = parent.append_child("rect");
  rect.append_attribute("x").set_value(x);
  rect.append_attribute("y").set_value(y);
  rect.append_attribute("width").set_value(width);
  rect.append_attribute("height").set_value(height);
  rect.append_attribute("fill").set_value(colour);
  return rect;
}

std::string colour(preview::Colour index) { return std::string(preview::cgaColour(index)); }

void addGraph(pugi::xml_node parent, const Summary& summary, Graph graph) {
  Bars bars = barsOf(summary, graph);
  // Kept as named strings because the drawing calls below take plain char pointers into them.
  const std::string title = colour(14), label = colour(15), axis = colour(7), bar = colour(11);
  pugi::xml_node svg = parent.append_child("svg");
  svg.append_attribute("xmlns").set_value("http://www.w3.org/2000/svg");
  svg.append_attribute("width").set_value(kGraphWidth);
  svg.append_attribute("height").set_value(kGraphHeight);
  svg.append_attribute("viewBox").set_value(
      ("0 0 " + std::to_string(kGraphWidth) + " " + std::to_string(kGraphHeight)).c_str());
  svg.append_attribute("font-family").set_value("DejaVu Sans Mono, Liberation Mono, monospace");
  svg.append_child("title").text().set(bars.title.c_str());
  // SVG paints in document order, so the background has to come before everything else that is
  // drawn.
  addRect(svg, 0, 0, kGraphWidth, kGraphHeight, colour(0).c_str());
  addText(svg, kGraphWidth / 2.0, 28, bars.title, "middle", 18, title.c_str());
  addLine(svg, kLeft, kTop, kLeft, kBottom, axis.c_str());
  addLine(svg, kLeft, kBottom, kRight, kBottom, axis.c_str());
  addText(svg, (kLeft + kRight) / 2.0, kGraphHeight - 12, bars.axisName, "middle", 12,
          axis.c_str());
  addText(svg, kLeft - 8, kTop - 8, "calls", "end", 12, axis.c_str());
  // Leaves before the scale is drawn: without dates there is not even a count of zero to show.
  if (!summary.period().dated && graph == Graph::days) {
    addText(svg, (kLeft + kRight) / 2.0, (kTop + kBottom) / 2.0,
            "No dates: the nodes' history files hold none", "middle", 14, label.c_str());
    return;
  }
  std::uint64_t most = 0;
  for (std::uint64_t count : bars.counts) most = std::max(most, count);
  addText(svg, kLeft - 6, kBottom + 4, "0", "end", 12, label.c_str());
  // With no calls counted the top of the axis would read 0 as well, so it gets neither number nor
  // tick.
  if (most > 0) {
    addText(svg, kLeft - 6, kTop + 4, std::to_string(most), "end", 12, label.c_str());
    addLine(svg, kLeft - 4, kTop, kLeft, kTop, axis.c_str());
  }
  // Reached by the graph of nodes when no call was counted, since the hours have 24 entries and
  // dated days 28. Returning here also keeps the slot's width below from dividing by zero.
  if (bars.counts.empty()) {
    addText(svg, (kLeft + kRight) / 2.0, (kTop + kBottom) / 2.0, "No calls in these days", "middle",
            14, label.c_str());
    return;
  }
  double slot = double(kRight - kLeft) / double(bars.counts.size());
  for (std::size_t i = 0; i < bars.counts.size(); ++i) {
    double x = kLeft + slot * double(i);
    if (bars.counts[i] > 0) {
      // A bar of one call still shows: a pixel at the least.
      double height = std::max(1.0, double(kBottom - kTop) * double(bars.counts[i]) / double(most));
      // The bar takes the middle 70 percent of its slot: for an hour, 17.5 of 25 pixels with 3.75
      // free on either side. As y grows downwards, it starts at kBottom - height and ends on the
      // axis.
      pugi::xml_node rect =
          addRect(svg, x + slot * 0.15, kBottom - height, slot * 0.7, height, bar.c_str());
      std::string tip = bars.names[i] + ": " + std::to_string(bars.counts[i]) + " calls";
      rect.append_child("title").text().set(tip.c_str());
    }
    if (!bars.labels[i].empty())
      addText(svg, x + slot / 2, kBottom + 18, bars.labels[i], "middle", 12, label.c_str());
  }
}

std::string saved(const pugi::xml_document& document, unsigned flags) {
  std::ostringstream out;
  // The indent string is empty, so format_indent gives line breaks without leading spaces.
  document.save(out, "", flags, pugi::encoding_utf8);
  return out.str();
}

// A row of text in the screen's look, in one colour.
void addRow(pugi::xml_node screen, const std::string& text, preview::Colour foreground) {
  // The div makes the row and its height, the span inside carries the colour.
  pugi::xml_node span = screen.append_child("div").append_child("span");
  span.append_attribute("class").set_value(preview::colourClasses(foreground, 0).c_str());
  span.text().set(text.c_str());
}

std::string styleSheet() {
  // pugixml writes &, < and > as entities, which a browser does not decode inside a style element,
  // so rules added here have to do without these characters.
  return "body{margin:0;padding:8px;background:#000000;color:#AAAAAA;"
         "font:16px/18px 'DejaVu Sans Mono','Liberation Mono',Consolas,monospace}\n"
         ".screen{min-width:80ch;font-variant-ligatures:none}\n"
         ".screen div{height:18px;white-space:pre}\n"
         "figure{margin:16px 0}\n" +
         preview::colourStyleRules();
}

// Fills up with spaces at the left or right until the text has `width` glyphs. Glyphs are counted,
// not bytes, because a letter such as Ä takes two bytes in UTF-8 and its column would come out one
// short. A text already that long is returned uncut.
std::string padded(std::string text, std::size_t width, bool left) {
  std::size_t length = preview::glyphsOfUtf8(text).size();
  if (length < width) text.insert(left ? 0 : text.size(), width - length, ' ');
  return text;
}

}  // namespace

std::string graphSvg(const Summary& summary, Graph graph) {
  pugi::xml_document document;
  addGraph(document, summary, graph);
  return saved(document, pugi::format_indent);
}

std::string statsPage(const Summary& summary, std::string_view boardName) {
  pugi::xml_document document;
  pugi::xml_node html = document.append_child("html");
  html.append_attribute("lang").set_value("en");
  pugi::xml_node head = html.append_child("head");
  head.append_child("meta").append_attribute("charset").set_value("utf-8");
  std::string title = "Statistics of " + feed::typedText(boardName);
  head.append_child("title").text().set(title.c_str());
  head.append_child("style").text().set(styleSheet().c_str());
  pugi::xml_node body = html.append_child("body");
  pugi::xml_node screen = body.append_child("div");
  screen.append_attribute("class").set_value("screen");
  addRow(screen, title, 14);
  const Period& period = summary.period();
  addRow(screen,
         period.dated ? "The last " + std::to_string(period.days) + " days: " + summary.firstDay() +
                            " to " + period.today
                      : "Every call in the nodes' history files (they hold no dates)",
         11);
  std::optional<std::uint64_t> average = summary.averageMinutes();
  addRow(screen,
         "Calls " + std::to_string(summary.calls()) + "   New users " +
             std::to_string(summary.newUsers()) + "   Uploads " +
             std::to_string(summary.uploads()) + "   Average call " +
             (average ? std::to_string(*average) + " min" : "unknown"),
         15);
  // An empty row still takes up a line, as the style sheet gives each row a fixed height.
  addRow(screen, "", 7);
  // The heading is 36 + 5 = 41 characters wide, as are the rows below: 2 for the rank, 2 for the
  // dot and space, 30 for the name and 7 for the count. Change one width and the other has to
  // follow.
  addRow(screen, padded("TOP CALLERS", 36, false) + "CALLS", 14);
  std::vector<TopCaller> top = summary.topCallers();
  for (std::size_t rank = 0; rank < top.size(); ++rank) {
    addRow(screen,
           padded(std::to_string(rank + 1), 2, true) + ". " +
               padded(utf8OfCp437(top[rank].name), 30, false) +
               padded(std::to_string(top[rank].calls), 7, true),
           15);
  }
  if (top.empty()) addRow(screen, "No calls in these days.", 7);
  for (Graph graph : {Graph::hours, Graph::days, Graph::nodes}) {
    if (graph == Graph::days && !period.dated) continue;
    addGraph(body.append_child("figure"), summary, graph);
  }
  // The doctype goes in front as text and the XML declaration is left out, because a browser wants
  // the doctype first. Raw output matters too: line breaks added inside the rows would show, since
  // their white space is preserved.
  std::string page = "<!DOCTYPE html>\n";
  // No empty element tags: a web page's parser reads <div/> as an opening tag.
  page += saved(document, pugi::format_raw | pugi::format_no_declaration |
                              pugi::format_no_empty_element_tags);
  return page + "\n";
}

}  // namespace morvidan::stats
