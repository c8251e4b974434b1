/*
 * Checks the splitting of DOS-form names against tables of names and expected parts, and the
 * separator test against every char but zero. The tables mix both separators, and SCOPED_TRACE
 * puts the name or character code into a failure's message.
 */
#include "platform/dos_name.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace morvidan {
namespace {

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
  // The count passes from 127 to -128 where char is signed, or runs on to 255 where it is not, and
  // ends when it wraps to 0, so only the zero character goes untried.
  for (char c = 1; c != 0; ++c) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
    EXPECT_EQ(isDosSeparator(c), c == '\\' || c == '/');
  }
}

TEST(DosNameTest, TheDirectoryOfACompletedNameIsAllBeforeItsLastComponent) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"C:\\BBS\\NODE1.CFG", "C:\\BBS"},
      {"C:\\home\\sysop\\bbs\\1.err", "C:\\home\\sysop\\bbs"},
      {"C:\\NODE1.CFG", "C:\\"},
      {"C:/BBS/B.BBS", "C:/BBS"},
      {"C:\\", "C:\\"},
  };
  for (const auto& [name, directory] : cases) {
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(dosDirectoryOf(name), directory);
  }
}

}  // namespace
}  // namespace morvidan
