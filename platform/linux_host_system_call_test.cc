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
#include "testsupport/system_call_fault.h"

namespace morvidan {
namespace {

using hosttest::entriesOf;
using hosttest::readHostFile;
using hosttest::TempDir;
using hosttest::writeHostFile;

// A pwrite that takes at most this many bytes a call, as a file system may.
std::size_t writeLimit = 0;

// Puts in place, for the test's lifetime, a pwrite that takes at most `limit` bytes a call, or
// a record lock that refuses open-file locks as an older kernel does; under the faults.
class ShapedCalls {
 public:
  static ShapedCalls writesOfAtMost(std::size_t limit) {
    writeLimit = limit;
    systemCalls().pwrite = [](int descriptor, const void* data, std::size_t size, off_t offset) {
      return realSystemCalls().pwrite(descriptor, data, std::min(size, writeLimit), offset);
    };
    return {};
  }
  static ShapedCalls withoutOpenFileLocks() {
    systemCalls().fcntlLock = [](int descriptor, int command, struct flock* lock) {
      if (command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_OFD_GETLK) {
        errno = EINVAL;
        return -1;
      }
      return realSystemCalls().fcntlLock(descriptor, command, lock);
    };
    return {};
  }
  ~ShapedCalls() { systemCalls() = realSystemCalls(); }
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
  for (auto [error, result] : {std::pair{EIO, SystemResult::deviceIoError},
                               std::pair{ENOSPC, SystemResult::directoryFull}}) {
    for (bool append : {false, true}) {
      SCOPED_TRACE(std::string(append ? "append, " : "output, ") + std::to_string(error));
      writeHostFile(dir.host("store.dat"), "old");
      FileHandle file =
          append ? host.openAppend(dir.dos("store.dat")) : host.openOutput(dir.dos("store.dat"));
      write(file, append ? 3 : 0, "new");
      {
        SystemCallFaults fault;
        fault.fail({"fsync", 1, error, 1});
        EXPECT_EQ(failureOf(file), result);
        EXPECT_EQ(fault.failed(), 1);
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
    const char* call;
    int error;
    SystemResult result;
    bool commitAfter;  // else abandoned
  };
  for (const Case& c : {Case{"rename", EIO, SystemResult::deviceIoError, true},
                        Case{"rename", EACCES, SystemResult::accessDenied, false},
                        Case{"fchmod", EPERM, SystemResult::accessDenied, true}}) {
    SCOPED_TRACE(std::string(c.call) + ", " + std::to_string(c.error));
    writeHostFile(dir.host("store.dat"), "old");
    ASSERT_EQ(chmod(dir.host("store.dat").c_str(), 0640), 0);
    FileHandle file = host.openOutput(dir.dos("store.dat"));
    write(file, 0, "new");
    {
      SystemCallFaults fault;
      fault.fail({c.call, 1, c.error, 1});
      EXPECT_EQ(failureOf(file), c.result);
      EXPECT_EQ(fault.failed(), 1);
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
  for (const char* call : {"open", "pread", "pwrite", "fsync"}) {
    SCOPED_TRACE(call);
    writeHostFile(dir.host("in.txt"), "caller log");
    writeHostFile(dir.host("out.txt"), "old");
    SystemCallFaults fault;
    fault.fail({call, 1, EINTR, 3});
    FileHandle input = host.openInput(dir.dos("in.txt"));
    char data[32];
    EXPECT_EQ(std::string(data, host.readAt(input, 0, data, sizeof data)), "caller log");
    host.abandon(input);
    FileHandle output = host.openOutput(dir.dos("out.txt"));
    write(output, 0, "new");
    host.commit(output);
    EXPECT_EQ(readHostFile(dir.host("out.txt")), "new");
    EXPECT_EQ(fault.failed(), 3);
  }
}

TEST_F(HostSystemCallTest, ACallThatIsInterruptedAgainAndAgainFailsInsteadOfHanging) {
  writeHostFile(dir.host("in.txt"), "caller log");
  SystemCallFaults fault;
  fault.fail({"open", 1, EINTR, -1});
  try {
    host.openInput(dir.dos("in.txt"));
    ADD_FAILURE() << "the open did not fail";
  } catch (const HostError& error) {
    EXPECT_EQ(error.result, SystemResult::other);
  }
  EXPECT_EQ(fault.calls("open"), 1 + kMaxInterruptedRetries);
}

TEST_F(HostSystemCallTest, AWriteTakenInPiecesIsWrittenWhole) {
  FileHandle file = host.openAppend(dir.dos("history.txt"));
  ShapedCalls shaped = ShapedCalls::writesOfAtMost(3);
  write(file, 0, "a caller line\r\n");
  host.commit(file);
  EXPECT_EQ(readHostFile(dir.host("history.txt")), "a caller line\r\n");
}

TEST_F(HostSystemCallTest, AFullDiskPartWayThroughAWriteReportsWhatWasTaken) {
  for (int error : {ENOSPC, EDQUOT, EFBIG}) {
    SCOPED_TRACE(error);
    FileHandle file = host.openAppend(dir.dos("history.txt"));
    ShapedCalls shaped = ShapedCalls::writesOfAtMost(4);
    SystemCallFaults fault;
    fault.fail({"pwrite", 3, error, 1});
    EXPECT_EQ(host.writeAt(file, 0, "0123456789", 10), 8u);
    host.abandon(file);
  }
}

TEST_F(HostSystemCallTest, AFailingWriteThatTookNothingIsAnError) {
  FileHandle file = host.openAppend(dir.dos("history.txt"));
  SystemCallFaults fault;
  fault.fail({"pwrite", 1, EIO, 1});
  try {
    host.writeAt(file, 0, "line", 4);
    ADD_FAILURE() << "the write did not fail";
  } catch (const HostError& error) {
    EXPECT_EQ(error.result, SystemResult::deviceIoError);
  }
  host.abandon(file);
}

// --- Opening for append -----------------------------------------------------------------------

TEST_F(HostSystemCallTest, AnAppendWhoseLengthCannotBeReadIsNotCutBackAndANewOneGoes) {
  writeHostFile(dir.host("old.log"), "kept");
  {
    // The first look at the opened file checks it is regular; the second takes its length.
    SystemCallFaults fault;
    fault.fail({"fstat", 2, EIO, 1});
    EXPECT_THROW(host.openAppend(dir.dos("old.log")), HostError);
    EXPECT_EQ(fault.failed(), 1);
  }
  EXPECT_EQ(readHostFile(dir.host("old.log")), "kept");
  {
    SystemCallFaults fault;
    fault.fail({"fstat", 1, EIO, 1});
    EXPECT_THROW(host.openAppend(dir.dos("new.log")), HostError);
    EXPECT_EQ(fault.failed(), 1);
  }
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"old.log"});
}

TEST_F(HostSystemCallTest, AnAppendThatCreatedItsFileFlushesItsDirectoryToo) {
  writeHostFile(dir.host("old.log"), "kept");
  for (const char* name : {"old.log", "new.log"}) {
    SCOPED_TRACE(name);
    SystemCallFaults fault;
    FileHandle file = host.openAppend(dir.dos(name));
    write(file, std::string(name) == "old.log" ? 4 : 0, "line");
    host.commit(file);
    // The file's flush, and for a new file its directory's, which makes its name lasting.
    EXPECT_EQ(fault.calls("fsync"), std::string(name) == "old.log" ? 1 : 2);
  }
  // A directory flush that fails fails the commit. The file stays open as any file whose
  // commit failed: a commit tried again fails as after any failed flush, and abandon removes
  // the file the open created.
  SystemCallFaults fault;
  fault.fail({"fsync", 2, EIO, 1});
  FileHandle file = host.openAppend(dir.dos("third.log"));
  write(file, 0, "line");
  EXPECT_EQ(failureOf(file), SystemResult::deviceIoError);
  EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"new.log", "old.log", "third.log"}));
  EXPECT_EQ(failureOf(file), SystemResult::other);
  host.abandon(file);
  EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"new.log", "old.log"}));
}

