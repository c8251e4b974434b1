#include "textfile/channels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/failure_of.h"
#include "testsupport/fake_host.h"
#include "testsupport/faulty_host.h"
#include "textfile/failure_code.h"

namespace morvidan {
namespace {

const char* modeName(OpenMode mode) {
  switch (mode) {
    case OpenMode::input:
      return "input";
    case OpenMode::output:
      return "output";
    case OpenMode::append:
      return "append";
  }
  return "?";
}

class ChannelsTest : public ::testing::Test {
 protected:
  FakeHost host;
  FaultyHost faults{host};
  Channels channels{faults};
};

// A fake that records where and how much each write-out puts into a file.
class WriteRecordingHost : public FakeHost {
 public:
  std::size_t writeAt(FileHandle file, std::uint64_t offset, const char* data,
                      std::size_t size) override {
    writes.emplace_back(offset, size);
    return FakeHost::writeAt(file, offset, data, size);
  }
  std::vector<std::pair<std::uint64_t, std::size_t>> writes;
};

// A fake whose files all report a size beyond what a signed 32-bit number holds.
class HugeFileHost : public FakeHost {
 public:
  std::uint64_t sizeOf(FileHandle file) override {
    FakeHost::sizeOf(file);
    return 3'000'000'000ULL;
  }
};

// --- Opening -------------------------------------------------------------------------------

TEST_F(ChannelsTest, SystemOpenFailuresGiveTheirCodeByMode) {
  struct Case {
    SystemResult result;
    int input;
    int output;
    int append;
  };
  const std::vector<Case> cases{
      {SystemResult::fileNotFound, 53, 53, 53},
      {SystemResult::pathNotFound, 76, 76, 76},
      {SystemResult::sharingViolation, 70, 70, 70},
      {SystemResult::accessDenied, 75, 75, 75},
      {SystemResult::directoryFull, 53, 67, 67},
      {SystemResult::noHandleLeft, 53, 67, 75},
      {SystemResult::other, 53, 67, 75},
  };
  host.setFile("DATA.TXT", "old");
  for (const Case& c : cases) {
    for (auto [mode, expected] :
         {std::pair{OpenMode::input, c.input}, std::pair{OpenMode::output, c.output},
          std::pair{OpenMode::append, c.append}}) {
      SCOPED_TRACE(std::string(modeName(mode)) + " result " +
                   std::to_string(static_cast<int>(c.result)));
      faults.clearFaults();
      faults.addFault({FileOp::open, "", 1, 1, c.result});
      EXPECT_EQ(failureOf([&] { channels.openChannel("DATA.TXT", 1, mode); }), expected);
      // A failed open leaves the channel free and the file as it was.
      EXPECT_EQ(failureOf([&] { channels.closeChannel(1); }), 0);
      EXPECT_EQ(host.file("DATA.TXT"), "old");
      EXPECT_EQ(host.openHandles(), 0u);
    }
  }
}

TEST_F(ChannelsTest, OpenMeetsMissingFilesDirectoriesAndReadOnlyFiles) {
  host.setFile("LOCKED.TXT", "keep");
  host.setReadOnly("LOCKED.TXT");
  struct Case {
    const char* path;
    OpenMode mode;
    int expected;
  };
  const std::vector<Case> cases{
      {"MISSING.TXT", OpenMode::input, 53},   {"NODIR\\X.TXT", OpenMode::input, 76},
      {"NODIR\\X.TXT", OpenMode::output, 76}, {"NODIR\\X.TXT", OpenMode::append, 76},
      {"LOCKED.TXT", OpenMode::output, 75},   {"LOCKED.TXT", OpenMode::append, 75},
      {"LOCKED.TXT", OpenMode::input, 0},     {"D:\\X.TXT", OpenMode::output, 76},
      {"\\BBS", OpenMode::input, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + modeName(c.mode));
    EXPECT_EQ(failureOf([&] { channels.openChannel(c.path, 1, c.mode); }), c.expected);
    channels.closeChannel(1);
  }
  EXPECT_EQ(host.file("LOCKED.TXT"), "keep");
  EXPECT_FALSE(host.file("MISSING.TXT"));
}

TEST_F(ChannelsTest, MissingFileForOutputIsCreatedEvenWhenNothingIsWritten) {
  channels.openChannel("NEW.TXT", 1, OpenMode::output);
  EXPECT_FALSE(host.file("NEW.TXT"));  // it takes its place at close
  channels.closeChannel(1);
  EXPECT_EQ(host.file("NEW.TXT"), "");
}

TEST_F(ChannelsTest, MissingFileForAppendIsCreatedAndKept) {
  channels.openChannel("NEW.TXT", 1, OpenMode::append);
  EXPECT_EQ(host.file("NEW.TXT"), "");
  channels.closeChannel(1);
  EXPECT_EQ(host.file("NEW.TXT"), "");
}

TEST_F(ChannelsTest, OpeningChecksComeInTheirOrder) {
  host.setFile("HELD.TXT", "held");
  host.setFile("IN.TXT", "in");
  channels.openChannel("held.txt", 1, OpenMode::output);
  channels.openChannel("IN.TXT", 2, OpenMode::input);
  channels.openChannel("LOG.TXT", 3, OpenMode::append);
  struct Case {
    const char* path;
    int channel;
    OpenMode mode;
    int expected;
  };
  const std::vector<Case> cases{
      // An empty name comes before everything else.
      {"", 0, OpenMode::output, 52},
      {"", 1, OpenMode::output, 52},
      // A bad name comes before the channel number.
      {"A+B", 0, OpenMode::output, 64},
      {"A+B", 1, OpenMode::input, 64},
      {"D:X", 256, OpenMode::input, 68},
      {"..\\..\\X", 1, OpenMode::output, 64},
      // The channel number, then whether it is open.
      {"NEW.TXT", 0, OpenMode::output, 52},
      {"NEW.TXT", 256, OpenMode::output, 52},
      {"NEW.TXT", -1, OpenMode::output, 52},
      {"NEW.TXT", 1, OpenMode::output, 55},
      {"MISSING.TXT", 2, OpenMode::input, 55},
      // Another channel holding the same completed name, however it is spelt.
      {"HELD.TXT", 4, OpenMode::output, 55},
      {"C:\\BBS\\HELD.TXT", 4, OpenMode::append, 55},
      {"\\bbs\\.\\Held.Txt", 4, OpenMode::output, 55},
      {"..\\BBS\\held.txt", 4, OpenMode::append, 55},
      {"c:/BBS//held.txt", 4, OpenMode::output, 55},
      {"in.txt", 4, OpenMode::output, 55},
      {"log.txt", 4, OpenMode::output, 55},
      // Input is not checked against other channels.
      {"HELD.TXT", 4, OpenMode::input, 0},
      {"IN.TXT", 5, OpenMode::input, 0},
      {"NEW.TXT", 255, OpenMode::output, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " on " + std::to_string(c.channel) + " " + modeName(c.mode));
    EXPECT_EQ(failureOf([&] { channels.openChannel(c.path, c.channel, c.mode); }), c.expected);
  }
  EXPECT_EQ(host.file("HELD.TXT"), "held");
}

TEST_F(ChannelsTest, FailedOpeningCheckTouchesNoFile) {
  channels.openChannel("HELD.TXT", 1, OpenMode::output);
  int operations = faults.fileOperations();
  EXPECT_EQ(failureOf([&] { channels.openChannel("HELD.TXT", 2, OpenMode::append); }), 55);
  EXPECT_EQ(failureOf([&] { channels.openChannel("OTHER.TXT", 1, OpenMode::append); }), 55);
  EXPECT_EQ(faults.fileOperations(), operations);
  EXPECT_FALSE(host.file("OTHER.TXT"));
}

TEST_F(ChannelsTest, ChannelNumberIsFreeAgainAfterClosing) {
  host.setFile("A.TXT", "a");
  for (int round = 0; round < 3; ++round) {
    channels.openChannel("A.TXT", 255, OpenMode::input);
    channels.closeChannel(255);
  }
  channels.openChannel("A.TXT", 255, OpenMode::output);
  channels.closeChannel(255);
  EXPECT_EQ(host.openHandles(), 0u);
}

TEST_F(ChannelsTest, ClosingAFreeChannelIsSkipped) {
  for (int channel : {0, 1, 200, 255, 256, -3}) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(failureOf([&] { channels.closeChannel(channel); }), 0);
  }
}

// --- Modes of use -------------------------------------------------------------------------

TEST_F(ChannelsTest, ChannelsAreUsedOnlyInTheirMode) {
  host.setFile("IN.TXT", "abc");
  channels.openChannel("IN.TXT", 1, OpenMode::input);
  channels.openChannel("OUT.TXT", 2, OpenMode::output);
  channels.openChannel("APP.TXT", 3, OpenMode::append);
  EXPECT_EQ(failureOf([&] { channels.inputChannel(1); }), 0);
  EXPECT_EQ(failureOf([&] { channels.inputChannel(2); }), 62);
  EXPECT_EQ(failureOf([&] { channels.inputChannel(3); }), 62);
  EXPECT_EQ(failureOf([&] { channels.inputChannel(4); }), 52);
  EXPECT_EQ(failureOf([&] { channels.outputChannel(1); }), 54);
  EXPECT_EQ(failureOf([&] { channels.outputChannel(2); }), 0);
  EXPECT_EQ(failureOf([&] { channels.outputChannel(3); }), 0);
  EXPECT_EQ(failureOf([&] { channels.outputChannel(0); }), 52);
  EXPECT_EQ(failureOf([&] { channels.atEnd(2); }), 54);
  EXPECT_EQ(failureOf([&] { channels.atEnd(3); }), 54);
  EXPECT_EQ(failureOf([&] { channels.atEnd(4); }), 52);
  EXPECT_EQ(failureOf([&] { channels.lengthOf(4); }), 52);
  EXPECT_EQ(failureOf([&] { channels.seekTo(4, 1); }), 52);
}

// --- Length and position ------------------------------------------------------------------

TEST_F(ChannelsTest, LengthOfCountsBufferedOutput) {
  host.setFile("IN.TXT", "12345");
  host.setFile("APP.TXT", "abc");
  channels.openChannel("IN.TXT", 1, OpenMode::input);
  channels.openChannel("OUT.TXT", 2, OpenMode::output);
  channels.openChannel("APP.TXT", 3, OpenMode::append);
  channels.outputChannel(2).put("xy");
  channels.outputChannel(3).put("de");
  EXPECT_EQ(channels.lengthOf(1), 5);
  EXPECT_EQ(channels.lengthOf(2), 2);
  EXPECT_EQ(channels.lengthOf(3), 5);
  channels.closeAll();
  EXPECT_EQ(host.file("OUT.TXT"), "xy");
  EXPECT_EQ(host.file("APP.TXT"), "abcde");
}

TEST(ChannelsLengthTest, LengthIsClampedToTheLargest32BitNumber) {
  HugeFileHost host;
  host.setFile("BIG.TXT", "x");
  Channels channels(host);
  channels.openChannel("BIG.TXT", 1, OpenMode::input);
  EXPECT_EQ(channels.lengthOf(1), 2'147'483'647);
}

TEST_F(ChannelsTest, SeekToPlacesTheNextReadOnAOneBasedByte) {
  host.setFile("IN.TXT", "abcdef");
  channels.openChannel("IN.TXT", 1, OpenMode::input);
  const std::vector<std::pair<std::int32_t, int>> cases{
      {1, 'a'}, {3, 'c'}, {6, 'f'}, {2, 'b'}, {7, -1}, {1000, -1}, {2'147'483'647, -1}, {1, 'a'},
  };
  for (auto [position, next] : cases) {
    SCOPED_TRACE(position);
    channels.seekTo(1, position);
    EXPECT_EQ(channels.inputChannel(1).peek(), next);
    EXPECT_EQ(channels.atEnd(1), next < 0);
  }
}

TEST_F(ChannelsTest, SeekToTheLengthReadsTheLastByte) {
  host.setFile("LOG.TXT", "first line\r\nsecond line\r\n");
  channels.openChannel("LOG.TXT", 1, OpenMode::input);
  channels.seekTo(1, channels.lengthOf(1));
  Channel& input = channels.inputChannel(1);
  EXPECT_EQ(input.peek(), '\n');
  input.skip();
  EXPECT_TRUE(channels.atEnd(1));
}

TEST_F(ChannelsTest, PositionsZeroAndBelowFailWith63AndLeaveTheChannelUsable) {
  host.setFile("IN.TXT", "abc");
  channels.openChannel("IN.TXT", 1, OpenMode::input);
  channels.seekTo(1, 2);
  for (std::int32_t position : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(failureOf([&] { channels.seekTo(1, position); }), 63);
  }
  EXPECT_EQ(channels.inputChannel(1).peek(), 'b');
  EXPECT_EQ(failureOf([&] { channels.seekTo(1, roundPosition(0.5f)); }), 63);
}

TEST(RoundPositionTest, RoundsToNearestTiesToEven) {
  const std::vector<std::pair<float, std::int32_t>> cases{
      {0.5f, 0},
      {1.5f, 2},
      {2.5f, 2},
      {3.5f, 4},
      {1.4f, 1},
      {1.6f, 2},
      {-0.5f, 0},
      {-1.5f, -2},
      {-2.5f, -2},
      {12345680.0f, 12345680},
      {16777216.0f, 16777216},
      {2147483520.0f, 2147483520},
      {-2147483648.0f, std::numeric_limits<std::int32_t>::min()},
  };
  for (auto [position, expected] : cases) {
    SCOPED_TRACE(position);
    EXPECT_EQ(roundPosition(position), expected);
  }
}

TEST(RoundPositionTest, AboveThe32BitRangeFailsWith6) {
  for (float position : {2147483648.0f, 1e20f, std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(failureOf([&] { roundPosition(position); }), 6);
  }
}

TEST(RoundPositionTest, BelowThe32BitRangeIsStillAPositionBelowOne) {
  for (float position : {-2147483904.0f, -3e9f, -1e20f, -std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(roundPosition(position), std::numeric_limits<std::int32_t>::min());
  }
}

// --- End of data ----------------------------------------------------------------------------

TEST_F(ChannelsTest, AtEndByFileContent) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"", true},   {"\x1a", true},  {"\x1a more bytes", true},
      {"a", false}, {"\r\n", false}, {std::string(1, '\0'), false},
  };
  for (const auto& [content, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(content));
    host.setFile("IN.TXT", content);
    channels.openChannel("IN.TXT", 1, OpenMode::input);
    EXPECT_EQ(channels.atEnd(1), expected);
    // The end test looks at the next byte without taking it.
    EXPECT_EQ(channels.atEnd(1), expected);
    channels.closeChannel(1);
  }
}

TEST_F(ChannelsTest, EndMarkHidesTheBytesBehindItUntilSeekTo) {
  host.setFile("IN.TXT",
               "ab\x1a"
               "cd");
  channels.openChannel("IN.TXT", 1, OpenMode::input);
  Channel& input = channels.inputChannel(1);
  EXPECT_EQ(input.peek(), 'a');
  input.skip();
  EXPECT_FALSE(channels.atEnd(1));
  EXPECT_EQ(input.peek(), 'b');
  input.skip();
  EXPECT_TRUE(channels.atEnd(1));
  EXPECT_EQ(input.peek(), -1);
  EXPECT_TRUE(input.bufferedData().empty());
  channels.seekTo(1, 4);
  EXPECT_FALSE(channels.atEnd(1));
  EXPECT_EQ(input.bufferedData(), "cd");
}

TEST_F(ChannelsTest, AtEndStaysTrueUntilSeekToEvenWhenTheFileGrows) {
  host.setFile("IN.TXT", "ab");
  channels.openChannel("IN.TXT", 1, OpenMode::input);
  Channel& input = channels.inputChannel(1);
  input.skipBuffered(input.bufferedData().size());
  EXPECT_TRUE(channels.atEnd(1));
  host.setFile("IN.TXT", "abcdef");
  EXPECT_TRUE(channels.atEnd(1));
  EXPECT_EQ(input.peek(), -1);
  channels.seekTo(1, 3);
  EXPECT_FALSE(channels.atEnd(1));
  EXPECT_EQ(input.peek(), 'c');
}

TEST_F(ChannelsTest, ReadingCrossesInputBlocksAndFindsALateEndMark) {
  std::string content(kInputBlockSize + 100, 'x');
  content[kInputBlockSize + 10] = kEndOfData;
  host.setFile("IN.TXT", content);
  channels.openChannel("IN.TXT", 1, OpenMode::input);
  Channel& input = channels.inputChannel(1);
  std::size_t taken = 0;
  for (std::string_view run = input.bufferedData(); !run.empty(); run = input.bufferedData()) {
    taken += run.size();
    input.skipBuffered(run.size());
  }
  EXPECT_EQ(taken, kInputBlockSize + 10);
  EXPECT_TRUE(channels.atEnd(1));
  channels.seekTo(1, static_cast<std::int32_t>(kInputBlockSize + 12));
  EXPECT_EQ(input.peek(), 'x');
}

TEST_F(ChannelsTest, AppendStartsAtTheFirstEndMarkOfTheLast128Bytes) {
  std::string longFile(200, 'a');
  auto withMark = [&](std::initializer_list<std::size_t> at) {
    std::string content = longFile;
    for (std::size_t offset : at) content[offset] = kEndOfData;
    return content;
  };
  auto replacedFrom = [](std::string content, std::size_t at, const std::string& added) {
    return content.replace(at, std::min(added.size(), content.size() - at), added);
  };
  struct Case {
    const char* name;
    std::string old;
    std::string added;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"no mark", "abc", "de", "abcde"},
      {"trailing mark", "abc\x1a", "de", "abcde"},
      {"empty file", "", "de", "de"},
      {"only a mark", "\x1a", "de", "de"},
      {"mark inside, never shortened",
       "ab\x1a"
       "cd",
       "X", "abXcd"},
      {"first of two marks",
       "ab\x1a"
       "cd\x1a",
       "XYZ", "abXYZ\x1a"},
      {"mark on the first searched byte", withMark({72}), "XY",
       replacedFrom(withMark({72}), 72, "XY")},
      {"mark just before the searched bytes", withMark({71}), "XY", withMark({71}) + "XY"},
      {"first mark among the searched bytes", withMark({10, 150, 190}), "XY",
       replacedFrom(withMark({10, 150, 190}), 150, "XY")},
      {"128 bytes searched whole", std::string("\x1a") + std::string(127, 'b'), "XY",
       "XY" + std::string(126, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.setFile("APP.TXT", c.old);
    channels.openChannel("APP.TXT", 1, OpenMode::append);
    channels.outputChannel(1).put(c.added);
    channels.closeChannel(1);
    EXPECT_EQ(host.file("APP.TXT"), c.expected);
  }
}

// --- Buffering ----------------------------------------------------------------------------

TEST(ChannelsBufferTest, OutputLeavesInWriteOutsOf512Bytes) {
  WriteRecordingHost host;
  Channels channels(host);
  channels.openChannel("OUT.TXT", 1, OpenMode::output);
  Channel& output = channels.outputChannel(1);
  output.put(std::string(511, 'a'));
  EXPECT_TRUE(host.writes.empty());
  output.put("b");
  ASSERT_EQ(host.writes.size(), 1u);
  output.put(std::string(700, 'c'));
  output.put(std::string(100, 'd'));
  EXPECT_EQ(host.writes.size(), 2u);
  channels.closeChannel(1);
  using Write = std::pair<std::uint64_t, std::size_t>;
  EXPECT_EQ(host.writes, (std::vector<Write>{{0, 512}, {512, 512}, {1024, 288}}));
  EXPECT_EQ(host.file("OUT.TXT"),
            std::string(511, 'a') + "b" + std::string(700, 'c') + std::string(100, 'd'));
}

TEST(ChannelsBufferTest, LengthOfAndSeekToWriteOutTheBuffer) {
  WriteRecordingHost host;
  host.setFile("APP.TXT", "old");
  Channels channels(host);
  channels.openChannel("APP.TXT", 1, OpenMode::append);
  channels.outputChannel(1).put("12345");
  EXPECT_EQ(channels.lengthOf(1), 8);
  channels.outputChannel(1).put("67");
  channels.seekTo(1, 1);
  using Write = std::pair<std::uint64_t, std::size_t>;
  EXPECT_EQ(host.writes, (std::vector<Write>{{3, 5}, {8, 2}}));
  EXPECT_EQ(host.file("APP.TXT"), "old1234567");
}

TEST_F(ChannelsTest, FirstWriteOutHappensWhenThe512thByteIsBuffered) {
  for (std::size_t before : {std::size_t{0}, std::size_t{100}, std::size_t{511}}) {
    SCOPED_TRACE(before);
    faults.clearFaults();
    faults.addFault({FileOp::write, "OUT.TXT", 1, -1, SystemResult::other});
    channels.openChannel("OUT.TXT", 1, OpenMode::output);
    Channel& output = channels.outputChannel(1);
    EXPECT_EQ(failureOf([&] { output.put(std::string(before, 'a')); }), 0);
    EXPECT_EQ(failureOf([&] { output.put(std::string(511 - before, 'b')); }), 0);
    EXPECT_EQ(failureOf([&] { output.put("c"); }), 75);
    channels.abandonAll();
  }
}

TEST_F(ChannelsTest, FailingWriteGives75Or70AndKeepsTheChannel) {
  for (auto [result, expected] :
       {std::pair{SystemResult::other, 75}, std::pair{SystemResult::accessDenied, 75},
        std::pair{SystemResult::sharingViolation, 70}}) {
    SCOPED_TRACE(expected);
    faults.clearFaults();
    faults.addFault({FileOp::write, "", 1, 1, result});
    host.setFile("APP.TXT", "old");
    channels.openChannel("APP.TXT", 1, OpenMode::append);
    channels.outputChannel(1).put(std::string(500, 'a'));
    EXPECT_EQ(failureOf([&] { channels.outputChannel(1).put(std::string(20, 'b')); }), expected);
    EXPECT_EQ(failureOf([&] { channels.lengthOf(1); }), 0);
    channels.closeChannel(1);
  }
}

TEST_F(ChannelsTest, StatementRunAgainAfterAFailingWriteOutWritesItsBytesOnce) {
  struct Case {
    const char* name;
    std::size_t before;
    std::size_t item;
    int failingWriteOut;  // counted from the start of the item
  };
  const std::vector<Case> cases{
      {"item fills the buffer", 500, 12, 1},
      {"item crosses the buffer end", 500, 20, 1},
      {"first of two write-outs fails", 500, 600, 1},
      {"second of two write-outs fails", 500, 600, 2},
      {"item after a full write-out", 512, 600, 1},
  };
  for (OpenMode mode : {OpenMode::output, OpenMode::append}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(modeName(mode)) + ", " + c.name);
      host.setFile("OUT.TXT", "old");
      faults.clearFaults();
      channels.openChannel("OUT.TXT", 1, mode);
      Channel& output = channels.outputChannel(1);
      output.beginStatement();
      output.put(std::string(c.before, 'a'));
      faults.addFault({FileOp::write, "", c.failingWriteOut, 1, SystemResult::other});
      const std::string item(c.item, 'b');
      output.beginStatement();
      EXPECT_EQ(failureOf([&] { output.put(item); }), 75);
      output.beginStatement();
      EXPECT_EQ(failureOf([&] { output.put(item); }), 0);
      output.put("end");
      channels.closeChannel(1);
      std::string expected = std::string(c.before, 'a') + item + "end";
      if (mode == OpenMode::append) expected = "old" + expected;
      EXPECT_EQ(host.file("OUT.TXT"), expected);
    }
  }
}

TEST_F(ChannelsTest, WriteRunAgainOnAFreshAppendChannelKeepsTheOldContent) {
  host.setFile("APP.TXT", "old");
  faults.addFault({FileOp::write, "", 1, 1, SystemResult::other});
  channels.openChannel("APP.TXT", 1, OpenMode::append);
  const std::string item(600, 'n');
  EXPECT_EQ(failureOf([&] { channels.outputChannel(1).put(item); }), 75);
  channels.outputChannel(1).put(item);
  channels.closeChannel(1);
  EXPECT_EQ(host.file("APP.TXT"), "old" + item);
}

TEST_F(ChannelsTest, WriteOutAcceptedInPartAtCloseGivesTheFileUpAndTheNextCloseStartsItAnew) {
  struct Case {
    const char* name;
    OpenMode mode;
    std::optional<std::string> old;
    std::string renewed;
  };
  const std::vector<Case> cases{
      {"output over a file", OpenMode::output, "old content", "new bytes"},
      {"output of a new file", OpenMode::output, std::nullopt, "new bytes"},
      {"append to a file", OpenMode::append, "old content\x1a", "old contentnew bytes"},
      {"append to a new file", OpenMode::append, std::nullopt, "new bytes"},
  };
  for (const Case& c : cases) {
    for (int count : {1, -1}) {
      SCOPED_TRACE(std::string(c.name) + (count < 0 ? ", for good" : ", once"));
      host.removeFile("DATA.TXT");
      if (c.old) host.setFile("DATA.TXT", *c.old);
      faults.clearFaults();
      faults.addFault({FileOp::write, "", 1, count, std::nullopt, 3});
      channels.openChannel("DATA.TXT", 7, c.mode);
      channels.outputChannel(7).put("new bytes");
      EXPECT_EQ(failureOf([&] { channels.closeChannel(7); }), 61);
      EXPECT_EQ(host.file("DATA.TXT"), c.old);
      EXPECT_EQ(host.openHandles(), 0u);
      // The channel stays open with its bytes; closing it again starts its file anew.
      EXPECT_EQ(failureOf([&] { channels.openChannel("OTHER.TXT", 7, OpenMode::output); }), 55);
      EXPECT_EQ(failureOf([&] { channels.closeChannel(7); }), count < 0 ? 61 : 0);
      EXPECT_EQ(host.file("DATA.TXT"), count < 0 ? c.old : c.renewed);
      EXPECT_EQ(host.openHandles(), 0u);
      channels.abandonAll();
      EXPECT_EQ(host.file("DATA.TXT"), count < 0 ? c.old : c.renewed);
    }
  }
}

TEST_F(ChannelsTest, WriteOutAcceptedInPartOnLengthOfIsWrittenAgainOnTheNextOne) {
  host.setFile("APP.TXT", "old");
  channels.openChannel("APP.TXT", 2, OpenMode::append);
  channels.outputChannel(2).put("new");
  faults.addFault({FileOp::write, "", 1, 1, std::nullopt, 0});
  EXPECT_EQ(failureOf([&] { channels.lengthOf(2); }), 61);
  EXPECT_EQ(host.file("APP.TXT"), "old");
  EXPECT_EQ(channels.lengthOf(2), 6);
  EXPECT_EQ(host.file("APP.TXT"), "oldnew");
}

TEST_F(ChannelsTest, AFileStartedAnewGetsEveryByteWrittenBeforeTheFailureAgain) {
  for (OpenMode mode : {OpenMode::output, OpenMode::append}) {
    SCOPED_TRACE(modeName(mode));
    host.setFile("OUT.TXT", "old\x1a");
    faults.clearFaults();
    channels.openChannel("OUT.TXT", 1, mode);
    Channel& output = channels.outputChannel(1);
    output.beginStatement();
    output.put(std::string(600, 'a'));
    // The second write-out takes 10 bytes of its 512: the file is given up.
    faults.addFault({FileOp::write, "", 1, 1, std::nullopt, 10});
    output.beginStatement();
    EXPECT_EQ(failureOf([&] { output.put(std::string(600, 'b')); }), 61);
    EXPECT_EQ(host.file("OUT.TXT"), "old\x1a");
    EXPECT_EQ(host.openHandles(), 0u);
    // The statement runs again: the first write-out is made again, then the rest.
    output.beginStatement();
    output.put(std::string(600, 'b'));
    channels.closeChannel(1);
    std::string kept = mode == OpenMode::append ? "old" : "";
    EXPECT_EQ(host.file("OUT.TXT"), kept + std::string(600, 'a') + std::string(600, 'b'));
  }
}

TEST_F(ChannelsTest, CloseAllStartsAGivenUpChannelAnewAndAbandonAllDropsIt) {
  for (bool abandon : {false, true}) {
    SCOPED_TRACE(abandon ? "abandonAll" : "closeAll");
    faults.clearFaults();
    faults.addFault({FileOp::write, "", 1, 1, std::nullopt, 1});
    channels.openChannel("AGAIN.TXT", 3, OpenMode::output);
    Channel& again = channels.outputChannel(3);
    again.beginStatement();
    EXPECT_EQ(failureOf([&] { again.put(std::string(512, 'x')); }), 61);
    channels.openChannel("KEPT.TXT", 4, OpenMode::output);
    channels.outputChannel(4).put("kept");
    if (abandon) {
      channels.abandonAll();
    } else {
      // The failed statement wrote nothing that counts: its file is made, empty.
      EXPECT_EQ(failureOf([&] { channels.closeAll(); }), 0);
    }
    EXPECT_EQ(failureOf([&] { channels.closeChannel(3); }), 0);
    EXPECT_EQ(host.file("AGAIN.TXT"), abandon ? std::nullopt : std::optional<std::string>(""));
    EXPECT_EQ(host.file("KEPT.TXT"), abandon ? std::nullopt : std::optional<std::string>("kept"));
    EXPECT_EQ(host.openHandles(), 0u);
    host.removeFile("KEPT.TXT");
    host.removeFile("AGAIN.TXT");
  }
}

// --- Closing and abandoning -----------------------------------------------------------------

TEST_F(ChannelsTest, CloseReplacesTheFileWholeAndAddsNothing) {
  host.setFile("OUT.TXT", "a much longer old content\x1a");
  channels.openChannel("OUT.TXT", 1, OpenMode::output);
  channels.outputChannel(1).put(std::string(600, 'n'));
  EXPECT_EQ(host.file("OUT.TXT"), "a much longer old content\x1a");
  channels.closeChannel(1);
  EXPECT_EQ(host.file("OUT.TXT"), std::string(600, 'n'));
  EXPECT_EQ(host.openHandles(), 0u);
}

TEST_F(ChannelsTest, FailingCommitLeavesTheOldFileAndTheChannelOpen) {
  for (auto [result, expected] :
       {std::pair{SystemResult::other, 75}, std::pair{SystemResult::sharingViolation, 70}}) {
    SCOPED_TRACE(expected);
    host.setFile("OUT.TXT", "old");
    faults.clearFaults();
    faults.addFault({FileOp::commit, "", 1, 1, result});
    channels.openChannel("OUT.TXT", 1, OpenMode::output);
    channels.outputChannel(1).put("new");
    EXPECT_EQ(failureOf([&] { channels.closeChannel(1); }), expected);
    EXPECT_EQ(host.file("OUT.TXT"), "old");
    EXPECT_EQ(failureOf([&] { channels.openChannel("OTHER.TXT", 1, OpenMode::output); }), 55);
    EXPECT_EQ(failureOf([&] { channels.closeChannel(1); }), 0);
    EXPECT_EQ(host.file("OUT.TXT"), "new");
    EXPECT_EQ(host.openHandles(), 0u);
  }
}

TEST_F(ChannelsTest, FailingWriteOutAtCloseLeavesTheChannelOpen) {
  host.setFile("APP.TXT", "old");
  faults.addFault({FileOp::write, "", 1, 1, SystemResult::sharingViolation});
  channels.openChannel("APP.TXT", 1, OpenMode::append);
  channels.outputChannel(1).put("new");
  EXPECT_EQ(failureOf([&] { channels.closeChannel(1); }), 70);
  EXPECT_EQ(host.file("APP.TXT"), "old");
  EXPECT_EQ(failureOf([&] { channels.closeChannel(1); }), 0);
  EXPECT_EQ(host.file("APP.TXT"), "oldnew");
}

TEST_F(ChannelsTest, CloseAllTriesEveryChannelAndThrowsTheFirstFailure) {
  host.setFile("IN.TXT", "in");
  faults.addFault({FileOp::commit, "ONE.TXT", 1, 1, SystemResult::other});
  channels.openChannel("ONE.TXT", 1, OpenMode::output);
  channels.openChannel("IN.TXT", 2, OpenMode::input);
  channels.openChannel("TWO.TXT", 3, OpenMode::append);
  channels.outputChannel(1).put("one");
  channels.outputChannel(3).put("two");
  EXPECT_EQ(failureOf([&] { channels.closeAll(); }), 75);
  EXPECT_FALSE(host.file("ONE.TXT"));
  EXPECT_EQ(host.file("TWO.TXT"), "two");
  // The failed one gave its file up and keeps its bytes for the next try.
  EXPECT_EQ(host.openHandles(), 0u);
  EXPECT_EQ(failureOf([&] { channels.closeAll(); }), 0);
  EXPECT_EQ(host.file("ONE.TXT"), "one");
  EXPECT_EQ(host.openHandles(), 0u);
}

TEST_F(ChannelsTest, AbandonAllLeavesEveryFileAsItWasAtOpen) {
  host.setFile("OUT.TXT", "old output\x1a");
  host.setFile("APP.TXT", "old append\x1a");
  host.setFile("IN.TXT", "input");
  channels.openChannel("OUT.TXT", 1, OpenMode::output);
  channels.openChannel("NEWOUT.TXT", 2, OpenMode::output);
  channels.openChannel("APP.TXT", 3, OpenMode::append);
  channels.openChannel("NEWAPP.TXT", 4, OpenMode::append);
  channels.openChannel("IN.TXT", 5, OpenMode::input);
  for (int channel = 1; channel <= 4; ++channel) {
    // More than one buffer, so part of it has reached the files.
    channels.outputChannel(channel).put(std::string(1500, 'z'));
  }
  auto files = host.files();
  files.erase(host.fullName("NEWAPP.TXT"));
  files[host.fullName("APP.TXT")] = "old append\x1a";
  channels.abandonAll();
  EXPECT_EQ(host.files(), files);
  EXPECT_FALSE(host.file("NEWOUT.TXT"));
  EXPECT_EQ(host.openHandles(), 0u);
  for (int channel = 1; channel <= 5; ++channel) {
    EXPECT_EQ(failureOf([&] { channels.lengthOf(channel); }), 52);
  }
  EXPECT_EQ(failureOf([&] { channels.openChannel("OUT.TXT", 1, OpenMode::output); }), 0);
}

TEST_F(ChannelsTest, AbandonAllAfterAFailedCommitKeepsTheOldFile) {
  host.setFile("OUT.TXT", "old");
  faults.addFault({FileOp::commit, "", 1, 1, SystemResult::other});
  channels.openChannel("OUT.TXT", 1, OpenMode::output);
  channels.outputChannel(1).put("new");
  EXPECT_EQ(failureOf([&] { channels.closeChannel(1); }), 75);
  channels.abandonAll();
  EXPECT_EQ(host.file("OUT.TXT"), "old");
  EXPECT_EQ(host.openHandles(), 0u);
}

TEST(ChannelsLifetimeTest, ChannelsLeftOpenAreAbandonedAtTheEnd) {
  FakeHost host;
  host.setFile("OUT.TXT", "old");
  host.setFile("APP.TXT", "old");
  {
    Channels channels(host);
    channels.openChannel("OUT.TXT", 1, OpenMode::output);
    channels.openChannel("APP.TXT", 2, OpenMode::append);
    channels.outputChannel(1).put(std::string(600, 'n'));
    channels.outputChannel(2).put(std::string(600, 'n'));
  }
  EXPECT_EQ(host.file("OUT.TXT"), "old");
  EXPECT_EQ(host.file("APP.TXT"), "old");
  EXPECT_EQ(host.openHandles(), 0u);
}

// --- Devices ------------------------------------------------------------------------------

TEST_F(ChannelsTest, ConsoleDevicesWriteToTheConsole) {
  channels.openChannel("CONS:", 1, OpenMode::output);
  channels.openChannel("scrn:", 2, OpenMode::append);
  channels.openChannel("CONS:", 3, OpenMode::output);
  channels.outputChannel(1).put("one ");
  channels.outputChannel(2).put("two ");
  channels.outputChannel(3).put("three");
  channels.closeAll();
  EXPECT_EQ(host.console, "one two three");
  EXPECT_EQ(faults.fileOperations(), 0);
  EXPECT_TRUE(host.files().empty());
}

TEST_F(ChannelsTest, KeyboardDeviceReads) {
  host.keyboardInput = "typed";
  channels.openChannel("KYBD:", 1, OpenMode::input);
  Channel& input = channels.inputChannel(1);
  EXPECT_EQ(input.bufferedData(), "typed");
  input.skipBuffered(5);
  EXPECT_TRUE(channels.atEnd(1));
  channels.closeChannel(1);
  EXPECT_EQ(host.openHandles(), 0u);
}

TEST_F(ChannelsTest, DevicesOpenOnlyInTheirDirection) {
  struct Case {
    const char* path;
    OpenMode mode;
    int expected;
  };
  std::vector<Case> cases{
      {"KYBD:", OpenMode::output, 54},
      {"KYBD:", OpenMode::append, 54},
      {"CONS:", OpenMode::input, 54},
      {"SCRN:", OpenMode::input, 54},
  };
  for (const char* unavailable : {"COM1:", "COM2:", "LPT1:", "LPT2:", "LPT3:", "PIPE:", "pipe:"}) {
    for (OpenMode mode : {OpenMode::input, OpenMode::output, OpenMode::append}) {
      cases.push_back({unavailable, mode, 68});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + modeName(c.mode));
    EXPECT_EQ(failureOf([&] { channels.openChannel(c.path, 1, c.mode); }), c.expected);
    EXPECT_EQ(failureOf([&] { channels.closeChannel(1); }), 0);
  }
  EXPECT_EQ(faults.fileOperations(), 0);
}

}  // namespace
}  // namespace morvidan
