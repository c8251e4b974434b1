// The reader and line fuzzers' checks, run over every input kept in their corpora.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "testsupport/line_checks.h"
#include "testsupport/reader_checks.h"

namespace morvidan {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR and LF bytes as stored. A file that cannot be opened yields no bytes
// instead of an error, so the check then runs on empty input.
std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void checkCorpus(const char* name, const std::function<std::string(std::string_view)>& check) {
  const fs::path corpus = fs::path(MORVIDAN_SOURCE_DIR) / "fuzz" / "corpus" / name;
  int inputs = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().filename().string());
    // A finding does not stop the loop, so one run reports on the remaining inputs too.
    EXPECT_EQ(check(fileBytes(entry.path())), "");
    ++inputs;
  }
  // Without this an empty corpus would pass unchecked; a missing directory already makes the
  // iterator throw.
  EXPECT_GT(inputs, 0) << "no inputs in " << corpus;
}

TEST(ReaderFuzzRegressionTest, EveryCorpusInputKeepsTheFieldRules) {
  checkCorpus("reader", reader_checks::findings);
}

TEST(LineFuzzRegressionTest, EveryCorpusInputKeepsTheLineRules) {
  checkCorpus("line", line_checks::findings);
}

}  // namespace
}  // namespace morvidan
