// Inputs the fuzzers found faults with, run again through the fuzzer's own checks, and the
// faults themselves on the test board.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/store.h"
#include "testsupport/fake_board.h"
#include "testsupport/run_checks.h"
#include "textfile/channels.h"
#include "textfile/reader.h"

namespace morvidan {
namespace {

namespace fs = std::filesystem;

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fields of a store as the next run reads them: as many as the file holds.
std::vector<std::string> storeFields(const std::string& store) {
  FakeHost host;
  host.setFile("MORVIDAN.DAT", store);
  Channels channels(host);
  channels.openChannel("MORVIDAN.DAT", 4, OpenMode::input);
  std::vector<std::string> fields;
  while (!channels.atEnd(4) && fields.size() < 100) {
    fields.push_back(readTextField(channels.inputChannel(4)));
  }
  return fields;
}

TEST(RunFuzzRegressionTest, EveryCorpusInputKeepsTheRunRules) {
  const fs::path corpus = fs::path(MORVIDAN_SOURCE_DIR) / "fuzz" / "corpus" / "run";
  int inputs = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(run_checks::findings(fileBytes(entry.path())), "");
    ++inputs;
  }
  EXPECT_GT(inputs, 0) << "no inputs in " << corpus;
}

TEST(RunFuzzRegressionTest, SplitsTheInputIntoItsFiles) {
  EXPECT_EQ(run_checks::splitParts("A~~~~~~B~~~~~"), (std::vector<std::string>{"A", "~B", ""}));
  EXPECT_EQ(run_checks::splitParts(""), (std::vector<std::string>{""}));
}

// A caller line whose first five bytes end in an LF gave an on-time that was stored as it was:
// LF, CR, LF. Reading takes a CR behind an LF as part of the field, so the store read back as
// fewer than 45 fields, and every later run failed on it.
TEST(RunFuzzRegressionTest, FieldsEndingInLfLeaveAStoreThatReadsBack) {
  struct Case {
    const char* name;
    std::string log;
    std::string label;
    CallerRecord newest;
  };
  const std::vector<Case> cases{
      {"on-time ending in LF", "14:0\n [1]", "1", {"14:0", "", "", "", "1"}},
      {"off-time ending in LF",
       "14:02 JOHN DOE [1]\r\n\n\n\n\n Time Logged: 28",
       "1",
       {"14:02", "JOHN DOE", "", "", "1"}},
      {"node label ending in LF",
       "14:02 JOHN DOE [1]",
       "\"1\n\"",
       {"14:02", "JOHN DOE", "", "", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBoard board;
    board.host.setFile("NODE1.CFG",
                       "CALLERS.LOG,BULLETIN.TXT,HISTORY.TXT,NODE1.POS," + c.label + "\r\n");
    board.logCall(c.log);
    board.run();
    std::vector<std::string> fields = storeFields(board.store());
    EXPECT_EQ(fields.size(), 45u) << board.store();
    if (fields.size() != 45u) continue;
    EXPECT_EQ(fields[0], c.newest.onTime);
    EXPECT_EQ(fields[1], c.newest.name);
    EXPECT_EQ(fields[2], c.newest.offTime);
    EXPECT_EQ(fields[4], c.newest.node);
    // The record behind it is the store's old first one, not shifted.
    EXPECT_EQ(fields[5], "09:01");
    EXPECT_EQ(fields[9], "2");
  }
}

TEST(RunFuzzRegressionTest, StoreLineOfFieldsWithLf) {
  struct Case {
    std::string field, line;
  };
  const std::vector<Case> cases{
      {"14:0\n", "\"14:0\""},
      {"A\nB ", "A\nB "},
      {std::string("1\n\0", 3), "\"1\""},
      {"\n", "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(fieldLine(c.field), c.line);
  }
}

}  // namespace
}  // namespace morvidan
