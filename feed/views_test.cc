/*
 * Builds journal entries with awkward names, feeds them to the filters and the three views, and
 * reads each document back with a parser (nlohmann::json or pugixml), so that a name breaking out
 * of its place shows as a parse failure or a changed structure. entryOf makes one entry from a
 * sequence number, and hostileEntries lines up the awkward names with one entry that has no
 * caller. The tests of shownEntries go through a journal file in a temporary directory; the view
 * tests hand their entries over directly.
 */
#include "feed/views.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "app/bulletin.h"
#include "feed/text.h"
#include "testsupport/temp_dir.h"

namespace morvidan::feed {
namespace {

// Names that try to leave their place in each format, and the code page's art (each fits
// the name's 30 columns).
const std::vector<std::string> kHostileNames = {
    "</title><script>x</script>",   "\"},{\"x\":",
    "A&amp;B <![CDATA[ ]]> --> '",  "\x01\x1b[2J\x7f\x07",
    "\xb0\xb1\xb2\xdb\xc9\xcd\xbb", "@0C@RED @USER@"};

// The id and the time follow from `seq` alone: 7 gives an id ending in 100000000007 and the day
// 2027-01-08. The day is 1 + seq % 9, so it stays one digit behind the "0" but starts again at 01
// with every ninth entry; order is therefore to be checked by seq, not by time.
JournalEntry entryOf(std::uint64_t seq, const std::string& name, const std::string& node = "1") {
  JournalEntry entry;
  entry.seq = seq;
  // Adding to a twelve-digit number keeps the id's last group at twelve digits without padding.
  entry.id = "1b4e28ba-2fa1-41d2-883f-" + std::to_string(100000000000 + seq);
  entry.time = "2027-01-0" + std::to_string(1 + seq % 9) + "T14:31:05+01:00";
  entry.caller = CallerRecord{"14:02", name, "14:31", "Welcome new user", node};
  entry.node = node;
  // Made from the caller record, so the record must be filled first for the line and the fields to
  // agree.
  entry.line = callerLine(*entry.caller);
  entry.source = {"/bbs/HISTORY1.TXT", 1, 2, 0, 10};
  return entry;
}

// entries[i] belongs to kHostileNames[i], and the entry without a caller comes last; the view
// tests index both lists side by side and rely on this.
std::vector<JournalEntry> hostileEntries() {
  std::vector<JournalEntry> entries;
  for (const std::string& name : kHostileNames)
    entries.push_back(entryOf(entries.size() + 1, name));
  JournalEntry other = entryOf(99, "");
  // Without a caller record only the raw line, the id and the time are left for a view to show.
  other.caller.reset();
  other.line = "A LINE OF <b>ANOTHER</b> LAYOUT";
  entries.push_back(other);
  return entries;
}

// The journal's name is in code page bytes and the hidden one in UTF-8: byte 0x90 is a capital E
// with acute, so U+00C9 matches it, while U+00E9 does not because only a-z are upper-cased.
TEST(ViewsTest, HideMatchesNamesAsTheProgramComparesThem) {
  const struct {
    std::string name;
    std::string hidden;
    bool matches;
  } cases[] = {
      {"SYSOP", "sysop", true},       {"SYSOP ", "  Sysop ", true},
      {"SYSOP", "SYSOP2", false},     {"THE SYSOP", "SYSOP", false},
      {"JOS\x90", "jos\u00c9", true}, {"JOS\x90", "jos\u00e9", false},
      {"@0E@SYSOP", "SYSOP", true},   {"", "", false},
  };
  for (const auto& c : cases) {
    // "OTHER" stands first in the list, so a match has to be found beyond the first hidden name.
    EXPECT_EQ(isHidden(entryOf(1, c.name), {"OTHER", c.hidden}), c.matches) << c.name;
  }
  // No caller record at all, unlike the last case above, whose record holds an empty name; an
  // empty hidden name must match neither.
  JournalEntry other = entryOf(1, "");
  other.caller.reset();
  EXPECT_FALSE(isHidden(other, {""}));
}

// The even calls are hidden. Taking the newest five (40 to 36) first and hiding afterwards would
// leave only 39 and 37, so the five expected numbers show that hidden calls do not use up the
// count.
TEST(ViewsTest, ShownEntriesLeaveHiddenCallersOutAndStillFillTheCount) {
  hosttest::TempDir dir;
  std::string text;
  for (std::uint64_t seq = 1; seq <= 40; ++seq)
    text += journalLine(entryOf(seq, seq % 2 == 0 ? "SYSOP" : "CALLER " + std::to_string(seq)));
  hosttest::writeHostFile(dir.host("CALLERS.JSONL"), text);
  ViewOptions options;
  options.count = 5;
  options.hide = {"sysop"};
  std::vector<JournalEntry> shown = shownEntries(JournalReader(dir.host("CALLERS.JSONL")), options);
  std::vector<std::uint64_t> seqs;
  for (const JournalEntry& entry : shown) seqs.push_back(entry.seq);
  EXPECT_EQ(seqs, (std::vector<std::uint64_t>{39, 37, 35, 33, 31}));
}

// A hook shows the one call it was run after, by the id the journal took for it.
TEST(ViewsTest, AnIdShowsOnlyThatCallAndHideStillHolds) {
  hosttest::TempDir dir;
  std::string text;
  // Only call 7 is by SYSOP, so the last two cases ask for the same id with and without hiding its
  // caller.
  for (std::uint64_t seq = 1; seq <= 40; ++seq)
    text += journalLine(entryOf(seq, seq == 7 ? "SYSOP" : "CALLER " + std::to_string(seq)));
  hosttest::writeHostFile(dir.host("CALLERS.JSONL"), text);
  const struct {
    std::uint64_t seq;  // whose id is asked; 0: an id no entry has
    std::vector<std::string> hide;
    std::vector<std::uint64_t> shown;
  } cases[] = {{3, {}, {3}}, {40, {}, {40}}, {0, {}, {}}, {7, {}, {7}}, {7, {"SYSOP"}, {}}};
  for (const auto& c : cases) {
    // The count stays at its default of 10, yet call 3 lies far behind the newest ten (40 to 31):
    // the id must be looked for in the older calls too.
    ViewOptions options;
    options.hide = c.hide;
    // An id depends only on the sequence number, so the empty name given here yields the id that
    // the journal holds. The id for 0 ends below 100000000000, where entryOf starts.
    options.id = c.seq == 0 ? "1b4e28ba-2fa1-41d2-883f-000000000000" : entryOf(c.seq, "").id;
    std::vector<std::uint64_t> seqs;
    for (const JournalEntry& entry :
         shownEntries(JournalReader(dir.host("CALLERS.JSONL")), options))
      seqs.push_back(entry.seq);
    EXPECT_EQ(seqs, c.shown) << c.seq;
  }
}

TEST(ViewsTest, JsonKeepsEveryNameAsText) {
  std::vector<JournalEntry> entries = hostileEntries();
  ViewOptions options;
  options.boardName = "Frog \"Pond\"\x01";
  nlohmann::json document = nlohmann::json::parse(jsonView(entries, options));
  // The control byte 0x01 comes out as its screen picture, U+263A, and the quotes survive the
  // round trip.
  EXPECT_EQ(document["board"]["name"], "Frog \"Pond\"\u263a");
  EXPECT_TRUE(document["board"]["url"].is_null());
  // The view takes the first entry's time, not the latest one: the first entry is of 2027-01-02,
  // while the sixth is of 2027-01-07.
  EXPECT_EQ(document["updated"], entries.front().time);
  ASSERT_EQ(document["callers"].size(), entries.size());
  for (std::size_t i = 0; i < kHostileNames.size(); ++i) {
    const nlohmann::json& caller = document["callers"][i];
    std::string expected = shownText(kHostileNames[i]);
    // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // everything is erased.
    expected.erase(expected.find_last_not_of(' ') + 1);
    EXPECT_EQ(caller["name"], expected);
    EXPECT_EQ(caller["id"], entries[i].id);
    EXPECT_EQ(caller["seq"], entries[i].seq);
    EXPECT_EQ(caller["comment"], "Welcome new user");
    EXPECT_EQ(caller["line"], shownText(entries[i].line));
  }
  // Spelled out as a literal, so that this check does not lean on shownText as the loop does.
  EXPECT_EQ(document["callers"][1]["name"], "\"},{\"x\":");
  EXPECT_EQ(document["callers"][5]["name"], "RED");  // the codes taken out
  const nlohmann::json& other = document["callers"].back();
  // A missing caller gives a null name, not an empty string, while the line is still kept as text.
  EXPECT_TRUE(other["name"].is_null());
  EXPECT_EQ(other["line"], "A LINE OF <b>ANOTHER</b> LAYOUT");
  EXPECT_TRUE(nlohmann::json::parse(jsonView({}, options))["updated"].is_null());
}

TEST(ViewsTest, AtomHasOneEntryACallWithItsIdAndDate) {
  std::vector<JournalEntry> entries = hostileEntries();
  ViewOptions options;
  options.boardName = "Frog's <Pond>";
  options.boardUrl = "https://bbs.example.org/?a=1&b=2";
  pugi::xml_document feed;
  // The parser undoes the escaping, so the values below are compared with the plain options and
  // entries.
  ASSERT_TRUE(feed.load_string(atomView(entries, options, "NOW").c_str()));
  pugi::xml_node root = feed.child("feed");
  EXPECT_STREQ(root.attribute("xmlns").value(), "http://www.w3.org/2005/Atom");
  EXPECT_EQ(root.child("id").text().as_string(), options.boardUrl);
  EXPECT_EQ(root.child("link").attribute("href").as_string(), options.boardUrl);
  EXPECT_EQ(root.child("author").child("name").text().as_string(), options.boardName);
  // "NOW" must not appear here; it counts only for the feed without entries at the end of the
  // test.
  EXPECT_EQ(root.child("updated").text().as_string(), entries.front().time);
  std::size_t index = 0;
  for (pugi::xml_node entry : root.children("entry")) {
    // Stops the test before entries[index] would read past the end if the feed had too many
    // entries; the comparison after the loop finds too few.
    ASSERT_LT(index, entries.size());
    EXPECT_EQ(entry.child("id").text().as_string(), "urn:uuid:" + entries[index].id);
    EXPECT_EQ(entry.child("updated").text().as_string(), entries[index].time);
    // The entry without a caller has no name for its title to begin with, so it is left out here.
    if (index < kHostileNames.size()) {
      std::string title = entry.child("title").text().as_string();
      // rfind with position 0 looks only at the start, which makes this a test for a prefix.
      EXPECT_EQ(title.rfind(shownName(entries[index]) + " on node 1", 0), 0u) << title;
    }
    ++index;
  }
  EXPECT_EQ(index, entries.size());
  pugi::xml_document empty;
  ASSERT_TRUE(empty.load_string(atomView({}, options, "NOW").c_str()));
  EXPECT_STREQ(empty.child("feed").child("updated").text().as_string(), "NOW");
}

TEST(ViewsTest, HtmlRowsShowTheLinesAsTextInTheBoardsColours) {
  std::vector<JournalEntry> entries = hostileEntries();
  ViewOptions options;
  options.boardName = "</title><script>";
  std::string page = htmlView(entries, options);
  // Must hold before the next step, which skips exactly these 16 characters (15 of the doctype and
  // the line feed) and parses the rest as XML.
  ASSERT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(page.c_str() + 16));
  // The board name and a caller's name hold a script tag and the last entry's line a b tag; an
  // unescaped one would turn up as an element.
  EXPECT_TRUE(document.select_nodes("//script").empty());
  EXPECT_TRUE(document.select_nodes("//b").empty());
  EXPECT_EQ(std::string(document.select_node("//title").node().text().as_string()),
            "Callers of </title><script>");
  pugi::xpath_node_set rows = document.select_nodes("//div[@class='call']");
  ASSERT_EQ(rows.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string text;
    for (pugi::xml_node span : rows[i].node().children("span")) text += span.text().as_string();
    // The spans joined give the first ten characters of the time, such as 2027-01-02, a blank and
    // the whole line, however the colours split it.
    EXPECT_EQ(text, entries[i].time.substr(0, 10) + " " + shownText(entries[i].line));
    if (i < kHostileNames.size() && kHostileNames[i].find('@') == std::string::npos) {
      // The name in the line's white, as the bulletin shows it (a name's own colour code
      // colours the rest of it).
      pugi::xml_node name = rows[i].node().find_child([&](pugi::xml_node span) {
        return std::string(span.attribute("class").value()) == "fF b0";
      });
      // Only a prefix is compared, since the span may go on after the name, for instance with its
      // padding. Without such a span the node is null and its text empty, which no name that shows
      // anything matches.
      EXPECT_EQ(std::string(name.text().as_string()).rfind(shownName(entries[i]), 0), 0u);
    }
  }
}

}  // namespace
}  // namespace morvidan::feed
