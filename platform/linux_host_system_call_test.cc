// The real host's failure branches, driven through its system-call table on real files: each
// test puts a call that fails as the system may in place of the real one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/linux_host.h"
#include "platform/system_call.h"
#include "testsupport/host_test_support.h"

namespace morvidan {
namespace {

using hosttest::entriesOf;
using hosttest::readHostFile;
using hosttest::TempDir;
using hosttest::writeHostFile;

// The calls a test can make fail.
enum class Call { open, pread, pwrite, fsync, fstat, fchmod, rename, fcntlLock, opendir, readdir };

const char* nameOf(Call call) {
  switch (call) {
    case Call::open:
      return "open";
    case Call::pread:
      return "pread";
    case Call::pwrite:
      return "pwrite";
    case Call::fsync:
      return "fsync";
    case Call::fstat:
      return "fstat";
    case Call::fchmod:
      return "fchmod";
    case Call::rename:
      return "rename";
    case Call::fcntlLock:
      return "fcntl";
    case Call::opendir:
      return "opendir";
    case Call::readdir:
      return "readdir";
  }
  return "?";
}

// What the failing call does: it works as the real one `passes` times, then fails `failures`
// times with `error`, then works again. A pwrite takes at most `writeLimit` bytes a call.
struct Plan {
  int passes = 0;
  int failures = 0;
  int error = 0;
  int failed = 0;
  std::size_t writeLimit = static_cast<std::size_t>(-1);
  bool offDescriptionLocks = true;
};
Plan plan;

bool failsNow() {
  if (plan.passes > 0) {
    --plan.passes;
    return false;
  }
  if (plan.failures == 0) return false;
  --plan.failures;
  ++plan.failed;
  errno = plan.error;
  return true;
}

bool isOffDescriptionLock(int command) {
  return command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_OFD_GETLK;
}

// Puts the failing call in place for the test's lifetime; the real calls are back at its end.
class SystemCallFault {
 public:
  SystemCallFault(Call call, Plan wanted) {
    plan = wanted;
    SystemCalls& calls = systemCalls();
    switch (call) {
      case Call::open:
        calls.open = [](const char* path, int flags, mode_t mode) {
          return failsNow() ? -1 : realSystemCalls().open(path, flags, mode);
        };
        break;
      case Call::pread:
        calls.pread = [](int descriptor, void* data, std::size_t size, off_t offset) {
          return failsNow() ? -1 : realSystemCalls().pread(descriptor, data, size, offset);
        };
        break;
      case Call::pwrite:
        calls.pwrite = [](int descriptor, const void* data, std::size_t size, off_t offset) {
          if (failsNow()) return ssize_t{-1};
          return realSystemCalls().pwrite(descriptor, data, std::min(size, plan.writeLimit),
                                          offset);
        };
        break;
      case Call::fsync:
        calls.fsync = [](int descriptor) {
          return failsNow() ? -1 : realSystemCalls().fsync(descriptor);
        };
        break;
      case Call::fstat:
        calls.fstat = [](int descriptor, struct stat* info) {
          return failsNow() ? -1 : realSystemCalls().fstat(descriptor, info);
        };
        break;
      case Call::fchmod:
        calls.fchmod = [](int descriptor, mode_t mode) {
          return failsNow() ? -1 : realSystemCalls().fchmod(descriptor, mode);
        };
        break;
      case Call::rename:
        calls.rename = [](const char* from, const char* to) {
          return failsNow() ? -1 : realSystemCalls().rename(from, to);
        };
        break;
      case Call::fcntlLock:
        calls.fcntlLock = [](int descriptor, int command, struct flock* lock) {
          if (!plan.offDescriptionLocks && isOffDescriptionLock(command)) {
            errno = EINVAL;
            return -1;
          }
          return failsNow() ? -1 : realSystemCalls().fcntlLock(descriptor, command, lock);
        };
        break;
      case Call::opendir:
        calls.opendir = [](const char* path) {
          return failsNow() ? nullptr : realSystemCalls().opendir(path);
        };
        break;
      case Call::readdir:
        calls.readdir = [](DIR* listing) {
          return failsNow() ? nullptr : realSystemCalls().readdir(listing);
        };
        break;
    }
  }
  ~SystemCallFault() { systemCalls() = realSystemCalls(); }
  SystemCallFault(const SystemCallFault&) = delete;
  SystemCallFault& operator=(const SystemCallFault&) = delete;
};

class HostSystemCallTest : public ::testing::Test {
 protected:
  void write(FileHandle file, std::uint64_t offset, std::string_view bytes) {
    ASSERT_EQ(host.writeAt(file, offset, bytes.data(), bytes.size()), bytes.size());
  }
  SystemResult failureOf(FileHandle file) {
    try {
      host.commit(file);
    } catch (const HostError& error) {
      return error.result;
    }
    ADD_FAILURE() << "commit did not fail";
    return SystemResult::other;
  }

