/*
 * Runs write statements through a Writer and checks the exact bytes they leave in a file or on the
 * console. The writer sits on Channels, which work on a FaultyHost wrapped round a FakeHost;
 * expected contents are set and read on the FakeHost directly, past the faults. Files are compared
 * after their channel has been closed or given up, since a channel holds bytes back and writes
 * them out in blocks of 512. The failure tests rely on that block size: their lengths decide which
 * statement meets the fault.
 */
#include "textfile/writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testsupport/failure_of.h"
#include "testsupport/fake_host.h"
#include "testsupport/faulty_host.h"
#include "textfile/failure_code.h"
#include "textfile/reader.h"

namespace morvidan {
namespace {

// Each member holds on to the one declared before it, so the order of the fields is also the order
// in which they must be built.
class WriterTest : public ::testing::Test {
 protected:
  // The bytes a statement leaves in a new output file.
  std::string written(const std::function<void(Writer&)>& statement) {
    host.removeFile("OUT.TXT");
    channels.openChannel("OUT.TXT", 1, OpenMode::output);
    writer.selectOutput(1);
    statement(writer);
    channels.closeChannel(1);
    return host.file("OUT.TXT").value_or("<none>");
  }

  FakeHost host;
  FaultyHost faults{host};
  Channels channels{faults};
  Writer writer{channels};
};

TEST_F(WriterTest, ItemsAreWrittenByteForByte) {
  struct Case {
    const char* name;
    std::function<void(Writer&)> statement;
    std::string bytes;
  };
  const std::string rule(70, '\xC4');
  // The NUL is added as a single char because a string built from a literal would end at it. The
  // bytes include a tab, an end mark, a lone LF and a lone CR, none of which may be changed or
  // taken as a line end.
  const std::string controls = std::string("\xC4\xB3\t|\x1a|") + '\0' + "|\x7F\n|\r|";
  const std::string callerLine =
      "@X0F 1 @X0AJOHN DOE" + std::string(40, ' ') + "@X0E14:02 @X0B14:31 @X0CNEW USER, 2 UPLOADS";
  const std::vector<Case> cases{
      {"control bytes and code page 437 untranslated",
       [&](Writer& w) { w.writeText(controls, LineEnd::yes); }, controls + "\r\n"},
      {"empty text then line end", [](Writer& w) { w.writeText("", LineEnd::yes); }, "\r\n"},
      {"empty text alone", [](Writer& w) { w.writeText(""); }, ""},
      {"70 rule characters", [&](Writer& w) { w.writeText(rule, LineEnd::yes); }, rule + "\r\n"},
      {"items continue without separators",
       [](Writer& w) {
         w.writeText("a");
         w.writeText(" b ");
         w.writeText("c", LineEnd::yes);
       },
       "a b c\r\n"},
      {"long line has no line end inside",
       [&](Writer& w) { w.writeText(callerLine, LineEnd::yes); }, callerLine + "\r\n"},
      {"integer item after a number sign",
       [](Writer& w) {
         // The number brings its own blanks: 53 becomes " 53 ", and with the blank that starts "
         // at " two blanks follow the digits.
         w.writeText("file error #");
         w.writeInteger(53);
         w.writeText(" at ", LineEnd::yes);
       },
       "file error # 53  at \r\n"},
      {"integer items",
       [](Writer& w) {
         // A negative number has its minus where the others have a blank, so 62 and -5 stand one
         // blank apart but 0 and 62 two. The second line holds both ends of the 16-bit range.
         w.writeInteger(0);
         w.writeInteger(62);
         w.writeInteger(-5, LineEnd::yes);
         w.writeInteger(32767);
         w.writeInteger(-32768, LineEnd::yes);
       },
       " 0  62 -5 \r\n 32767 -32768 \r\n"},
      {"single items", [](Writer& w) { w.writeSingle(4096, LineEnd::yes); }, " 4096 \r\n"},
      {"line ends only where asked",
       [](Writer& w) {
         w.writeText("one", LineEnd::yes);
         w.writeText("", LineEnd::yes);
         w.writeText("two");
       },
       "one\r\n\r\ntwo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(c.statement), c.bytes);
  }
  // 70 text bytes plus CR LF make 72, counted apart from the comparison above.
  EXPECT_EQ(written([&](Writer& w) { w.writeText(rule, LineEnd::yes); }).size(), 72u);
}

TEST_F(WriterTest, FieldLineReadsBackAsTheOneField) {
  // `line` is what fieldLine must return for `field`, and `readBack` what reading makes of that
  // line. The two can differ even for a plain line: "\tX\t" is kept as it is but loses its leading
  // tab when read.
  struct Case {
    std::string field, line, readBack;
  };
  using namespace std::string_literals;
  // The s suffix keeps NULs inside the literals. In the last case, "A\n\r\rB", the first CR goes
  // because an LF stands before it; that CR then ends the LF's effect, so the second one stays and
  // forces the quotes.
  const std::vector<Case> cases{
      // Plain lines that read back whole are kept byte for byte.
      {"JOHN DOE ", "JOHN DOE ", "JOHN DOE"},
      {"", "", ""},
      {"A\"B", "A\"B", "A\"B"},
      {"\tX\t", "\tX\t", "X\t"},
      {"JOHN\n\rDOE ", "JOHN\n\rDOE ", "JOHNDOE"},
      {"A\nB ", "A\nB ", "AB"},
      {"A\n\0\rB"s, "A\n\0\rB"s, "AB"},
      {"\n\"X", "\n\"X", "\"X"},
      {" \0\"X"s, " \0\"X"s, "\"X"},
      // A comma would end the field, a leading quote would start a quoted one.
      {"DOE, JOHN ", "\"DOE, JOHN\"", "DOE, JOHN"},
      {"\t, X  ", "\", X\"", ", X"},
      {"  \"Q\" X", "\"'Q' X\"", "'Q' X"},
      {"\"", "\"'\"", "'"},
      // The quoted text is what the plain line would have read as, so no CR behind an LF stays.
      {"DOE,\n\rJOHN", "\"DOE,JOHN\"", "DOE,JOHN"},
      // An LF at the end would take the line's own CR into the field.
      {"14:0\n", "\"14:0\"", "14:0"},
      {"1\n\0"s, "\"1\"", "1"},
      {"\n", "\"\"", ""},
      // A CR with no LF right before it would end the field early.
      {"A\r\nB", "\"A\rB\"", "A\rB"},
      {"A\rB", "\"A\rB\"", "A\rB"},
      {"A\n\r\rB", "\"A\rB\"", "A\rB"},
  };
  for (const Case& c : cases) {
    // Printed in escaped form, so control bytes in the field show up in the trace.
    SCOPED_TRACE(testing::PrintToString(c.field));
    EXPECT_EQ(fieldLine(c.field), c.line);
    // The NEXT line catches a field that ends in the wrong place: if it ended early, its rest
    // would land in `second`, and if it ran on, NEXT would be missing there.
    std::string file = written([&](Writer& w) {
      w.writeText(fieldLine(c.field), LineEnd::yes);
      w.writeText("NEXT", LineEnd::yes);
    });
    host.setFile("IN.TXT", file);
    channels.openChannel("IN.TXT", 2, OpenMode::input);
    std::string first, second;
    readFields(channels, 2, {&first, &second});
    EXPECT_EQ(first, c.readBack);
    EXPECT_EQ(second, "NEXT");
    EXPECT_TRUE(channels.atEnd(2));
    channels.closeChannel(2);
  }
}

TEST_F(WriterTest, SelectOutputNeedsAnOutputOrAppendChannel) {
  host.setFile("IN.TXT", "in");
  channels.openChannel("IN.TXT", 1, OpenMode::input);
  channels.openChannel("OUT.TXT", 2, OpenMode::output);
  channels.openChannel("APP.TXT", 3, OpenMode::append);
  // An expected 0 means that nothing was thrown. Channel 4 is in range but not open, while 0, 256
  // and -1 lie just outside 1-255 or below it; both kinds give 52.
  for (auto [channel, expected] :
       {std::pair{1, 54}, std::pair{2, 0}, std::pair{3, 0}, std::pair{4, 52}, std::pair{0, 52},
        std::pair{256, 52}, std::pair{-1, 52}}) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(failureOf([&] { writer.selectOutput(channel); }), expected);
  }
}

TEST_F(WriterTest, WritingWithoutAnOpenSelectedChannelFails) {
  // Nothing has been selected yet, so the lookup uses channel 0, which is out of range.
  EXPECT_EQ(failureOf([&] { writer.writeText("x"); }), 52);
  channels.openChannel("OUT.TXT", 1, OpenMode::output);
  writer.selectOutput(1);
  writer.writeText("kept", LineEnd::yes);
  channels.closeChannel(1);
  // Channel 1 is still the selected one, but it is looked up again for every item and is closed by
  // now.
  EXPECT_EQ(failureOf([&] { writer.writeText("x"); }), 52);
  EXPECT_EQ(failureOf([&] { writer.writeInteger(1); }), 52);
  EXPECT_EQ(host.file("OUT.TXT"), "kept\r\n");
}

TEST_F(WriterTest, StatementsGoToTheChannelTheySelect) {
  channels.openChannel("ONE.TXT", 1, OpenMode::output);
  channels.openChannel("TWO.TXT", 2, OpenMode::append);
  writer.selectOutput(1);
  writer.writeText("a");
  writer.selectOutput(2);
  writer.writeText("b", LineEnd::yes);
  // Going back to channel 1 begins a new statement without starting a new line, so "c" lands right
  // behind "a".
  writer.selectOutput(1);
  writer.writeText("c", LineEnd::yes);
  channels.closeAll();
  EXPECT_EQ(host.file("ONE.TXT"), "ac\r\n");
  EXPECT_EQ(host.file("TWO.TXT"), "b\r\n");
}

TEST_F(WriterTest, AppendedLinesFollowTheOldContent) {
  // The old content ends in an end mark, which appending must overwrite; otherwise the new line
  // would stand behind it.
  host.setFile("HISTORY.TXT", "old line\r\n\x1a");
  channels.openChannel("HISTORY.TXT", 4, OpenMode::append);
  writer.selectOutput(4);
  writer.writeText("new line", LineEnd::yes);
  channels.closeChannel(4);
  EXPECT_EQ(host.file("HISTORY.TXT"), "old line\r\nnew line\r\n");
}

TEST_F(WriterTest, StatementRunAgainAfterAFailingWriteOutWritesItsLineOnce) {
  // Behind a first line of 6 bytes, the LF, the CR or the text's last byte is the 512th byte.
  for (std::size_t length : {std::size_t{504}, std::size_t{505}, std::size_t{506}}) {
    SCOPED_TRACE(length);
    host.setFile("BULLETIN.TXT", "old");
    faults.clearFaults();
    faults.addFault({FileOp::write, "", 1, 1, SystemResult::sharingViolation});
    channels.openChannel("BULLETIN.TXT", 1, OpenMode::output);
    writer.selectOutput(1);
    writer.writeText("head", LineEnd::yes);
    // Counted out: 6 + 504 bytes put the CR at 511 and the LF at 512, with 505 the CR is at 512,
    // and with 506 the last x is.
    const std::string line(length, 'x');
    // The selection belongs to the repeated part, because a rerun writes its bytes once only when
    // it begins at selectOutput.
    auto statement = [&] {
      writer.selectOutput(1);
      writer.writeText(line, LineEnd::yes);
    };
    EXPECT_EQ(failureOf(statement), 70);
    EXPECT_EQ(failureOf(statement), 0);
    // A further statement shows that the channel goes on normally after the rerun.
    writer.selectOutput(1);
    writer.writeText("next", LineEnd::yes);
    channels.closeChannel(1);
    EXPECT_EQ(host.file("BULLETIN.TXT"), "head\r\n" + line + "\r\nnext\r\n");
  }
}

TEST_F(WriterTest, MultiItemStatementRunAgainWritesItsItemsOnce) {
  faults.addFault({FileOp::write, "", 1, 1, SystemResult::other});
  channels.openChannel("1.ERR", 9, OpenMode::append);
  writer.selectOutput(9);
  // This line takes 502 bytes, so the 512th falls inside "file error #", and the statement fails
  // in its first item with the others still to come.
  writer.writeText(std::string(500, '-'), LineEnd::yes);
  auto statement = [&] {
    writer.selectOutput(9);
    writer.writeText("file error #");
    writer.writeInteger(61);
    writer.writeText(" at 12:00:00", LineEnd::yes);
  };
  EXPECT_EQ(failureOf(statement), 75);
  EXPECT_EQ(failureOf(statement), 0);
  channels.closeChannel(9);
  EXPECT_EQ(host.file("1.ERR"), std::string(500, '-') + "\r\nfile error # 61  at 12:00:00\r\n");
}

TEST_F(WriterTest, WriteOutAcceptedInPartGivesTheFileUpAndTheStatementRunAgainRenewsIt) {
  // `old` is the file's content before the channel is opened, or nothing when there is no such
  // file.
  struct Case {
    const char* name;
    OpenMode mode;
    std::optional<std::string> old;
  };
  const std::vector<Case> cases{
      {"output over a file", OpenMode::output, "old bulletin\r\n"},
      {"output of a new file", OpenMode::output, std::nullopt},
      {"append to a file", OpenMode::append, "old history\r\n"},
      {"append to a file ending in an end mark", OpenMode::append, "old history\r\n\x1a"},
      {"append to a new file", OpenMode::append, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.removeFile("TARGET.TXT");
    if (c.old) host.setFile("TARGET.TXT", *c.old);
    faults.clearFaults();
    // The second write-out is cut short: the first has reached the file already.
    faults.addFault({FileOp::write, "", 2, 1, std::nullopt, 100});
    channels.openChannel("TARGET.TXT", 5, c.mode);
    auto statement = [&] {
      writer.selectOutput(5);
      writer.writeText(std::string(300, 'n'), LineEnd::yes);
    };
    // Each statement writes 302 bytes. The second passes 512 and causes the first write-out; the
    // third reaches 906, and the fourth passes 1024 and meets the fault.
    EXPECT_EQ(failureOf(statement), 0);
    EXPECT_EQ(failureOf(statement), 0);
    EXPECT_EQ(failureOf(statement), 0);
    EXPECT_EQ(failureOf(statement), 61);
    // Giving up puts back the state from before the opening: the old content with its end mark, or
    // no file at all.
    EXPECT_EQ(host.file("TARGET.TXT"), c.old);
    EXPECT_EQ(host.openHandles(), 0u);
    // The statement run again starts the file anew: what was written before it, then itself.
    EXPECT_EQ(failureOf(statement), 0);
    EXPECT_EQ(failureOf([&] { channels.closeChannel(5); }), 0);
    // Only append keeps the old content, less a closing end mark. Four lines follow: three from
    // the statements that succeeded and one from the rerun.
    std::string kept = c.mode == OpenMode::append ? c.old.value_or("") : "";
    if (!kept.empty() && kept.back() == '\x1a') kept.pop_back();
    std::string line = std::string(300, 'n') + "\r\n";
    EXPECT_EQ(host.file("TARGET.TXT"), kept + line + line + line + line);
    EXPECT_EQ(host.openHandles(), 0u);
  }
}

TEST_F(WriterTest, FailingWriteGives75Or70) {
  for (auto [result, expected] :
       {std::pair{SystemResult::other, 75}, std::pair{SystemResult::accessDenied, 75},
        std::pair{SystemResult::noHandleLeft, 75}, std::pair{SystemResult::sharingViolation, 70}}) {
    SCOPED_TRACE(expected);
    faults.clearFaults();
    faults.addFault({FileOp::write, "", 1, -1, result});
    channels.openChannel("OUT.TXT", 1, OpenMode::output);
    writer.selectOutput(1);
    // 600 bytes are more than one block, so the failure comes out of writeText itself and not
    // later at closing.
    EXPECT_EQ(failureOf([&] { writer.writeText(std::string(600, 'x')); }), expected);
    // Drops the failed channel so that the next round can open number 1 again.
    channels.abandonAll();
  }
}

TEST_F(WriterTest, ConsoleChannelWritesTheStatementsToTheConsole) {
  channels.openChannel("CONS:", 1, OpenMode::output);
  writer.selectOutput(1);
  writer.writeText("Morvidan", LineEnd::yes);
  writer.writeInteger(7, LineEnd::yes);
  channels.closeChannel(1);
  // The console gets the same bytes as a file would, with the number's blanks and the CR LF.
  EXPECT_EQ(host.console, "Morvidan\r\n 7 \r\n");
}

}  // namespace
}  // namespace morvidan
