/*
 * Checks how errno values become system results, which write errors count as a partial write, and
 * what the throwing helper puts in its exception. The rules are searched in order and the first
 * match wins, so the cases pair one errno with several calls to notice a general rule placed ahead
 * of a specific one.
 */
#include "platform/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace morvidan {
namespace {

struct Meaning {
  int error;
  HostCall call;
  SystemResult result;
};

TEST(HostErrorsTest, MapsEachErrorByTheCallThatFailed) {
  using enum SystemResult;
  // EACCES on a lock meets its own rule and gives sharingViolation, while on lookupLast it falls
  // through to the general rule and gives accessDenied. EAGAIN and ENOSPC have rules for certain
  // calls only, so with HostCall::other they end as `other`, as do EINTR and ELOOP, which have no
  // rule.
  const Meaning cases[] = {
      {ENOENT, HostCall::lookupLast, fileNotFound},
      {ENOENT, HostCall::lookupMiddle, pathNotFound},
      {ENOENT, HostCall::create, pathNotFound},
      {ENOTDIR, HostCall::lookupLast, pathNotFound},
      {ENOTDIR, HostCall::lookupMiddle, pathNotFound},
      {EACCES, HostCall::lookupLast, accessDenied},
      {EACCES, HostCall::create, accessDenied},
      {EACCES, HostCall::lock, sharingViolation},
      {EAGAIN, HostCall::lock, sharingViolation},
      {EAGAIN, HostCall::other, other},
      {EPERM, HostCall::lookupLast, accessDenied},
      {EROFS, HostCall::create, accessDenied},
      {EISDIR, HostCall::lookupLast, accessDenied},
      {EMFILE, HostCall::lookupLast, noHandleLeft},
      {ENFILE, HostCall::create, noHandleLeft},
      {ENOSPC, HostCall::create, directoryFull},
      {EDQUOT, HostCall::create, directoryFull},
      {ENOSPC, HostCall::other, other},
      {ENOSPC, HostCall::flush, directoryFull},
      {EDQUOT, HostCall::flush, directoryFull},
      {EIO, HostCall::other, deviceIoError},
      {EIO, HostCall::write, deviceIoError},
      {EIO, HostCall::lookupLast, deviceIoError},
      {EIO, HostCall::lookupMiddle, deviceIoError},
      {EIO, HostCall::create, deviceIoError},
      {EIO, HostCall::flush, deviceIoError},
      {EINTR, HostCall::other, other},
      {ELOOP, HostCall::lookupLast, other},
  };
  for (const Meaning& meaning : cases) {
    EXPECT_EQ(systemResultOf(meaning.error, meaning.call), meaning.result)
        << "errno " << meaning.error << " call " << static_cast<int>(meaning.call);
  }
}

TEST(HostErrorsTest, OnlyAFullDiskOrTheSizeLimitCutsAWriteShort) {
  for (int error : {ENOSPC, EDQUOT, EFBIG}) EXPECT_TRUE(writeTookPart(error)) << error;
  // EIO and EACCES match general rules with other results, and EBADF and EINTR match none; only
  // directoryFull makes the answer true.
  for (int error : {EIO, EACCES, EBADF, EINTR}) EXPECT_FALSE(writeTookPart(error)) << error;
}

TEST(HostErrorsTest, ThrowsTheResultWithTheService) {
  try {
    // EMFILE has a single rule for every call, so lookupLast does not affect the result here.
    throwSystemError(EMFILE, HostCall::lookupLast, "open");
    FAIL() << "did not throw";
  } catch (const HostError& error) {
    EXPECT_EQ(error.result, SystemResult::noHandleLeft);
    EXPECT_EQ(error.operation, "open");
  }
}

}  // namespace
}  // namespace morvidan