  TempDir dir;
  LinuxHost host;
};

// --- A failed flush ---------------------------------------------------------------------------

TEST_F(HostSystemCallTest, AFailedFlushPoisonsTheHandleAndKeepsTheOldFile) {
  // ENOSPC: a file system that allocates late finds it is full only at the flush.
  for (int error : {EIO, ENOSPC}) {
    for (bool append : {false, true}) {
      SCOPED_TRACE(std::string(append ? "append, " : "output, ") + std::to_string(error));
      writeHostFile(dir.host("store.dat"), "old");
      FileHandle file =
          append ? host.openAppend(dir.dos("store.dat")) : host.openOutput(dir.dos("store.dat"));
      write(file, append ? 3 : 0, "new");
      {
        SystemCallFault fault(Call::fsync, {.failures = 1, .error = error});
        EXPECT_EQ(failureOf(file), SystemResult::other);
        EXPECT_EQ(plan.failed, 1);
      }
      // The flush would work now, but the bytes it dropped are gone: the handle stays failed.
      EXPECT_EQ(failureOf(file), SystemResult::other);
      if (!append) {
        EXPECT_EQ(readHostFile(dir.host("store.dat")), "old");
      }
      host.abandon(file);
      EXPECT_EQ(readHostFile(dir.host("store.dat")), "old");
      EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"store.dat"});
    }
  }
}

// --- A replacement that cannot take its place -------------------------------------------------

TEST_F(HostSystemCallTest, AReplacementThatCannotTakeItsPlaceKeepsTheOldFileUntilCommitted) {
  struct Case {
    Call call;
    int error;
    SystemResult result;
    bool commitAfter;  // else abandoned
  };
  for (const Case& c : {Case{Call::rename, EIO, SystemResult::other, true},
                        Case{Call::rename, EACCES, SystemResult::accessDenied, false},
                        Case{Call::fchmod, EPERM, SystemResult::accessDenied, true}}) {
    SCOPED_TRACE(std::string(nameOf(c.call)) + ", " + std::to_string(c.error));
    writeHostFile(dir.host("store.dat"), "old");
    ASSERT_EQ(chmod(dir.host("store.dat").c_str(), 0640), 0);
    FileHandle file = host.openOutput(dir.dos("store.dat"));
    write(file, 0, "new");
    {
      SystemCallFault fault(c.call, {.failures = 1, .error = c.error});
      EXPECT_EQ(failureOf(file), c.result);
      EXPECT_EQ(plan.failed, 1);
    }
    EXPECT_EQ(readHostFile(dir.host("store.dat")), "old");
    if (c.commitAfter) {
      host.commit(file);
    } else {
      host.abandon(file);
    }
    EXPECT_EQ(readHostFile(dir.host("store.dat")), c.commitAfter ? "new" : "old");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"store.dat"});
    struct stat info;
    ASSERT_EQ(stat(dir.host("store.dat").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
  }
}

// --- Signals and partial writes -----------------------------------------------------------------

TEST_F(HostSystemCallTest, ACallInterruptedBySignalsIsMadeAgain) {
  for (Call call : {Call::open, Call::pread, Call::pwrite, Call::fsync}) {
    SCOPED_TRACE(nameOf(call));
    writeHostFile(dir.host("in.txt"), "caller log");
    writeHostFile(dir.host("out.txt"), "old");
    SystemCallFault fault(call, {.failures = 3, .error = EINTR});
    FileHandle input = host.openInput(dir.dos("in.txt"));
    char data[32];
    EXPECT_EQ(std::string(data, host.readAt(input, 0, data, sizeof data)), "caller log");
    host.abandon(input);
    FileHandle output = host.openOutput(dir.dos("out.txt"));
    write(output, 0, "new");
    host.commit(output);
    EXPECT_EQ(readHostFile(dir.host("out.txt")), "new");
    EXPECT_EQ(plan.failed, 3);
  }
}

