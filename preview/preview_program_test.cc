// The real morvidan-preview on the example board after node 1's and node 2's calls: its exit
// statuses and messages, the plain text it gives of the bulletin, where @PREVON@ comes from,
// and input of any size in bounded memory.

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "testsupport/measured_run.h"
#include "testsupport/process_support.h"

namespace morvidan::process {
namespace {

const std::string kPreview = MORVIDAN_PREVIEW_BINARY;

// Gives each test its own board: the example files plus whatever the two nodes' runs add to them.
// The tests may change or delete files in it.
class PreviewProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    board.copyExample();
    for (const char* node : {"node1.cfg", "node2.cfg"}) {
      // A failed assertion in SetUp makes gtest skip the test body, so no test looks at a
      // half-prepared board.
      ASSERT_EQ(board.run(RunOptions().withArgs(node)).exitCode, 0) << node;
    }
  }

  // The preview started by `script` in the board directory, its path in $P.
  ProcessResult preview(const std::string& script) const {
    // The assignment needs a line of its own: in "P=... $P" the shell would expand $P before
    // setting it.
    return board.runScript("P=" + shellQuote(kPreview) + "\n" + script);
  }

  Board board{"preview"};
};

// Splits `text` at each `end`, which is dropped. A last piece without `end` still counts, but an
// `end` at the very end adds no empty line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(end, at)) != std::string::npos;) {
    lines.push_back(text.substr(at, found - at));
    at = found + end.size();
  }
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

TEST_F(PreviewProgram, ExitStatusesAndMessages) {
  // The second value names the bulletin, and no GONE.BBS exists, so the configuration itself can
  // be read and the failure comes from the file it names.
  board.write("NOBULL.CFG", "NODE1.LOG\r\nGONE.BBS\r\nH\r\nP\r\n1\r\n");
  struct Case {
    const char* command;
    int status;
    const char* out;  // found in standard output
    const char* err;  // found in standard error
  };
  // Status 2 stands for a command line that cannot be taken, 1 for input that cannot be read or
  // output that cannot be written. An empty `out` or `err` asks for nothing, since find("")
  // succeeds on any string.
  const Case cases[] = {
      {"$P --help", 0, "Usage: morvidan-preview [OPTIONS] [FILE]", ""},
      {"$P --version", 0, "morvidan-preview (Morvidan) ", ""},
      {"$P --text BULLETIN.BBS", 0, "MORVIDAN", ""},
      {"$P --text - < BULLETIN.BBS", 0, "MORVIDAN", ""},
      {"$P --config NODE1.CFG --html", 0, "<title>BULLETIN.BBS</title>", ""},
      {"$P --frobnicate", 2, "", "unknown option '--frobnicate'\nTry 'morvidan-preview --help'"},
      {"$P A.BBS B.BBS", 2, "", "only one FILE may be given"},
      {"$P --user", 2, "", "option '--user' needs a value"},
      {"$P --color=sometimes BULLETIN.BBS", 2, "", "--color takes auto, always or never"},
      {"$P MISSING.BBS", 1, "", "cannot read MISSING.BBS: No such file or directory"},
      {"$P .", 1, "", "cannot read .: it is a directory"},
      {"$P /dev/zero", 1, "", "cannot read /dev/zero: it is not a file"},
      {"$P --config NODE9.CFG", 1, "", "cannot read the configuration NODE9.CFG"},
      {"$P --config NOBULL.CFG", 1, "", "GONE.BBS named by NOBULL.CFG cannot be found"},
      {"$P --text BULLETIN.BBS > /dev/full", 1, "", "cannot write the output"},
  };
  for (const Case& c : cases) {
    ProcessResult result = preview(c.command);
    EXPECT_EQ(result.exitCode, c.status) << c.command << "\n" << result.err;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << c.command << "\n" << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << c.command << "\n" << result.err;
    // Here the empty `err` is meant strictly: a run that succeeds must not print even a warning.
    if (c.status == 0) {
      EXPECT_EQ(result.err, "") << c.command;
    }
  }
}

// The bulletin's lines as plain text, worked out from the file itself: colour codes and @CLS@
// removed, the names put in, byte 196 as its line glyph (the only byte above 127 there).
std::vector<std::string> plainLines(const std::string& bulletin, const std::string& user,
                                    const std::string& previous) {
  static const std::regex kColourCode("@[0-9A-Fa-f]{2}@");
  std::vector<std::string> lines;
  for (const std::string& line : linesOf(bulletin, "\r\n")) {
    std::string text;
    for (char c : line) {
      if (c == '\xC4') {
        text += "\xE2\x94\x80";
      } else {
        EXPECT_GE(c, 0) << "the check knows no other byte above 127";
        text += c;
      }
    }
    // Colour codes go before the names are put in, so a name that happens to contain such a code
    // would keep it.
    text = std::regex_replace(text, kColourCode, "");
    for (auto [code, name] : {std::pair<std::string, std::string>{"@CLS@", ""},
                              {"@USER@", user},
                              {"@PREVON@", previous}}) {
      // Each search starts at the front again, so a name must not contain the code it replaces, or
      // the loop would not end.
      for (std::size_t at; (at = text.find(code)) != std::string::npos;) {
        text.replace(at, code.size(), name);
      }
    }
    lines.push_back(text);
  }
  return lines;
}

