/*
 * Checks that freshly made stamps have the length and fixed characters of their form, and that the
 * two recognisers accept what the makers return. The second test feeds one table of texts to both
 * recognisers, so a valid id is also shown not to pass as a time, and the reverse.
 */
#include "platform/call_stamps.h"

#include <gtest/gtest.h>

namespace morvidan {
namespace {

TEST(CallStampsTest, TimeHasItsOffsetAndIdsAreUuids) {
  std::string time = localTimestamp();
  ASSERT_EQ(time.size(), 25u) << time;
  EXPECT_EQ(time[10], 'T');
  EXPECT_TRUE(time[19] == '+' || time[19] == '-') << time;
  EXPECT_EQ(time[22], ':');
  EXPECT_TRUE(isLocalTimestamp(time)) << time;
  std::string id = newEntryId();
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  // Eight bytes give 16 digits and 3 hyphens before index 19, so this is the first digit of
  // bytes[8]; its top two bits are forced to 10, which leaves 8, 9, a or b.
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
  EXPECT_TRUE(isEntryId(id)) << id;
  EXPECT_NE(newEntryId(), id);
}

// Stamps handed in from outside (by the watcher, through the environment) are taken only in
// the form the journal writes them.
TEST(CallStampsTest, TellsStampsOfTheJournalsFormFromOthers) {
  struct Case {
    std::string text;
    bool id;
    bool time;
  } cases[] = {
      {"1b4e28ba-2fa1-41d2-883f-0016d3cca427", true, false},
      {"1B4E28BA-2FA1-41D2-883F-0016D3CCA427", false, false},  // upper case: not as written
      {"1b4e28ba-2fa1-41d2-883f-0016d3cca42", false, false},   // one digit short
      {"1b4e28ba-2fa1-41d2-883f-0016d3cca4270", false, false},
      {"1b4e28ba2fa1-41d2-883f-0016d3cca427-", false, false},
      {"1b4e28ba-2fa1-41d2-883f-0016d3cca42g", false, false},
      {"2027-01-02T14:31:05+01:00", false, true},
      {"2027-01-02T14:31:05-05:00", false, true},
      {"2027-01-02T14:31:05+0100", false, false},
      {"2027-01-02 14:31:05+01:00", false, false},
      {"2027-01-02T14:31:05Z", false, false},
      {"2027-01-02T14:31:05+01:00\n", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isEntryId(c.text), c.id) << c.text;
    EXPECT_EQ(isLocalTimestamp(c.text), c.time) << c.text;
  }
}

}  // namespace
}  // namespace morvidan
