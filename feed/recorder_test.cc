#include "feed/recorder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/bulletin.h"
#include "feed/journal.h"
#include "platform/linux_host.h"
#include "testsupport/temp_dir.h"

namespace morvidan::feed {
namespace {

using hosttest::readHostFile;
using hosttest::TempDir;
using hosttest::writeHostFile;

// A board directory with one history file a node, and the journal beside them.
class RecorderTest : public ::testing::Test {
 protected:
  std::string history(int node) const {
    return dir.host("HISTORY" + std::to_string(node) + ".TXT");
  }
  std::string journal() const { return dir.host("CALLERS.JSONL"); }

  RecordedNode node(int number) const {
    return {"NODE" + std::to_string(number) + ".CFG", history(number), std::to_string(number)};
  }

  // The caller line a run appends for `name` on `node`, with its CR LF.
  static std::string callLine(const std::string& name, int node) {
    return callerLine({"14:02", name, "14:31", "", std::to_string(node)}) + "\r\n";
  }

  void appendTo(const std::string& path, const std::string& text) const {
    std::string old = std::filesystem::exists(path) ? readHostFile(path) : "";
    writeHostFile(path, old + text);
  }

  std::size_t record(const std::vector<RecordedNode>& nodes,
                     std::optional<EntryStamps::Call> call = std::nullopt) {
    return recordNodes(journal(), nodes,
                       EntryStamps{[] { return std::string("T"); },
                                   [this] { return "id-" + std::to_string(++ids); }, call});
  }

  // Every journal line, each of which must be a whole entry.
  std::vector<JournalEntry> entries() const {
    std::vector<JournalEntry> all;
    std::string text = std::filesystem::exists(journal()) ? readHostFile(journal()) : "";
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
      std::optional<JournalEntry> entry = parseJournalLine(text.substr(start, lf - start));
      EXPECT_TRUE(entry.has_value()) << text.substr(start, lf - start);
      if (entry) all.push_back(*entry);
    }
    EXPECT_EQ(start, text.size()) << "a line without its LF";
    return all;
  }

  // The names recorded, in journal order; the seq must count from 1.
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    std::uint64_t seq = 0;
    for (const JournalEntry& entry : entries()) {
      EXPECT_EQ(entry.seq, ++seq);
      all.push_back(entry.caller ? entry.caller->name : "(" + entry.line + ")");
    }
    return all;
  }

  TempDir dir;
  int ids = 0;
};

TEST_F(RecorderTest, EachWholeLineOnceInOrder) {
  appendTo(history(1), callLine("ANN", 1) + callLine("BEN", 1));
  EXPECT_EQ(record({node(1)}), 2u);
  EXPECT_EQ(record({node(1)}), 0u);
  // A line still being written waits for its LF.
  appendTo(history(1), callLine("CAL", 1).substr(0, 30));
  EXPECT_EQ(record({node(1)}), 0u);
  appendTo(history(1), callLine("CAL", 1).substr(30) + callLine("DOT", 1));
  EXPECT_EQ(record({node(1)}), 2u);
  EXPECT_EQ(names(), (std::vector<std::string>{"ANN", "BEN", "CAL", "DOT"}));
  std::vector<JournalEntry> all = entries();
  EXPECT_EQ(all[2].source.start, 2 * callLine("ANN", 1).size());
  EXPECT_EQ(all[2].source.end, 3 * callLine("ANN", 1).size());
  EXPECT_EQ(all[3].id, "id-4");
  EXPECT_EQ(all[3].time, "T");
}

