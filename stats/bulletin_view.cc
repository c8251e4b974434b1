/*
 * Lays out a Summary as bulletin screens in code page 437 with "@" display codes. Each section
 * function returns finished lines without knowing where they will stand; bulletinLines puts the
 * sections in order and screens() spreads them over pages, and bulletinText joins the result with
 * CR LF. Text is padded or cut before colour codes are added, because the codes take bytes but no
 * columns. Both kinds of bar are scaled by halfCells against the largest count of their own chart.
 */
#include "stats/bulletin_view.h"

#include <algorithm>

namespace morvidan::stats {

namespace {

// A colour lasts until the next code, over line ends as well, so the sections start every line
// that is not empty with a code of its own.
constexpr std::string_view kTitle = "@0E@";
constexpr std::string_view kLabel = "@0F@";
constexpr std::string_view kAxis = "@07@";
constexpr std::string_view kBar = "@0B@";
constexpr std::string_view kNodeBar = "@0A@";
constexpr std::string_view kRule = "@0C@";
constexpr char kFullBlock = '\xdb';
constexpr char kLowerHalf = '\xdc';
constexpr char kLeftHalf = '\xdd';
constexpr char kVertical = '\xb3';
constexpr char kCorner = '\xc0';
constexpr char kHorizontal = '\xc4';
constexpr std::size_t kLabelWidth = 6;  // the axis's numbers; the axis stands behind them
constexpr std::size_t kHourRows = 10;
constexpr std::size_t kDayRows = 8;
constexpr std::size_t kNodeBarColumns = 50;
constexpr std::size_t kNodeLabelWidth = 10;
constexpr std::size_t kNameColumns = 30;

using Lines = std::vector<std::string>;

std::string padLeft(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string padRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string trimmedRight(std::string text) {
  // For a text of blanks alone the search gives npos, and npos + 1 wraps to 0, which erases
  // everything.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A count in at most six columns: as it is up to 999999, else in millions with one decimal.
std::string countText(std::uint64_t count) {
  if (count < 1000000) return std::to_string(count);
  // Rounded to the nearest tenth of a million: 1234567 gives 12 and so "1.2M".
  std::uint64_t tenths = (count + 50000) / 100000;
  // From 1000.0 on the decimal would need a seventh column: 999950000 rounds to 10000 tenths and
  // is written "1000M".
  if (tenths >= 10000) return std::to_string((count + 500000) / 1000000) + "M";
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "M";
}

// A bar's length in half cells out of `cells` for `count` of `most`; a count above 0 shows.
std::uint64_t halfCells(std::uint64_t count, std::uint64_t most, std::size_t cells) {
  if (count == 0 || most == 0) return 0;
  // Adding most / 2 rounds to the nearest half cell: 3 of 7 in 10 cells is (60 + 3) / 7 = 9. The
  // largest count comes to exactly 2 * cells, so no bar outgrows its room.
  std::uint64_t halves = (count * 2 * cells + most / 2) / most;
  // 1 of 1000 in 10 cells rounds to 0 and is raised to 1, so that it differs from no calls.
  return std::max<std::uint64_t>(halves, 1);
}

// Rows of upright bars, `width` columns a bar and `gap` between, the axis's numbers at the
// left: the most at the top, 0 under the lowest row.
Lines uprightBars(const std::vector<std::uint64_t>& counts, std::size_t rows, std::size_t width,
                  std::size_t gap) {
  std::uint64_t most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
  Lines lines;
  for (std::size_t row = 0; row < rows; ++row) {
    // A bar of 9 halves fills the four lowest rows, where `below` is 0 to 6, and has a lower half
    // block in the fifth, where `below` is 8. The rows above stay blank.
    std::uint64_t below = 2 * (rows - 1 - row);  // the half cells under this row
    std::string bars;
    for (std::uint64_t count : counts) {
      std::uint64_t halves = halfCells(count, most, rows);
      char cell = halves >= below + 2 ? kFullBlock : halves == below + 1 ? kLowerHalf : ' ';
      bars.append(width, cell).append(gap, ' ');
    }
    std::string label = row == 0 ? countText(most) : "";
    lines.push_back(std::string(kLabel) + padLeft(label, kLabelWidth) + std::string(kAxis) +
                    kVertical + std::string(kBar) + trimmedRight(bars));
  }
  // No gap follows the last bar. The 24 hours at 2 + 1 columns make 71, which with the label and
  // the corner is 78 columns and stays clear of the wrap at 80.
  std::size_t axis = counts.size() * (width + gap) - gap;
  lines.push_back(std::string(kLabel) + padLeft("0", kLabelWidth) + std::string(kAxis) + kCorner +
                  std::string(axis, kHorizontal));
  return lines;
}

Lines totalsSection(const Summary& summary) {
  const Period& period = summary.period();
  std::string covered = period.dated
                            ? "  The last " + std::to_string(period.days) +
                                  " days: " + summary.firstDay() + " to " + period.today
                            : "  Every call in the nodes' history files (they hold no dates)";
  std::optional<std::uint64_t> average = summary.averageMinutes();
  Lines lines{
      std::string(kTitle) + std::string(27, ' ') + "MORVIDAN STATISTICS",
      "@0B@" + covered,
      std::string(kRule) + std::string(78, kHorizontal),
      std::string(kTitle) + "  Calls " + std::string(kLabel) + std::to_string(summary.calls()) +
          std::string(kTitle) + "   New users " + std::string(kLabel) +
          std::to_string(summary.newUsers()) + std::string(kTitle) + "   Uploads " +
          std::string(kLabel) + std::to_string(summary.uploads()) + std::string(kTitle) +
          "   Average call " + std::string(kLabel) +
          (average ? std::to_string(*average) + " min" : "unknown"),
      "",
      std::string(kTitle) + "  TOP CALLERS" + std::string(kNameColumns - 6, ' ') + "CALLS",
      std::string(kRule) + std::string(78, kHorizontal),
  };
  std::vector<TopCaller> top = summary.topCallers();
  for (std::size_t rank = 0; rank < top.size(); ++rank) {
    // The name is cut and then padded to the same width, so a long one cannot push its count out
    // of the column.
    lines.push_back(std::string(kLabel) + padLeft(std::to_string(rank + 1), 4) + ". " +
                    padRight(top[rank].name.substr(0, kNameColumns), kNameColumns) +
                    std::string(kBar) + padLeft(std::to_string(top[rank].calls), 8));
  }
  if (top.empty()) lines.push_back(std::string(kAxis) + "  No calls in these days.");
  return lines;
}

Lines hoursSection(const Summary& summary) {
  Lines lines{std::string(kTitle) + "  CALLS BY HOUR OF THE DAY", ""};
  std::vector<std::uint64_t> counts(summary.byHour().begin(), summary.byHour().end());
  // Two columns and a gap match the "00 " written for each hour below, which keeps every number
  // under its bar.
  for (std::string& line : uprightBars(counts, kHourRows, 2, 1)) lines.push_back(line);
  std::string hours;
  for (int hour = 0; hour < 24; ++hour) {
    hours += (hour < 10 ? "0" : "") + std::to_string(hour) + " ";
  }
  // The extra column is the one the upright axis line takes.
  lines.push_back(std::string(kTitle) + std::string(kLabelWidth + 1, ' ') + trimmedRight(hours));
  return lines;
}

Lines daysSection(const Summary& summary) {
  Lines lines{std::string(kTitle) + "  CALLS PER DAY, THE LAST FOUR WEEKS", ""};
  for (std::string& line : uprightBars(summary.perDay(), kDayRows, 1, 1)) lines.push_back(line);
  // A week's first day under its bar: "MM-DD", two columns a day.
  std::string days(static_cast<std::size_t>(kGraphDays) * 2, ' ');
  // Day 7 starts at column 14 of the string, since a bar and its gap take two. substr(5) drops the
  // year and its hyphen; the five characters left replace five blanks, so later labels keep their
  // places.
  for (std::size_t day = 0; day < static_cast<std::size_t>(kGraphDays); day += 7)
    days.replace(day * 2, 5, summary.dayOf(day).substr(5));
  lines.push_back(std::string(kTitle) + std::string(kLabelWidth + 1, ' ') + trimmedRight(days));
  return lines;
}

Lines nodesSection(const Summary& summary) {
  Lines lines{std::string(kTitle) + "  CALLS PER NODE", ""};
  auto nodes = summary.perNode();
  std::uint64_t most = 0;
  for (const auto& node : nodes) most = std::max(most, node.second);
  for (const auto& [label, count] : nodes) {
    // 50 cells are 100 halves, so one half is a hundredth of the busiest node's calls: 37 of 100
    // gives 18 full blocks and a left half.
    std::uint64_t halves = halfCells(count, most, kNodeBarColumns);
    std::string bar(static_cast<std::size_t>(halves / 2), kFullBlock);
    if (halves % 2 != 0) bar.push_back(kLeftHalf);
    // Name, label, count and the longest bar come to 7 + 10 + 8 + 1 + 50 = 76 columns for a count
    // of up to eight digits.
    lines.push_back(std::string(kLabel) + "  Node " +
                    padRight(label.substr(0, kNodeLabelWidth), kNodeLabelWidth) +
                    std::string(kBar) + padLeft(std::to_string(count), 8) + " " +
                    std::string(kNodeBar) + bar);
  }
  if (nodes.empty()) lines.push_back(std::string(kAxis) + "  No calls in these days.");
  return lines;
}

// The sections set out in screens: a section goes whole onto the screen it fits on, a blank
// line between two on one screen; one longer than a screen is cut where the screen is full.
Lines screens(const std::vector<Lines>& sections) {
  const std::size_t room = kScreenLines - 1;  // the @PAUSE@ line ends each screen
  std::vector<Lines> pages(1);
  for (const Lines& section : sections) {
    // This reference is good only until a page is added: emplace_back may move the pages, which is
    // why the lines after that call use pages.back() again.
    Lines& page = pages.back();
    // The blank line between sections counts too. If `room` were 24, a section of 12 lines would
    // not fit after 12 others, as it needs 13.
    std::size_t needed = section.size() + (page.empty() ? 0 : 1);
    if (!page.empty() && page.size() + needed > room) pages.emplace_back();
    if (!pages.back().empty()) pages.back().push_back("");
    for (const std::string& line : section) {
      // Tested before a line is added, not after, so a section that exactly fills the screen
      // leaves no empty page behind it.
      if (pages.back().size() == room) pages.emplace_back();
      pages.back().push_back(line);
    }
  }
  Lines lines;
  for (const Lines& page : pages) {
    // The clear shares the first line because a line of its own would cost a row. front() needs a
    // page with a line in it, which holds because each section begins with its title.
    lines.push_back("@CLS@" + page.front());
    lines.insert(lines.end(), page.begin() + 1, page.end());
    lines.push_back("@PAUSE@");
  }
  return lines;
}

}  // namespace

std::vector<std::string> bulletinLines(const Summary& summary) {
  std::vector<Lines> sections{totalsSection(summary), hoursSection(summary)};
  // Without dates there are no days to chart.
  if (summary.period().dated) sections.push_back(daysSection(summary));
  sections.push_back(nodesSection(summary));
  return screens(sections);
}

std::string bulletinText(const Summary& summary) {
  std::string text;
  for (const std::string& line : bulletinLines(summary)) text += line + "\r\n";
  return text;
}

std::size_t shownColumns(std::string_view line) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < line.size();) {
    // A result of 0 means no code starts here, so the byte is a glyph and takes a column: "@0E@AB"
    // counts 2.
    std::size_t code = displayCodeLength(line.substr(at));
    at += code != 0 ? code : 1;
    if (code == 0) ++columns;
  }
  return columns;
}

}  // namespace morvidan::stats
