/*
 * Tests how records become calls, from the smallest step up: cleaning names, the length of a call,
 * single journal entries and history lines, then a whole history file on disk. Journal entries are
 * built by entryOf, history lines by callerLine, so the reading side is tested against the
 * application's own writer of such lines.
 */
#include "stats/calls.h"

#include <gtest/gtest.h>

#include "app/bulletin.h"
#include "testsupport/temp_dir.h"

namespace morvidan::stats {
namespace {
using namespace std::string_literals;

feed::JournalEntry entryOf(std::string time, CallerRecord caller) {
  feed::JournalEntry entry;
  entry.seq = 1;
  entry.time = std::move(time);
  // Copied before the caller is moved from on the next line; the other way round the node could be
  // empty.
  entry.node = caller.node;
  entry.caller = std::move(caller);
  return entry;
}

TEST(CallsTest, NamesLoseTheirDisplayCodesAndCannotMakeNewOnes) {
  // Pairs of the name as written and the name expected. Bytes above 0x7F must come through
  // unchanged, and "@0G@" is no code because G is no hex digit, so only its "@" signs change.
  const std::pair<std::string, std::string> cases[] = {
      {"JOHN DOE", "JOHN DOE"},
      {"@0C@RED@07@ BOB", "RED BOB"},
      {"@CLS@@PAUSE@X@USER@", "X"},
      // Taking a code out must not join what is left into a code.
      {"@0@0E@E@", "?0E?"},
      {"A@B", "A?B"},
      {"LINE\r\nEND\x1a", "LINE??END?"},
      {"\xb0\xdb MR. \x81", "\xb0\xdb MR. \x81"},
      {"@0G@", "?0G?"},
  };
  for (const auto& [name, plain] : cases) EXPECT_EQ(plainName(name), plain) << name;
}

TEST(CallsTest, CallLengthFromTheTwoTimes) {
  // The table covers a call over midnight, one of no length, times out of range and times of the
  // wrong shape; one unreadable time is enough for no length.
  const std::tuple<std::string, std::string, std::optional<int>> cases[] = {
      {"14:02", "14:31", 29},
      {"23:50", "00:10", 20},
      {"00:00", "00:00", 0},
      {"09:05", "10:04", 59},
      {"", "14:31", std::nullopt},
      {"14:02", "", std::nullopt},
      {"24:00", "00:10", std::nullopt},
      {"14:60", "15:00", std::nullopt},
      {"1:02", "14:31", std::nullopt},
      {"14-02", "14:31", std::nullopt},
  };
  for (const auto& [on, off, minutes] : cases)
    EXPECT_EQ(callMinutes(on, off), minutes) << on << " " << off;
}

TEST(CallsTest, AJournalEntryGivesItsDayHourCommentAndNode) {
  std::optional<Call> call = callOfEntry(
      entryOf("2027-01-02T14:31:05+01:00", {"09:58", "JOHN DOE", "10:31", "Welcome new user", "3"}),
      {});
  ASSERT_TRUE(call);
  EXPECT_EQ(call->date, "2027-01-02");
  EXPECT_EQ(call->hour, 9);  // the log-on, not when the journal saw it
  EXPECT_EQ(call->minutes, 33);
  EXPECT_TRUE(call->newUser);
  EXPECT_FALSE(call->upload);
  EXPECT_EQ(call->node, "3");
  // With both times empty there is no length, and the hour comes from the 14:31 of the entry's
  // time.
  call = callOfEntry(
      entryOf("2027-01-02T14:31:05+01:00", {"", "X", "", "Uploaded new files!!", "1"}), {});
  ASSERT_TRUE(call);
  EXPECT_EQ(call->hour, 14);  // no log-on time: the journal's time
  EXPECT_FALSE(call->minutes);
  EXPECT_TRUE(call->upload);
  // Seven characters are too few for a date or a time, yet the entry still counts as a call, with
  // its day and hour unknown.
  call = callOfEntry(entryOf("garbage", {"", "X", "", "", "1"}), {});
  ASSERT_TRUE(call);
  EXPECT_FALSE(call->date);
  EXPECT_EQ(call->hour, -1);
}

TEST(CallsTest, HiddenCallersAndLinesOfAnotherLayoutAreNoCalls) {
  feed::JournalEntry entry =
      entryOf("2027-01-02T14:31:05+01:00", {"14:02", "John Doe", "14:31", "", "1"});
  // The hidden name matches despite its case and the spaces around it, but it has to be the whole
  // name: "JOHN" alone leaves John Doe in.
  EXPECT_FALSE(callOfEntry(entry, {" JOHN DOE "}));
  EXPECT_TRUE(callOfEntry(entry, {"JOHN"}));
  // An entry without a caller record stands for a line of another layout.
  entry.caller.reset();
  EXPECT_FALSE(callOfEntry(entry, {}));
  std::string line = callerLine({"14:02", "SYSOP", "14:31", "", "2"});
  EXPECT_TRUE(callOfHistoryLine(line, {}));
  EXPECT_FALSE(callOfHistoryLine(line, {"sysop"}));
  EXPECT_FALSE(callOfHistoryLine("14:02 SYSOP", {}));
}

TEST(CallsTest, HistoryFilesAreReadLineByLineWithoutDates) {
  hosttest::TempDir dir;
  std::string text;
  // Lines across several read blocks, the last without its line end.
  for (int i = 0; i < 3000; ++i) {
    text += callerLine({"14:02", "CALLER " + std::to_string(i), "14:31", "", "1"});
    if (i != 2999) text += "\r\n";
  }
  // This line is skipped and does not end the reading, so the count below stays at exactly 3000.
  text.insert(0, "A LINE OF ANOTHER LAYOUT\r\n");
  std::string path = dir.path() + "/HISTORY1.TXT";
  hosttest::writeHostFile(path, text);
  std::vector<std::string> names;
  forEachHistoryCall(path, {}, [&](const Call& call) {
    EXPECT_FALSE(call.date);
    names.push_back(call.name);
  });
  ASSERT_EQ(names.size(), 3000u);
  EXPECT_EQ(names.front(), "CALLER 0");
  // The last caller is found only if the text left over after the last block is taken as a line
  // too.
  EXPECT_EQ(names.back(), "CALLER 2999");
  names.clear();
  // A missing file is no error: the visitor is never called and nothing is thrown.
  forEachHistoryCall(dir.path() + "/MISSING.TXT", {},
                     [&](const Call& call) { names.push_back(call.name); });
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace morvidan::stats
