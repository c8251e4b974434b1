/*
 * Parses the SVG and HTML that the views return and checks what a reader would see: shapes inside
 * the picture, bars in proportion, tooltips, rows and the number of graphs. checkedBars does the
 * geometry for one graph and hands back the bars' tooltips, so the tests can compare both their
 * number and their words. Text widths are estimated from the font size by extentOfText, as nothing
 * is rendered. The page is read as XML, which also proves that its tags are balanced.
 */
#include "stats/web_views.h"

#include <gtest/gtest.h>

#include <functional>
#include <pugixml.hpp>

#include "preview/unicode_text.h"

namespace morvidan::stats {
namespace {

Call call(const std::string& date, int hour, std::string name, std::string node = "1") {
  Call made;
  made.date = date;
  made.hour = hour;
  made.name = std::move(name);
  made.node = std::move(node);
  return made;
}

// In SVG y grows downwards, so top is the smaller of the two heights.
struct Box {
  double left, top, right, bottom;
};

// Where a text element's glyphs may reach: its anchor, and a glyph as wide as 0.6 of the
// font's size (the monospace fonts' advance) from its baseline up a size and down a quarter.
Box extentOfText(const pugi::xml_node& text) {
  double x = text.attribute("x").as_double();
  double y = text.attribute("y").as_double();
  double size = text.attribute("font-size").as_double();
  // Glyphs are counted, not bytes. The axis number 1000000 at size 12 is 0.6 * 12 * 7 = 50.4
  // pixels wide; ending at x = 66, it starts at 15.6 and stays in the picture.
  double width = 0.6 * size * double(preview::glyphsOfUtf8(text.text().get()).size());
  std::string anchor = text.attribute("text-anchor").as_string();
  double left = anchor == "middle" ? x - width / 2 : anchor == "end" ? x - width : x;
  return {left, y - size, left + width, y + size / 4};
}

// Checks the SVG of one graph: XML, the picture's size, every shape and text inside it, the
// bars inside the plot; returns the bars' tooltips.
std::vector<std::string> checkedBars(const std::string& svg, const std::string& label) {
  SCOPED_TRACE(label);
  pugi::xml_document document;
  pugi::xml_parse_result parsed = document.load_string(svg.c_str());
  EXPECT_TRUE(parsed) << parsed.description();
  pugi::xml_node root = document.child("svg");
  EXPECT_EQ(root.attribute("width").as_int(), kGraphWidth);
  EXPECT_EQ(root.attribute("height").as_int(), kGraphHeight);
  EXPECT_STREQ(root.attribute("xmlns").as_string(), "http://www.w3.org/2000/svg");
  std::vector<std::string> bars;
  // EXPECT rather than ASSERT, so one run reports every shape that sticks out; GoogleTest's ASSERT
  // macros also cannot be used in a function that returns a value.
  auto inside = [&](const Box& box, const std::string& what) {
    EXPECT_GE(box.left, 0) << what;
    EXPECT_GE(box.top, 0) << what;
    EXPECT_LE(box.right, kGraphWidth) << what;
    EXPECT_LE(box.bottom, kGraphHeight) << what;
  };
  for (pugi::xml_node node : root.children()) {
    std::string name = node.name();
    if (name == "rect") {
      double x = node.attribute("x").as_double(), y = node.attribute("y").as_double();
      Box box{x, y, x + node.attribute("width").as_double(),
              y + node.attribute("height").as_double()};
      inside(box, "rect");
      // The background is a rect as well, but has no title; a title is what marks a bar.
      if (pugi::xml_node tip = node.child("title")) {
        bars.push_back(tip.text().get());
        // The graph's heading has its baseline at 28 and the plot starts at 48, so a full-height
        // bar passes and one that grows into the heading does not.
        EXPECT_GE(box.top, 40) << "a bar over the title: " << tip.text().get();
        // One call beside a million would be about 0.0002 pixels high by proportion alone; the
        // least height of one pixel is what passes here.
        EXPECT_GT(box.bottom - box.top, 0.5) << tip.text().get();
      }
    } else if (name == "text") {
      inside(extentOfText(node), node.text().get());
    } else if (name == "line") {
      // Works because the lines are drawn from left to right and from top to bottom. One drawn the
      // other way would have its ends checked against the wrong borders.
      inside({node.attribute("x1").as_double(), node.attribute("y1").as_double(),
              node.attribute("x2").as_double(), node.attribute("y2").as_double()},
             "line");
    }
  }
  return bars;
}

// `calls` fills a new summary; the three numbers are the bars expected, and an hour, day or node
// without calls has none.
struct GraphCase {
  std::string label;
  std::function<void(Summary&)> calls;
  std::size_t hourBars, dayBars, nodeBars;
};

TEST(WebViewsTest, GraphsStayInsideTheirPictureAtAnyCount) {
  const GraphCase cases[] = {
      {"no calls", [](Summary&) {}, 0, 0, 0},
      {"one call", [](Summary& s) { s.add(call("2027-01-02", 23, "JOHN")); }, 1, 1, 1},
      {"a million calls at one hour",
       [](Summary& s) {
         // The million calls share one hour, day and node. The single call adds a second hour and,
         // on the first of the graph's 28 days, a second day, but falls on the same default node:
         // 2, 2 and 1 bars.
         Call many = call("2027-01-02", 0, std::string(30, 'M'));
         for (int i = 0; i < 1000000; ++i) s.add(many);
         s.add(call("2026-12-06", 12, "ONE"));
       },
       2, 2, 1},
      {"40 nodes of long labels",
       [](Summary& s) {
         // i % 24 reaches all 24 hours, the dates alternate between 01-01 and 01-02, and each
         // label is distinct: 24, 2 and 40 bars. The labels are longer than their slots, which
         // puts the cutting and skipping of labels to the test.
         for (int i = 0; i < 40; ++i)
           s.add(call("2027-01-0" + std::to_string(1 + i % 2), i % 24, "X",
                      "NODE-WITH-A-LONG-LABEL-" + std::to_string(i)));
       },
       24, 2, 40},
  };
  for (const GraphCase& graph : cases) {
    Summary summary(Period{true, "2027-01-02", 30});
    graph.calls(summary);
    EXPECT_EQ(checkedBars(graphSvg(summary, Graph::hours), graph.label + ", hours").size(),
              graph.hourBars);
    EXPECT_EQ(checkedBars(graphSvg(summary, Graph::days), graph.label + ", days").size(),
              graph.dayBars);
    EXPECT_EQ(checkedBars(graphSvg(summary, Graph::nodes), graph.label + ", nodes").size(),
              graph.nodeBars);
  }
}

TEST(WebViewsTest, BarsAreAsHighAsTheirCountsAndSayThem) {
  Summary summary(Period{true, "2027-01-02", 30});
  for (int i = 0; i < 4; ++i) summary.add(call("2027-01-02", 9, "A"));
  summary.add(call("2027-01-01", 17, "A", "2"));
  std::string svg = graphSvg(summary, Graph::hours);
  std::vector<std::string> tips = checkedBars(svg, "hours");
  // The bars come in the order of the hours, and the 22 hours without calls leave none.
  EXPECT_EQ(tips, (std::vector<std::string>{"09:00: 4 calls", "17:00: 1 calls"}));
  pugi::xml_document document;
  document.load_string(svg.c_str());
  std::vector<double> heights;
  for (pugi::xml_node rect : document.child("svg").children("rect")) {
    if (rect.child("title")) heights.push_back(rect.attribute("height").as_double());
  }
  ASSERT_EQ(heights.size(), 2u);
  // The busiest hour fills the plot's 216 pixels, so one call out of four gets 54.
  EXPECT_DOUBLE_EQ(heights[0], 4 * heights[1]);
  EXPECT_EQ(checkedBars(graphSvg(summary, Graph::days), "days"),
            (std::vector<std::string>{"2027-01-01: 1 calls", "2027-01-02: 4 calls"}));
  EXPECT_EQ(checkedBars(graphSvg(summary, Graph::nodes), "nodes"),
            (std::vector<std::string>{"node 1: 4 calls", "node 2: 1 calls"}));
}

TEST(WebViewsTest, UndatedDaysSayWhyThereAreNoBars) {
  Summary summary(Period{false, "", 30});
  Call undated = call("", 3, "A");
  // The helper sets a date in every call, and an empty string is not the same as no date, so it is
  // cleared here.
  undated.date.reset();
  summary.add(undated);
  std::string svg = graphSvg(summary, Graph::days);
  EXPECT_TRUE(checkedBars(svg, "undated days").empty());
  EXPECT_NE(svg.find("No dates"), std::string::npos);
  EXPECT_EQ(checkedBars(graphSvg(summary, Graph::hours), "undated hours").size(), 1u);
}

// The page's nodes as a web browser's parser would take them: one element a tag.
pugi::xml_document pageDocument(const std::string& page) {
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
  pugi::xml_document document;
  // The doctype and its newline are 16 characters; the rest is parsed from the html element on.
  EXPECT_TRUE(document.load_string(page.substr(16).c_str()));
  return document;
}

TEST(WebViewsTest, PageHasTheTopCallersWholeAndTheGraphs) {
  Summary summary(Period{true, "2027-01-02", 30});
  std::string longName(29, 'L');
  longName += "\x8e";  // code page 437's A with diaeresis, the 30th character
  for (int i = 0; i < 3; ++i) summary.add(call("2027-01-02", 9, longName));
  summary.add(call("2027-01-02", 9, "</span><script>"));
  std::string page = statsPage(summary, "Frog's <b>Pond</b>");
  pugi::xml_document document = pageDocument(page);
  pugi::xml_node html = document.child("html");
  EXPECT_STREQ(html.child("head").child("title").text().get(), "Statistics of Frog's <b>Pond</b>");
  std::vector<std::string> rows;
  for (pugi::xml_node row : html.child("body").child("div").children("div"))
    rows.push_back(row.child("span").text().get());
  // The name fills its 30 columns, so nothing but the count's own padding, six spaces before the
  // 3, parts the two.
  EXPECT_NE(
      std::find(rows.begin(), rows.end(), " 1. " + std::string(29, 'L') + "\u00c4" + "      3"),
      rows.end());
  // The name is 15 characters long, hence 15 spaces up to column width. Reading it back whole as
  // the row's text shows that its markup did not become elements.
  EXPECT_NE(
      std::find(rows.begin(), rows.end(), " 2. </span><script>" + std::string(15, ' ') + "      1"),
      rows.end());
  // Looks at the raw page, where the caller's name has to stand escaped.
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  std::size_t graphs = 0;
  for (pugi::xml_node figure : html.child("body").children("figure")) {
    EXPECT_TRUE(figure.child("svg"));
    ++graphs;
  }
  EXPECT_EQ(graphs, 3u);
  // Without dates, no graph of days.
  Summary undated(Period{false, "", 30});
  // Nothing was added to this summary: the graphs of hours and nodes are drawn even without calls,
  // and only that of days is left out.
  pugi::xml_document other = pageDocument(statsPage(undated, "B"));
  graphs = 0;
  for (pugi::xml_node figure : other.child("html").child("body").children("figure")) {
    (void)figure;
    ++graphs;
  }
  EXPECT_EQ(graphs, 2u);
}

}  // namespace
}  // namespace morvidan::stats
