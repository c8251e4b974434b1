/*
 * Checks that identify() answers by file and not by spelling: lower case, a full path and an alias
 * lead to one identity, and a name without a file gets none.
 */
#include "testsupport/fake_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvidan {
namespace {

TEST(FakeHostIdentityTest, NamesOfOneFileShareAnIdentityAndOthersDoNot) {
  FakeHost host;
  host.setFile("NODE1.LOG", "log");
  host.setFile("BULLETIN.BBS", "bulletin");
  host.setSameFile("POSN", "NODE1.LOG");
  auto log = host.identify("node1.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(host.identify("C:\\BBS\\NODE1.LOG"), log);
  EXPECT_EQ(host.identify("POSN"), log);
  // A.NEW sorts before the other names, so an identity taken from a file's place in the sorted map
  // would shift here.
  host.setFile("A.NEW", "a file made after the others were identified");
  EXPECT_EQ(host.identify("NODE1.LOG"), log);
  EXPECT_NE(host.identify("BULLETIN.BBS"), log);
  EXPECT_NE(host.identify("A.NEW"), host.identify("BULLETIN.BBS"));
  EXPECT_EQ(host.identify("MISSING"), std::nullopt);
}

}  // namespace
}  // namespace morvidan
