/*
 * Drives the writer with short lists of event strings and compares the resulting page text. The
 * helper page turns the strings into calls and finishes with end, so a test sees a complete page.
 * The parameterised cases compare the body exactly, while the other tests search for single pieces
 * of the head, the style sheet and the pause row.
 */
#include "preview/html_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/screen_rows.h"

namespace morvidan::preview {
namespace {

// The strings <cls> and <pause> stand for calls; anything else becomes a row through rowOf. As the
// expected bodies show, a mark such as [4E] sets background 4 and foreground E, and unmarked text
// has foreground 7 on background 0.
std::string page(const std::vector<std::string>& events, std::string_view title = "T") {
  StringOutput out;
  HtmlWriter writer(out, title);
  for (const std::string& event : events) {
    if (event == "<cls>") {
      writer.clearScreen();
    } else if (event == "<pause>") {
      writer.pause(promptRow());
    } else {
      writer.row(rowOf(event));
    }
  }
  writer.end();
  return out.text;
}

TEST(HtmlWriter, StandalonePageWithEscapedTitle) {
  std::string html = page({"x"}, "<Board & \"Co\">");
  EXPECT_TRUE(
      html.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
                       "<meta charset=\"utf-8\">\n"));
  EXPECT_NE(html.find("<title>&lt;Board &amp; &quot;Co&quot;&gt;</title>"), std::string::npos);
  // The mark <flush> behind the closing tag shows that end flushes after the last bytes, not
  // before them.
  EXPECT_TRUE(html.ends_with("</body>\n</html>\n<flush>"));
  // Any of these pieces would make a browser load something from outside the page, so they may
  // appear neither in the markup nor in the styles.
  for (std::string_view external : {"src=", "href=", "url(", "@import", "<script", "<link"}) {
    EXPECT_EQ(html.find(external), std::string::npos) << external;
  }
}

TEST(HtmlWriter, ExactPaletteOfSixteenColours) {
  const char* palette[16] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                             "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                             "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};
  // No events are needed here, because the constructor already writes the whole style sheet.
  std::string html = page({});
  const char* digits = "0123456789ABCDEF";
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(cgaColour(static_cast<Colour>(colour)), palette[colour]);
    std::string foreground = std::string(".f") + digits[colour] + "{color:" + palette[colour] + "}";
    std::string background =
        std::string(".b") + digits[colour] + "{background:" + palette[colour] + "}";
    EXPECT_NE(html.find(foreground), std::string::npos) << foreground;
    EXPECT_NE(html.find(background), std::string::npos) << background;
  }
}

struct HtmlCase {
  const char* name;
  std::vector<std::string> events;
  std::string body;  // the page between <body> and </body>
};

// Lets a failing case print its name instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const HtmlCase& c) { return out << c.name; }

class HtmlBodies : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlBodies, WritesBody) {
  std::string html = page(GetParam().events);
  // Seven is the length of the body tag with its line end, so the comparison starts at the first
  // byte of the grid.
  std::size_t start = html.find("<body>\n") + 7;
  std::size_t stop = html.find("</body>");
  // Must hold before the subtraction below: the positions are unsigned, and a start behind the
  // stop would wrap to a huge length.
  ASSERT_LT(start, stop);
  EXPECT_EQ(html.substr(start, stop - start), GetParam().body);
}

// The rows of one screen share a grid, and a clear closes it without opening the next, which waits
// for a row. That is why a clear ahead of the first row leaves no trace.
INSTANTIATE_TEST_SUITE_P(
    Page, HtmlBodies,
    ::testing::Values(
        HtmlCase{"one span a colour run",
                 {"[4E]MORV[0C]!!"},
                 "<div class=\"screen\">\n<div><span class=\"fE b4\">MORV</span>"
                 "<span class=\"fC b0\">!!</span></div>\n</div>\n"},
        HtmlCase{"text escaped",
                 {"<a&b>"},
                 "<div class=\"screen\">\n<div><span class=\"f7 b0\">&lt;a&amp;b&gt;</span>"
                 "</div>\n</div>\n"},
        HtmlCase{"empty row keeps its place",
                 {"", "x"},
                 "<div class=\"screen\">\n<div></div>\n<div><span class=\"f7 b0\">x</span>"
                 "</div>\n</div>\n"},
        HtmlCase{"nothing gives an empty screen", {}, "<div class=\"screen\"></div>\n"},
        HtmlCase{"clear before anything starts no screen",
                 {"<cls>", "a"},
                 "<div class=\"screen\">\n<div><span class=\"f7 b0\">a</span></div>\n</div>\n"},
        HtmlCase{"clear starts a new screen",
                 {"a", "<cls>", "b"},
                 "<div class=\"screen\">\n<div><span class=\"f7 b0\">a</span></div>\n</div>\n"
                 "<div class=\"screen\">\n<div><span class=\"f7 b0\">b</span></div>\n</div>\n"}));

// The prompt is coloured and escaped like any row; the class on its div is what the outline in the
// style sheet hangs on.
TEST(HtmlWriter, PauseIsAMarkedRow) {
  std::string html = page({"a", "<pause>"});
  EXPECT_NE(
      html.find("<div class=\"pause\"><span class=\"f7 b0\">" + promptText() + "</span></div>\n"),
      std::string::npos);
  EXPECT_NE(html.find(".pause{"), std::string::npos);
}

}  // namespace
}  // namespace morvidan::preview
