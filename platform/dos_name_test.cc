/*
 * Checks the splitting of names against a table of cases, and the separator test against every
 * character value but null.
 */
#include "platform/dos_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvidan {
namespace {

// One case: a name and the components expected from it, in order.
struct Split {
  std::string_view name;
  std::vector<std::string_view> components;
};

TEST(DosNameTest, SplitsAtEitherSeparatorAndNamesNoEmptyComponent) {
  const Split cases[] = {
      {"", {}},
      {"\\", {}},
      {"NODE1.CFG", {"NODE1.CFG"}},
      {"\\BBS\\NODE1.CFG", {"BBS", "NODE1.CFG"}},
      {"BBS/logs\\1.err", {"BBS", "logs", "1.err"}},
      {"\\\\BBS//\\NODE1.CFG\\", {"BBS", "NODE1.CFG"}},
      // "." and ".." are the name rules' business, blanks belong to the name.
      {"A\\.\\..\\B C", {"A", ".", "..", "B C"}},
  };
  for (const Split& split : cases) {
    SCOPED_TRACE(std::string(split.name));
    EXPECT_EQ(dosComponents(split.name), split.components);
  }
}

TEST(DosNameTest, OnlyTheBackslashAndTheSlashSeparate) {
  // Where char is signed, the count runs from 127 on to -128 and up to 0, so all 255 non-null
  // values are tried.
  for (char c = 1; c != 0; ++c) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
    EXPECT_EQ(isDosSeparator(c), c == '\\' || c == '/');
  }
}

}  // namespace
}  // namespace morvidan