TEST_F(HostSystemCallTest, AWriteTakenInPiecesIsWrittenWhole) {
  FileHandle file = host.openAppend(dir.dos("history.txt"));
  SystemCallFault fault(Call::pwrite, {.writeLimit = 3});
  write(file, 0, "a caller line\r\n");
  host.commit(file);
  EXPECT_EQ(readHostFile(dir.host("history.txt")), "a caller line\r\n");
}

TEST_F(HostSystemCallTest, AFullDiskPartWayThroughAWriteReportsWhatWasTaken) {
  for (int error : {ENOSPC, EDQUOT, EFBIG}) {
    SCOPED_TRACE(error);
    FileHandle file = host.openAppend(dir.dos("history.txt"));
    SystemCallFault fault(Call::pwrite,
                          {.passes = 2, .failures = 1, .error = error, .writeLimit = 4});
    EXPECT_EQ(host.writeAt(file, 0, "0123456789", 10), 8u);
    host.abandon(file);
  }
}

TEST_F(HostSystemCallTest, AFailingWriteThatTookNothingIsAnError) {
  FileHandle file = host.openAppend(dir.dos("history.txt"));
  SystemCallFault fault(Call::pwrite, {.failures = 1, .error = EIO});
  try {
    host.writeAt(file, 0, "line", 4);
    ADD_FAILURE() << "the write did not fail";
  } catch (const HostError& error) {
    EXPECT_EQ(error.result, SystemResult::other);
  }
  host.abandon(file);
}

// --- Opening for append -----------------------------------------------------------------------

TEST_F(HostSystemCallTest, AnAppendWhoseLengthCannotBeReadIsNotCutBackAndANewOneGoes) {
  writeHostFile(dir.host("old.log"), "kept");
  {
    // The first look at the opened file checks it is regular; the second takes its length.
    SystemCallFault fault(Call::fstat, {.passes = 1, .failures = 1, .error = EIO});
    EXPECT_THROW(host.openAppend(dir.dos("old.log")), HostError);
    EXPECT_EQ(plan.failed, 1);
  }
  EXPECT_EQ(readHostFile(dir.host("old.log")), "kept");
  {
    SystemCallFault fault(Call::fstat, {.failures = 1, .error = EIO});
    EXPECT_THROW(host.openAppend(dir.dos("new.log")), HostError);
    EXPECT_EQ(plan.failed, 1);
  }
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"old.log"});
}

// --- Names ----------------------------------------------------------------------------------

TEST_F(HostSystemCallTest, ADirectoryThatCannotBeListedHidesNoNameThatWouldBeCreated) {
  writeHostFile(dir.host("other.log"), "");
  for (Call call : {Call::opendir, Call::readdir}) {
    SCOPED_TRACE(nameOf(call));
    SystemCallFault fault(call, {.failures = 1, .error = EIO});
    // The name is not there as written, so the directory is searched for it in another case.
    EXPECT_THROW(host.openAppend(dir.dos("NEW.LOG")), HostError);
    EXPECT_EQ(plan.failed, 1);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"other.log"});
  }
}

// --- The lock ---------------------------------------------------------------------------------

TEST_F(HostSystemCallTest, WithoutOpenFileLocksTheProcessLockIsTaken) {
  SystemCallFault fault(Call::fcntlLock, {.offDescriptionLocks = false});
  EXPECT_TRUE(host.tryLock(dir.dos("morvidan.lck")));
  host.unlock();
}

TEST_F(HostSystemCallTest, ALockTheSystemCannotKeepIsAnErrorNotAHolder) {
  SystemCallFault fault(Call::fcntlLock, {.failures = 1, .error = ENOLCK});
  try {
    host.tryLock(dir.dos("morvidan.lck"));
    ADD_FAILURE() << "the lock did not fail";
  } catch (const HostError& error) {
    EXPECT_EQ(error.result, SystemResult::other);
  }
  EXPECT_EQ(plan.failed, 1);
}

}  // namespace
}  // namespace morvidan
