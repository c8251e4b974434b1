/*
 * Runs the lock against a fake host behind a fault-injecting wrapper and compares failure codes, 0
 * standing for success. The fixture's lock talks to the wrapper, while the tests set refusals and
 * read the lock state on the fake host underneath. The last test leaves the wrapper out and ends
 * the lock's life with a scope.
 */
#include "textfile/file_lock.h"

#include <gtest/gtest.h>

#include <utility>

#include "testsupport/failure_of.h"
#include "testsupport/fake_host.h"
#include "testsupport/faulty_host.h"

namespace morvidan {
namespace {

class FileLockTest : public ::testing::Test {
 protected:
  // The order matters: members are destroyed in reverse, so the lock's destructor still finds the
  // hosts it releases through.
  FakeHost host;
  FaultyHost faults{host};
  FileLock lock{faults};
};

TEST_F(FileLockTest, RefusedGives70AndIsTakenOnceFree) {
  host.lockRefusals = 2;
  EXPECT_EQ(failureOf([&] { lock.take("MORVIDAN.LCK"); }), 70);
  EXPECT_EQ(failureOf([&] { lock.take("MORVIDAN.LCK"); }), 70);
  EXPECT_FALSE(host.lockHeld);
  EXPECT_EQ(failureOf([&] { lock.take("MORVIDAN.LCK"); }), 0);
  EXPECT_TRUE(host.lockHeld);
  EXPECT_EQ(host.file("MORVIDAN.LCK"), "");
  lock.release();
  EXPECT_FALSE(host.lockHeld);
}

TEST_F(FileLockTest, LockFileThatCannotBeOpenedGivesTheAppendCodes) {
  EXPECT_EQ(failureOf([&] { lock.take("NODIR\\MORVIDAN.LCK"); }), 76);
  EXPECT_EQ(failureOf([&] { lock.take("BAD|NAME"); }), 64);
  for (auto [result, expected] :
       {std::pair{SystemResult::accessDenied, 75}, std::pair{SystemResult::sharingViolation, 70},
        std::pair{SystemResult::other, 75}}) {
    SCOPED_TRACE(expected);
    // Drops the previous round's fault before the next is added.
    faults.clearFaults();
    faults.addFault({FileOp::lock, "", 1, 1, result});
    EXPECT_EQ(failureOf([&] { lock.take("MORVIDAN.LCK"); }), expected);
    EXPECT_FALSE(host.lockHeld);
  }
}

TEST(FileLockLifetimeTest, ALockLeftTakenIsLetGoAtTheEndAndItsFileStays) {
  FakeHost host;
  {
    FileLock lock(host);
    lock.take("MORVIDAN.LCK");
    ASSERT_TRUE(host.lockHeld);
  }
  EXPECT_FALSE(host.lockHeld);
  EXPECT_EQ(host.file("MORVIDAN.LCK"), "");
}

}  // namespace
}  // namespace morvidan
