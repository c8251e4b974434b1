/*
 * Runs a table of configuration files and command lines through readNodeConfiguration, then gives
 * the same board and argument to a whole run and compares the first failure. A second test covers
 * the error log's name. Each table row gets a fresh board, so no row sees another's files.
 */
#include "app/run_config.h"

#include <gtest/gtest.h>

#include "testsupport/fake_board.h"

namespace morvidan {
namespace {

TEST(RunConfigTest, ACompanionReadsTheConfigurationAsARunDoes) {
  const struct {
    const char* name;
    std::optional<std::string> file;  // NODE1.CFG; none: no such file
    // Passed on raw: the row with leading blanks, mixed case and text after a CR expects the same
    // file to be found.
    std::string argument;
    // With a failure code, these are the values that stay from before it: four values and 62 for a
    // file one short.
    std::vector<std::string> values;
    std::optional<std::uint16_t> failure;
  } cases[] = {
      {"one a line",
       "A.LOG\r\nB.BBS\r\nC.TXT\r\nD.POS\r\n1\r\n",
       "node1.cfg",
       {"A.LOG", "B.BBS", "C.TXT", "D.POS", "1"},
       std::nullopt},
      {"one line of commas, blanks around",
       "  A.LOG , B.BBS,C.TXT,\tD.POS,1\r\n",
       "node1.cfg",
       {"A.LOG", "B.BBS", "C.TXT", "D.POS", "1"},
       std::nullopt},
      {"a quoted value keeps its comma",
       "\"A,B.LOG\"\r\nB\r\nC\r\nD\r\n1\r\n",
       "node1.cfg",
       {"A,B.LOG", "B", "C", "D", "1"},
       std::nullopt},
      {"the command line taken as a run takes it",
       "A\r\nB\r\nC\r\nD\r\n1\r\n",
       "  Node1.Cfg\r x",
       {"A", "B", "C", "D", "1"},
       std::nullopt},
      {"four values", "A\r\nB\r\nC\r\nD\r\n", "node1.cfg", {"A", "B", "C", "D"}, 62},
      // A text field passes over LF: the whole file is one value.
      {"LF only", "A\nB\nC\nD\n1\n", "node1.cfg", {"ABCD1"}, 62},
      {"no such file", std::nullopt, "node1.cfg", {}, 53},
      {"a refused name", "A\r\nB\r\nC\r\nD\r\n1\r\n", "node|1.cfg", {}, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBoard board;
    if (c.file) {
      board.host.setFile("NODE1.CFG", *c.file);
    } else {
      board.host.removeFile("NODE1.CFG");
    }
    // Compared again after the read, to show that a companion's look at the configuration changes
    // no file.
    const auto before = board.host.files();
    const ConfigurationRead read = readNodeConfiguration(board.host, c.argument);
    EXPECT_EQ(read.values(), c.values);
    EXPECT_EQ(read.valuesRead, static_cast<int>(c.values.size()));
    EXPECT_EQ(read.failure ? std::optional(read.failure->code()) : std::nullopt, c.failure);
    EXPECT_EQ(board.host.files(), before);
    EXPECT_EQ(board.host.openHandles(), 0u);
    // A run meets the same failure first.
    const RunReport report = board.run(c.argument);
    if (c.failure) {
      ASSERT_FALSE(report.failures.empty());
      EXPECT_EQ(report.failures.front().code, *c.failure);
    } else {
      // A run with a whole configuration may still fail later, on the files the values name, so
      // only a first failure naming NODE1.CFG counts against it.
      EXPECT_TRUE(report.failures.empty() ||
                  report.failures.front().place.file.find("NODE1.CFG") == std::string::npos);
    }
  }
}

TEST(RunConfigTest, TheErrorLogIsNamedFromTheNodeLabel) {
  RunConfig config;
  EXPECT_EQ(config.errorLogPath(), ".err");
  config.nodeLabel = "LOGS\\1";
  EXPECT_EQ(config.errorLogPath(), "LOGS\\1.err");
}

}  // namespace
}  // namespace morvidan