TEST_F(PreviewProgram, TextIsTheBulletinWithoutItsCodes) {
  // The two bytes C3 AB are one letter in UTF-8, so the comparison also covers a name beyond ASCII
  // on its way from the command line to the output.
  const std::string user = "Zo\xC3\xAB Ames";
  const std::string previous = "Bob Byrd";
  ProcessResult result = preview("$P --text --user " + shellQuote(user) + " --previous " +
                                 shellQuote(previous) + " BULLETIN.BBS");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::string bulletin = *board.read("BULLETIN.BBS");
  std::vector<std::string> expected = plainLines(bulletin, user, previous);
  std::vector<std::string> shown = linesOf(result.out, "\n");
  // The @PAUSE@ line shows the board's prompt instead.
  auto pause = std::find(expected.begin(), expected.end(), "@PAUSE@");
  ASSERT_NE(pause, expected.end());
  // Taken as an index before the erase, which invalidates the iterator; the same index then finds
  // the prompt's row in the output.
  std::size_t pauseLine = pause - expected.begin();
  expected.erase(pause);
  ASSERT_GT(shown.size(), pauseLine);
  EXPECT_NE(shown[pauseLine].find("Press a key"), std::string::npos) << shown[pauseLine];
  shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(pauseLine));
  // With the pause line gone from both sides, the rest must agree line by line. This holds as long
  // as no bulletin line is long enough to wrap at the 80 columns, which would give an extra row.
  EXPECT_EQ(shown, expected);
}

TEST_F(PreviewProgram, PreviousCallerComesFromTheBoardsStore) {
  // A directory without a store, so that a name found from here must come by way of the bulletin's
  // or the configuration's path.
  fs::create_directory(board.path("elsewhere"));
  struct Case {
    const char* command;
    const char* line;  // the bulletin's third line as shown
  };
  // The cases share one board and run in order. The last deletes the store, so a case that needs
  // the stored name has to stand before it. A bulletin on standard input, read where there is no
  // store, keeps the placeholder, and --previous wins over the stored name.
  const Case cases[] = {
      {"$P --text BULLETIN.BBS", "     Why not make a friend? SUSAN QUINN was the"},
      {"cd elsewhere && $P --text ../BULLETIN.BBS",
       "     Why not make a friend? SUSAN QUINN was the"},
      {"cd elsewhere && $P --text --config ../NODE2.CFG",
       "     Why not make a friend? SUSAN QUINN was the"},
      {"cd elsewhere && $P --text < ../BULLETIN.BBS",
       "     Why not make a friend? [PREVON] was the"},
      {"$P --text --previous 'J. R.' BULLETIN.BBS", "     Why not make a friend? J. R. was the"},
      {"rm MORVIDAN.DAT && $P --text BULLETIN.BBS", "     Why not make a friend? [PREVON] was the"},
  };
  for (const Case& c : cases) {
    ProcessResult result = preview(c.command);
    ASSERT_EQ(result.exitCode, 0) << c.command << "\n" << result.err;
    std::vector<std::string> lines = linesOf(result.out, "\n");
    // Stops before lines[2] would reach past the end of a short output.
    ASSERT_GT(lines.size(), 2u) << c.command;
    EXPECT_EQ(lines[0], "            Welcome [USER] !!!") << c.command;
    EXPECT_EQ(lines[2], c.line) << c.command;
  }
}

// Settled when the test is compiled, which leaves the memory check below an ordinary condition.
bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

TEST_F(PreviewProgram, HundredMegabytesOfRandomBytesInBoundedMemory) {
  std::string path = board.path("random.bin").string();
  {
    std::ofstream out(path, std::ios::binary);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937_64 random(12);
    std::vector<std::uint64_t> block(1 << 16);
    // A block is 65536 words of 8 bytes, 524288 bytes. 100000000 / 524288 is 190 in whole numbers,
    // and the one added makes 191 blocks, 100139008 bytes. The enclosing braces close the stream,
    // and so write out its buffer, before the program reads the file.
    for (int i = 0; i < 100 * 1000 * 1000 / static_cast<int>(sizeof(block[0]) * block.size()) + 1;
         ++i) {
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(block.size() * sizeof(block[0])));
    }
    ASSERT_TRUE(out.good());
  }
  // The two writers side by side, each measured on its own.
  const std::vector<std::string> views = {"--html", "--color=always"};
  std::vector<std::future<MeasuredRun>> runs;
  for (const std::string& view : views) {
    // One error file a view, as the runs overlap.
    std::string err = board.path("err" + view + ".txt").string();
    // launch::async starts the run at once; the default policy could put it off until get() and so
    // run the two in turn. The lambda copies its strings because `err` is gone when this pass of
    // the loop ends.
    runs.push_back(std::async(std::launch::async, [=] {
      return runMeasured({kPreview, view, path}, "/dev/null", err);
    }));
  }
  for (std::size_t i = 0; i < views.size(); ++i) {
    MeasuredRun run = runs[i].get();
    EXPECT_EQ(run.exitCode, 0) << views[i];
    std::optional<std::string> err = readFile(board.path("err" + views[i] + ".txt"));
    // A missing error file counts as empty text and fails here. Input that is no bulletin is still
    // shown: the status stays 0 and just this warning tells of it.
    EXPECT_NE(err.value_or("").find("does not look like a bulletin"), std::string::npos)
        << views[i];
    // The sanitizers' own bookkeeping takes far more than the program does; under an emulator
    // the peak measured is the emulator's, its translated code included.
    if (!sanitized() && !underEmulator()) {
      // 8 MiB is less than a tenth of the input, so a program that kept the whole file, or the
      // page made from it, would fail.
      EXPECT_LT(run.peakKiB, 8 * 1024) << views[i];
    }
  }
}

}  // namespace
}  // namespace morvidan::process