// --- Names ----------------------------------------------------------------------------------

TEST_F(HostSystemCallTest, ADirectoryThatCannotBeListedHidesNoNameThatWouldBeCreated) {
  writeHostFile(dir.host("other.log"), "");
  for (const char* call : {"opendir", "readdir"}) {
    SCOPED_TRACE(call);
    SystemCallFaults fault;
    fault.fail({call, 1, EIO, 1});
    // The name is not there as written, so the directory is searched for it in another case.
    EXPECT_THROW(host.openAppend(dir.dos("NEW.LOG")), HostError);
    EXPECT_EQ(fault.failed(), 1);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"other.log"});
  }
}

// --- The lock ---------------------------------------------------------------------------------

TEST_F(HostSystemCallTest, WithoutOpenFileLocksTheProcessLockIsTaken) {
  ShapedCalls shaped = ShapedCalls::withoutOpenFileLocks();
  EXPECT_TRUE(host.tryLock(dir.dos("morvidan.lck")));
  host.unlock();
}

TEST_F(HostSystemCallTest, ALockTheSystemCannotKeepIsAnErrorNotAHolder) {
  SystemCallFaults fault;
  fault.fail({"fcntlLock", 1, ENOLCK, 1});
  try {
    host.tryLock(dir.dos("morvidan.lck"));
    ADD_FAILURE() << "the lock did not fail";
  } catch (const HostError& error) {
    EXPECT_EQ(error.result, SystemResult::other);
  }
  EXPECT_EQ(fault.failed(), 1);
}

}  // namespace
}  // namespace morvidan