TEST_F(RecorderTest, FieldsComeFromTheLineAndOtherLinesKeepTheLabel) {
  appendTo(history(1), callLine("ANN", 7) + "EARLIER LINE\n");
  appendTo(history(2), callLine("BEN", 2));
  // Two configurations naming one history file: its lines are recorded once.
  RecordedNode again = node(1);
  again.label = "9";
  EXPECT_EQ(record({node(1), node(2), again}), 3u);
  std::vector<JournalEntry> all = entries();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].node, "7");  // the line's node column
  ASSERT_TRUE(all[0].caller.has_value());
  EXPECT_EQ(all[0].caller->onTime, "14:02");
  EXPECT_EQ(all[0].caller->offTime, "14:31");
  EXPECT_FALSE(all[1].caller.has_value());
  EXPECT_EQ(all[1].node, "1");
  EXPECT_EQ(all[1].line, "EARLIER LINE");
  EXPECT_EQ(all[2].source.file, history(2));
}

// The watcher minted the call's id and time for its hook: the call's entry takes them, so that
// what the hook sent and the journal agree; every other entry has its own.
TEST_F(RecorderTest, CallsIdAndTimeGoToTheEntryOfItsLine) {
  auto line = [](const std::string& name, int node) {
    std::string text = callLine(name, node);
    return text.substr(0, text.size() - 2);
  };
  const std::string id = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
  const std::string time = "2027-01-02T14:31:05+01:00";
  struct Case {
    std::string what;
    std::string history1;  // what each history file holds before the record
    std::string history2;
    std::string calledLine;
    std::vector<std::string> ids;  // the new entries' ids, in the journal's order
  } cases[] = {
      {"the call alone", callLine("ANN", 1), "", line("ANN", 1), {id}},
      // A record that failed before (or no hook ran) left earlier lines: they get their own.
      {"behind lines not recorded yet",
       callLine("ANN", 1) + callLine("BEN", 1),
       callLine("CAL", 2),
       line("BEN", 1),
       {"id-1", id, "id-3"}},
      // The same caller twice at the same times: the call is the latest of them.
      {"a line the same as an earlier one",
       callLine("ANN", 1) + callLine("ANN", 1),
       "",
       line("ANN", 1),
       {"id-1", id}},
      {"on the other node", callLine("ANN", 1), callLine("BEN", 2), line("BEN", 2), {"id-1", id}},
      // Recorded already (by the board's own batch file): nobody takes them.
      {"a line that is no new one", callLine("ANN", 1), "", line("DOT", 1), {"id-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(journal());
    std::filesystem::remove(positionFileOf(journal()));
    writeHostFile(history(1), c.history1);
    writeHostFile(history(2), c.history2);
    ids = 0;
    record({node(1), node(2)}, EntryStamps::Call{c.calledLine, id, time});
    std::vector<std::string> got;
    for (const JournalEntry& entry : entries()) {
      got.push_back(entry.id);
      EXPECT_EQ(entry.time, entry.id == id ? time : "T");
    }
    EXPECT_EQ(got, c.ids);
  }
  // A later record without them mints its own again.
  appendTo(history(1), callLine("EVE", 1));
  record({node(1)});
  EXPECT_EQ(entries().back().id, "id-2");
}

// A host path is bytes: one that is no UTF-8 (a name in the board's code page) is journalled
// with U+FFFD, and the record still knows how far it read that file.
TEST_F(RecorderTest, HistoryPathThatIsNoUtf8IsReadOnOnceRecorded) {
  RecordedNode accented{"NODE1.CFG", dir.host("HIST\x82.TXT"), "1"};
  appendTo(accented.historyFile, callLine("ANN", 1));
  EXPECT_EQ(record({accented}), 1u);
  appendTo(accented.historyFile, callLine("BEN", 1));
  EXPECT_EQ(record({accented}), 1u);
  EXPECT_EQ(record({accented}), 0u);
  EXPECT_EQ(names(), (std::vector<std::string>{"ANN", "BEN"}));
  EXPECT_EQ(entries().back().source.file, dir.host("HIST\xEF\xBF\xBD.TXT"));
}

TEST_F(RecorderTest, MissingOrEmptyHistoryHoldsNoLine) {
  writeHostFile(history(2), "");
  EXPECT_EQ(record({node(1), node(2)}), 0u);
  EXPECT_TRUE(entries().empty());
}

TEST_F(RecorderTest, TornJournalLineIsCutBeforeTheNextEntries) {
  appendTo(history(1), callLine("ANN", 1));
  record({node(1)});
  std::string torn = readHostFile(journal());
  appendTo(journal(), torn.substr(0, torn.size() / 2));
  appendTo(history(1), callLine("BEN", 1));
  EXPECT_EQ(record({node(1)}), 1u);
  EXPECT_EQ(names(), (std::vector<std::string>{"ANN", "BEN"}));
}

TEST_F(RecorderTest, JournalDecidesWhateverThePositionFileSays) {
  // A record killed before it wrote the position file, one that lost it, one that left it torn,
  // and a journal replaced under it.
  const std::vector<std::string> kinds = {"old", "removed", "torn", "other journal"};
  for (const std::string& kind : kinds) {
    SCOPED_TRACE(kind);
    std::filesystem::remove(journal());
    std::filesystem::remove(history(1));
    appendTo(history(1), callLine("ANN", 1));
    record({node(1)});
    std::string old = readHostFile(positionFileOf(journal()));
    appendTo(history(1), callLine("BEN", 1));
    record({node(1)});
    if (kind == "old") writeHostFile(positionFileOf(journal()), old);
    if (kind == "removed") std::filesystem::remove(positionFileOf(journal()));
    if (kind == "torn") writeHostFile(positionFileOf(journal()), old.substr(0, old.size() / 2));
    if (kind == "other journal") {
      std::string text = readHostFile(journal());
      std::filesystem::remove(journal());
      writeHostFile(journal(), text);  // a new file, the same entries
    }
    appendTo(history(1), callLine("CAL", 1));
    EXPECT_EQ(record({node(1)}), 1u);
    EXPECT_EQ(names(), (std::vector<std::string>{"ANN", "BEN", "CAL"}));
  }
}

// A record killed while it wrote the position file left its temporary, or someone put a link
// under that name: the next record writes a new one, and leaves neither it nor what a link
// leads to behind.
TEST_F(RecorderTest, PositionFileGoesThroughItsOneTemporaryWhateverALeftoverIs) {
  std::string temporary = temporaryOfPositions(positionFileOf(journal()));
  EXPECT_EQ(temporary, dir.host(".CALLERS.JSONL.pos.tmp"));
  EXPECT_EQ(temporaryOfPositions("CALLERS.JSONL.pos"), ".CALLERS.JSONL.pos.tmp");
  std::string elsewhere = dir.host("ELSEWHERE.TXT");
  for (std::string leftover : {"torn", "link"}) {
    SCOPED_TRACE(leftover);
    writeHostFile(elsewhere, "kept");
    if (leftover == "link")
      std::filesystem::create_symlink(elsewhere, temporary);
    else
      writeHostFile(temporary, "{\"device\":1,");
    appendTo(history(1), callLine(leftover == "link" ? "BEN" : "ANN", 1));
    record({node(1)});
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
    EXPECT_EQ(readHostFile(elsewhere), "kept");
    // The last entry changed behind the record's back: a record that read it again would count
    // on from it, one that read a whole position file does not.
    std::string text = readHostFile(journal());
    text[text.rfind("\"seq\":") + 6] = '7';
    writeHostFile(journal(), text);
  }
  appendTo(history(1), callLine("CAL", 1));
  record({node(1)});
  EXPECT_EQ(entries().back().seq, 3u);
}

TEST_F(RecorderTest, NewJournalGoesOnFromWhereTheOneMovedAwayStopped) {
  appendTo(history(1), callLine("ANN", 1) + callLine("BEN", 1));
  appendTo(history(2), callLine("EVE", 2));
  record({node(1), node(2)});
  // Rotated: moved away, a new one started empty (or the old one cut to nothing in place).
  for (bool moved : {true, false}) {
    SCOPED_TRACE(moved ? "moved away" : "cut");
    if (moved)
      std::filesystem::rename(journal(), journal() + ".1");
    else
      writeHostFile(journal(), "");
    appendTo(history(1), callLine(moved ? "CAL" : "DOT", 1));
    EXPECT_EQ(record({node(1), node(2)}), 1u);
    EXPECT_EQ(names(), (std::vector<std::string>{moved ? "CAL" : "DOT"}));
  }
}

TEST_F(RecorderTest, PositionFileSparesReadingTheJournalBehindIt) {
  appendTo(history(1), callLine("ANN", 1) + callLine("BEN", 1));
  record({node(1)});
  // The journal's last entry changed behind the record's back: a record that read the journal
  // again would count on from it.
  std::string text = readHostFile(journal());
  text.replace(text.find("\"seq\":2,"), 8, "\"seq\":7,");
  writeHostFile(journal(), text);
  appendTo(history(1), callLine("CAL", 1));
  record({node(1)});
  std::vector<JournalEntry> all = entries();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].seq, 3u);
}

