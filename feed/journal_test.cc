/*
 * Checks that a journal entry survives its way into a JSON line and back, that the line has a
 * fixed layout, and that JournalReader walks a file of such lines forwards by offset and backwards
 * from its end. entryNumber derives an entry from its seq and journalOf joins such entries into a
 * file's text, so expected names and offsets can be worked out. The reader tests write that text
 * into a TempDir of their own.
 */
#include "feed/journal.h"

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

namespace morvidan::feed {
namespace {
using namespace std::string_literals;

using hosttest::TempDir;
using hosttest::writeHostFile;

// Adding 100000000000 keeps the id's last group at twelve digits for small numbers: seq 7 gives
// 100000000007. The source offsets are made up, 70 to 80 for seq 7.
JournalEntry entryNumber(std::uint64_t seq, std::string name = "JOHN DOE") {
  JournalEntry entry;
  entry.seq = seq;
  entry.id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + seq);
  entry.time = "2027-01-02T14:31:05+01:00";
  entry.node = "1";
  entry.caller = CallerRecord{"14:02", name, "14:31", "", "1"};
  entry.line = "@0E@14:02 @0F@" + name;
  entry.source = {"/bbs/HISTORY1.TXT", 2049, 77, seq * 10, seq * 10 + 10};
  return entry;
}

TEST(JournalTest, EntriesGoThroughTheirLineUnchanged) {
  // The texts hold what could break out of a JSON string: quotes with braces, a backslash, control
  // bytes, and bytes above 0x7F that are no UTF-8 by themselves.
  std::vector<JournalEntry> entries = {entryNumber(1), entryNumber(2, "\"},{\"x\":"),
                                       entryNumber(3, "</title><script>\x01\x1b\r\t\\"),
                                       entryNumber(4, "\xb0\xb1\xb2\xdb\xc4 \xff\x7f")};
  // The s suffix keeps the leading zero byte; a plain literal would end there and give an empty
  // node.
  entries.back().node = "\x00N\xcd"s;
  JournalEntry other = entryNumber(5);
  other.caller.reset();
  other.line = "A LINE OF ANOTHER LAYOUT \x1a";
  entries.push_back(other);
  for (JournalEntry& entry : entries) {
    // The line has one node key for both fields, so only an entry whose two nodes agree can come
    // back equal.
    if (entry.caller) entry.caller->node = entry.node;
    std::string line = journalLine(entry);
    // find gives the first LF, so this also rules out a raw one inside a text, which would split
    // the entry into two lines.
    ASSERT_EQ(line.find('\n'), line.size() - 1) << line;
    std::optional<JournalEntry> back = parseJournalLine(line);
    ASSERT_TRUE(back.has_value()) << line;
    EXPECT_EQ(*back, entry) << line;
  }
}

TEST(JournalTest, LineLayoutIsTheDocumentedOne) {
  EXPECT_EQ(journalLine(entryNumber(7)),
            "{\"seq\":7,\"id\":\"00000000-0000-4000-8000-100000000007\","
            "\"time\":\"2027-01-02T14:31:05+01:00\",\"node\":\"1\",\"logOn\":\"14:02\","
            "\"name\":\"JOHN DOE\",\"logOff\":\"14:31\",\"comment\":\"\","
            "\"line\":\"@0E@14:02 @0F@JOHN DOE\",\"source\":{\"file\":\"/bbs/HISTORY1.TXT\","
            "\"device\":2049,\"inode\":77,\"start\":70,\"end\":80}}\n");
  // A line of another layout, and texts that JSON escapes or that are no ASCII.
  JournalEntry other = entryNumber(18446744073709551615ull);
  // Set by hand because the sum in entryNumber wraps at this seq: 18446744073709551615 +
  // 100000000000 gives 99999999999, one digit short.
  other.id = "00000000-0000-4000-8000-000000000000";
  other.caller.reset();
  other.line = "RAW";
  other.source = {"/b", 0, 0, 0, 0};
  EXPECT_EQ(journalLine(other),
            "{\"seq\":18446744073709551615,\"id\":\"00000000-0000-4000-8000-"
            "000000000000\",\"time\":\"2027-01-02T14:31:05+01:00\",\"node\":\"1\","
            "\"logOn\":null,\"name\":null,\"logOff\":null,\"comment\":null,\"line\":\"RAW\","
            "\"source\":{\"file\":\"/b\",\"device\":0,\"inode\":0,\"start\":0,\"end\":0}}\n");
  JournalEntry hostile = entryNumber(2, "A\"\\\x01\xdb");
  EXPECT_EQ(journalLine(hostile),
            "{\"seq\":2,\"id\":\"00000000-0000-4000-8000-100000000002\","
            "\"time\":\"2027-01-02T14:31:05+01:00\",\"node\":\"1\",\"logOn\":\"14:02\","
            "\"name\":\"A\\\"\\\\\\u0001\u2588\",\"logOff\":\"14:31\",\"comment\":\"\","
            "\"line\":\"@0E@14:02 @0F@A\\\"\\\\\\u0001\u2588\",\"source\":{\"file\":"
            "\"/bbs/HISTORY1.TXT\",\"device\":2049,\"inode\":77,\"start\":20,\"end\":30}}\n");
}

TEST(JournalTest, NoPartOfALineAndNoOtherLayoutIsAnEntry) {
  std::string whole = journalLine(entryNumber(3));
  // With the LF gone, each shorter prefix lacks at least the closing brace; otherwise the longest
  // one would be the complete object.
  whole.pop_back();
  for (std::size_t length = 0; length < whole.size(); ++length) {
    EXPECT_FALSE(parseJournalLine(whole.substr(0, length)).has_value()) << length;
  }
  // Each edit leaves well-formed JSON, so the refusal has to come from a check of types, keys or
  // characters, not from the syntax.
  const std::pair<std::string_view, std::string_view> edits[] = {
      {"\"seq\":3", "\"seq\":-3"},
      {"\"seq\":3", "\"seq\":\"3\""},
      {"\"name\":\"JOHN DOE\"", "\"name\":null"},  // one field null, not all four
      {"\"name\":\"JOHN DOE\"", "\"name\":\"\u20ac\""},
      {"\"inode\":77,", ""},
      {"\"line\"", "\"lines\""},
  };
  for (const auto& [from, to] : edits) {
    std::string edited = whole;
    std::size_t at = edited.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    edited.replace(at, from.size(), to);
    EXPECT_FALSE(parseJournalLine(edited).has_value()) << edited;
  }
  EXPECT_FALSE(parseJournalLine("[1,2]").has_value());
}

// The quick reading of the journal's own layout agrees with the JSON parser on the lines
// journalLine writes and on every line one byte away from them: a byte taken out, put in or
// changed anywhere, which makes lines of another form, no entry, or another entry.
TEST(JournalTest, QuickReadingAgreesWithTheJsonParserOnEveryNearbyLine) {
  // The third seq is the largest 64-bit number divided by ten: a 0 put in behind it still fits, a
  // 9 makes 18446744073709551619 and does not.
  std::vector<JournalEntry> entries = {entryNumber(1), entryNumber(2, "\xb0 \\\"\x01"),
                                       entryNumber(1844674407370955161)};
  JournalEntry other = entryNumber(4);
  other.caller.reset();
  entries.push_back(other);
  // A lone 0 makes the inserted digits matter: 90 is a number, but 00 and 09 have a leading zero,
  // which JSON forbids.
  entries.back().source.device = 0;
  for (const JournalEntry& entry : entries) {
    std::string line = journalLine(entry);
    line.pop_back();
    EXPECT_EQ(parseJournalLine(line), parseJournalLineAsJson(line)) << line;
    for (std::size_t at = 0; at <= line.size(); ++at) {
      std::vector<std::string> nearby;
      if (at < line.size()) nearby.push_back(std::string(line).erase(at, 1));
      for (char byte : {' ', '0', '9', '"', '\\', 'x', ',', '}', '\x7f', '\x80', '\n'}) {
        nearby.push_back(std::string(line).insert(at, 1, byte));
        if (at < line.size()) nearby.push_back(std::string(line).replace(at, 1, 1, byte));
      }
      for (const std::string& near : nearby) {
        ASSERT_EQ(parseJournalLine(near), parseJournalLineAsJson(near)) << near;
      }
    }
  }
}

// A journal of `count` entries, a torn line and a line of no entry among them.
std::string journalOf(std::uint64_t count) {
  std::string text;
  for (std::uint64_t seq = 1; seq <= count; ++seq) {
    text += journalLine(entryNumber(seq, "CALLER " + std::to_string(seq)));
    // For a count of 2000 this follows entry 1000, so it is the file's 1001st line, and each later
    // entry stands one line further down than its seq.
    if (seq == count / 2) text += "not an entry\n";
  }
  return text;
}

TEST(JournalTest, ReaderVisitsWholeEntriesInOrderFromAnyLineStart) {
  TempDir dir;
  std::string text = journalOf(2000);  // several blocks
  std::string torn = journalLine(entryNumber(2001));
  // Forty bytes of entry 2001 without an LF: the reader must not visit them, and the end it
  // returns stays in front of them.
  writeHostFile(dir.host("CALLERS.JSONL"), text + torn.substr(0, 40));
  JournalReader reader(dir.host("CALLERS.JSONL"));
  std::vector<std::uint64_t> seen;
  std::uint64_t lastEnd = 0;
  std::uint64_t end = reader.forEach(0, [&](const JournalEntry& entry, std::uint64_t at) {
    seen.push_back(entry.seq);
    EXPECT_EQ(text[at - 1], '\n');
    EXPECT_GT(at, lastEnd);
    lastEnd = at;
  });
  EXPECT_EQ(end, text.size());
  ASSERT_EQ(seen.size(), 2000u);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i + 1);
  // From the start of the 1500th line on.
  std::size_t from = 0;
  // Steps over 1500 line ends: entries 1 to 1000, the line of no entry, and entries 1001 to 1499.
  // `from` is then the first byte of entry 1500.
  for (int line = 1; line < 1501; ++line) from = text.find('\n', from) + 1;
  seen.clear();
  reader.forEach(from,
                 [&](const JournalEntry& entry, std::uint64_t) { seen.push_back(entry.seq); });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 1500u);  // the line of no entry came before
  EXPECT_EQ(seen.back(), 2000u);
}

