/*
 * Tests reading, writing and opening on a real LinuxHost in a temporary directory: reads around
 * the end of a file, the refusal to write an input, the refusal of anything but regular files, and
 * writes cut short by a size limit. The size-limit writes use a host of their own in a child
 * process, since the limit holds for a whole process; the other tests use the fixture's host.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "platform/linux_host.h"
#include "testsupport/host_test_support.h"

namespace morvidan {
namespace {

using hosttest::ChildProcess;
using hosttest::TempDir;
using hosttest::writeHostFile;

class HostFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  LinuxHost host;
};

// Byte i is i * 7 modulo 256, so byte 37 is 259 - 256 = 3. As 7 and 256 share no factor, the
// pattern repeats only after 256 bytes, and a read from a slightly wrong offset gives different
// bytes.
std::string patternOf(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 256);
  return bytes;
}

TEST_F(HostFileTest, ReadsWhatIsThereAndLessOnlyAtTheEnd) {
  const std::string content = patternOf(70000);
  writeHostFile(dir.host("log.txt"), content);
  FileHandle file = host.openInput(dir.dos("log.txt"));
  EXPECT_EQ(host.sizeOf(file), content.size());
  std::string data(70000, '\0');
  struct Read {
    std::uint64_t offset;
    std::size_t size;
    std::size_t got;
  };
  // The file ends at 70000: 1000 bytes at 69000 just fit, at 69500 only 500 are left, and at or
  // beyond the end a read gives 0 without an error. The last offset is too large for a signed
  // 64-bit file position and must still count as beyond the end.
  const Read reads[] = {{0, 700, 700},
                        {69000, 1000, 1000},
                        {69500, 1000, 500},
                        {0, 70000, 70000},
                        {70000, 10, 0},
                        {123456789, 10, 0},
                        {std::numeric_limits<std::uint64_t>::max(), 10, 0}};
  for (const Read& read : reads) {
    SCOPED_TRACE(read.offset);
    ASSERT_EQ(host.readAt(file, read.offset, data.data(), read.size), read.got);
    // The start is held to 70000 because substr throws for a start beyond the length, while a
    // start equal to it gives an empty string.
    EXPECT_EQ(data.substr(0, read.got),
              content.substr(std::min(read.offset, std::uint64_t{70000}), read.got));
  }
  host.abandon(file);
}

TEST_F(HostFileTest, AnInputCannotBeWritten) {
  writeHostFile(dir.host("log.txt"), "abc");
  FileHandle file = host.openInput(dir.dos("log.txt"));
  try {
    host.writeAt(file, 0, "x", 1);
    FAIL() << "wrote an input";
  } catch (const HostError& error) {
    EXPECT_EQ(error.result, SystemResult::accessDenied);
    EXPECT_EQ(error.operation, "write");
  }
  host.abandon(file);
  EXPECT_EQ(hosttest::readHostFile(dir.host("log.txt")), "abc");
}

TEST_F(HostFileTest, OpensOnlyRegularFiles) {
  std::filesystem::create_directory(dir.host("folder"));
  // A plain blocking open of a FIFO for reading waits for a writer, so a host that opened it that
  // way would hang here.
  ASSERT_EQ(mkfifo(dir.host("pipe").c_str(), 0666), 0);
  using Open = std::function<void(const std::string&)>;
  const std::pair<const char*, Open> opens[] = {
      {"input", [&](const std::string& name) { host.openInput(name); }},
      {"output", [&](const std::string& name) { host.openOutput(name); }},
      {"append", [&](const std::string& name) { host.openAppend(name); }},
      {"lock", [&](const std::string& name) { host.tryLock(name); }},
  };
  for (const auto& [mode, open] : opens) {
    for (const char* name : {"folder", "FOLDER", "pipe"}) {
      SCOPED_TRACE(std::string(mode) + " " + name);
      try {
        open(dir.dos(name));
        // Unlike FAIL this does not leave the test, so the remaining modes and names are still
        // tried.
        ADD_FAILURE() << "opened";
      } catch (const HostError& error) {
        EXPECT_EQ(error.result, SystemResult::accessDenied);
      }
    }
  }
  // Devices are never read, so no read can go on without end.
  for (const char* device : {"C:\\dev\\zero", "C:\\dev\\null"}) {
    SCOPED_TRACE(device);
    try {
      host.openInput(device);
      ADD_FAILURE() << "opened";
    } catch (const HostError& error) {
      EXPECT_EQ(error.result, SystemResult::accessDenied);
    }
  }
  // The refused opens must leave nothing behind, neither a temporary output nor a lock file.
  EXPECT_EQ(hosttest::entriesOf(dir.path()), (std::vector<std::string>{"folder", "pipe"}));
}

// Runs in a child, so that the file-size limit stays there: what two writes that reach the
// limit give back.
std::string writesAtTheSizeLimit(const std::function<FileHandle(Host&)>& open,
                                 std::uint64_t offset) {
  ChildProcess child([&](ChildProcess& self) {
    // Writing at the limit raises SIGXFSZ, which ends the process by default; when it is ignored
    // the write fails with an error instead.
    signal(SIGXFSZ, SIG_IGN);
    // The hard limit is lowered as well, which an unprivileged process cannot undo.
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    LinuxHost host;
    FileHandle file = open(host);
    const std::string data(1500, 'x');
    std::size_t first = host.writeAt(file, offset, data.data(), data.size());
    std::size_t second = host.writeAt(file, offset + first, data.data(), 10);
    self.report(std::to_string(first) + " " + std::to_string(second));
  });
  hosttest::ChildOutcome outcome = child.finish();
  EXPECT_TRUE(outcome.exitedNormally);
  EXPECT_EQ(outcome.exitCode, 0);
  return outcome.report;
}

TEST_F(HostFileTest, AWriteStoppedByTheFileSizeLimitGivesTheBytesTaken) {
  writeHostFile(dir.host("history.txt"), std::string(400, 'h'));
  const std::string output = dir.dos("out.txt");
  const std::string append = dir.dos("history.txt");
  // From offset 0 the limit of 1000 takes 1000 of the 1500 bytes; from 400 it takes 600. The
  // second write then starts at 1000 and gets 0.
  EXPECT_EQ(writesAtTheSizeLimit([&](Host& host) { return host.openOutput(output); }, 0), "1000 0");
  EXPECT_EQ(writesAtTheSizeLimit([&](Host& host) { return host.openAppend(append); }, 400),
            "600 0");
}

}  // namespace
}  // namespace morvidan