TEST_F(RecorderTest, CutOrReplacedHistoryIsReadFromItsStartWithoutRepeats) {
  struct Case {
    std::string name;
    std::vector<std::string> before;  // the history's callers, recorded
    std::vector<std::string> after;   // what the file holds then
    std::vector<std::string> added;   // what the journal must take from it
    bool inPlace = false;             // the same file cut and written again
  };
  const std::vector<Case> cases = {
      {"cut to nothing, then a call", {"ANN", "BEN"}, {"CAL"}, {"CAL"}, true},
      {"replaced by nothing, then a call", {"ANN", "BEN"}, {"CAL"}, {"CAL"}},
      {"replaced by a copy and a call", {"ANN", "BEN"}, {"ANN", "BEN", "CAL"}, {"CAL"}},
      {"oldest lines taken out, a call", {"ANN", "BEN", "CAL"}, {"CAL", "DOT"}, {"DOT"}},
      {"rewritten with other calls", {"ANN", "BEN"}, {"EVE", "FAY"}, {"EVE", "FAY"}},
      {"callers who call again", {"ANN", "BEN"}, {"EVE", "BEN", "ANN"}, {"EVE", "BEN", "ANN"}},
      {"the same calls in a shorter file", {"ANN", "BEN"}, {"BEN"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(journal());
    std::filesystem::remove(positionFileOf(journal()));
    std::string text;
    for (const std::string& name : c.before) text += callLine(name, 1);
    writeHostFile(history(1), text);
    record({node(1)});
    text.clear();
    for (const std::string& name : c.after) text += callLine(name, 1);
    // Else a new file put in its place, as an editor or a rotation does.
    writeHostFile(history(1) + (c.inPlace ? "" : ".new"), text);
    if (!c.inPlace) std::filesystem::rename(history(1) + ".new", history(1));
    record({node(1)});
    std::vector<std::string> expected = c.before;
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(names(), expected);
  }
}

TEST_F(RecorderTest, ConfigurationIsReadAsTheRunReadsIt) {
  // The names in it are found as a run finds them: case aside.
  writeHostFile(dir.host("NODE3.CFG"),
                "N3.LOG\r\nB.BBS\r\n" + dir.dos("hist3.txt") + "\r\nN3.POS\r\n3\r\n");
  writeHostFile(dir.host("HIST3.TXT"), "");
  LinuxHost host;
  RecordedNode read = readRecordedNode(host, dir.dos("node3.cfg"));
  EXPECT_EQ(read.label, "3");
  EXPECT_EQ(std::filesystem::path(read.historyFile).filename(), "HIST3.TXT");
  EXPECT_THROW(readRecordedNode(host, dir.dos("NODE4.CFG")), FailureCode);
}

}  // namespace
}  // namespace morvidan::feed