TEST(JournalTest, LatestReadsBackwardsWhatTheViewKeeps) {
  TempDir dir;
  std::string text = journalOf(2000);
  writeHostFile(dir.host("CALLERS.JSONL"), text + "{\"seq\":");
  JournalReader reader(dir.host("CALLERS.JSONL"));
  struct Case {
    std::size_t count;
    std::uint64_t modulus;  // keeps the entries whose seq this divides
    std::vector<std::uint64_t> expected;
  };
  // With modulus 700 just two entries qualify, so asking for four returns fewer; 3000 divides no
  // seq up to 2000; a count of 0 gives nothing although every entry qualifies.
  const Case cases[] = {
      {3, 1, {2000, 1999, 1998}},
      {4, 700, {1400, 700}},
      {2, 3000, {}},
      {0, 1, {}},
  };
  for (const Case& c : cases) {
    std::vector<JournalEntry> latest = reader.latest(
        c.count, [&](const JournalEntry& entry) { return entry.seq % c.modulus == 0; });
    std::vector<std::uint64_t> seqs;
    for (const JournalEntry& entry : latest) seqs.push_back(entry.seq);
    EXPECT_EQ(seqs, c.expected) << c.count << " " << c.modulus;
  }
  // All of them, across every block boundary, with nothing lost or doubled.
  std::vector<JournalEntry> all = reader.latest(5000, [](const JournalEntry&) { return true; });
  ASSERT_EQ(all.size(), 2000u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].seq, 2000 - i);
    EXPECT_EQ(all[i].caller->name, "CALLER " + std::to_string(2000 - i));
  }
}

TEST(JournalTest, MissingJournalReadsAsEmpty) {
  TempDir dir;
  JournalReader reader(dir.host("CALLERS.JSONL"));
  EXPECT_TRUE(reader.latest(10, [](const JournalEntry&) { return true; }).empty());
  // The start of 0 comes back as the end, and the callback fails the test if it runs at all.
  EXPECT_EQ(reader.forEach(0, [](const JournalEntry&, std::uint64_t) { ADD_FAILURE(); }), 0u);
}

}  // namespace
}  // namespace morvidan::feed
