#include "platform/child_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/event_wait.h"
#include "platform/file_claim.h"
#include "platform/watch_signals.h"
#include "testsupport/process_support.h"
#include "testsupport/temp_dir.h"

namespace morvidan {
namespace {

using namespace std::chrono_literals;
using hosttest::readHostFile;
using hosttest::TempDir;

// Waits for the SIGCHLD notice and collects the child.
std::optional<ChildEnd> waitForChild(SignalNotices& notices) {
  // At most 100 waits of 100 ms, so a child that never ends fails the test after about ten seconds
  // instead of hanging it.
  for (int tries = 0; tries < 100; ++tries) {
    const int descriptors[] = {notices.descriptor()};
    waitUntilReadable(descriptors, 100ms);
    for (SignalNotice notice : notices.take()) {
      if (notice != SignalNotice::childEnded) continue;
      if (std::optional<ChildEnd> ended = collectEndedChild()) return ended;
    }
  }
  // One last look, for a child whose end came without a notice being seen.
  return collectEndedChild();
}

TEST(ChildRunnerTest, StartsAChildAwayFromAnyTerminalWithNothingBlocked) {
  TempDir board;
  SignalNotices notices;
  ASSERT_GE(notices.descriptor(), 0);
  // The watcher ignores SIGPIPE, as the program's host does; its child must not.
  struct sigaction ignore {
  }, former{};
  ignore.sa_handler = SIG_IGN;
  // An ignored signal stays ignored across exec, so SIGPIPE would show up in the child's SigIgn if
  // startChild did not reset it.
  sigaction(SIGPIPE, &ignore, &former);
  const std::string report = board.host("report");
  // The child tells its standard input and output, its session and its own id, the signals
  // it blocks and ignores, and its directory.
  std::optional<int> child = startChild(
      "sh", {"-c",
             "cd /proc/$$ && echo $(readlink fd/0) $(readlink fd/1) $(cut -d' ' -f6 stat) $$ "
             "$(grep -E 'SigBlk|SigIgn' status | tr -d '\\t') > '" +
                 report + "'; exit 3"});
  sigaction(SIGPIPE, &former, nullptr);
  ASSERT_TRUE(child);
  std::optional<ChildEnd> ended = waitForChild(notices);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->id, *child);
  EXPECT_TRUE(ended->exited);
  EXPECT_EQ(ended->code, 3);
  std::istringstream words(readHostFile(report));
  std::string input, output, session, id, blocked, ignored;
  words >> input >> output >> session >> id >> blocked >> ignored;
  EXPECT_EQ(input, "/dev/null");
  EXPECT_EQ(output, "/dev/null");
  EXPECT_EQ(session, id) << "the child leads a session of its own";
  // Signals 1 to 31; the C library keeps those above to itself.
  auto ordinary = [](const std::string& mask) {
    // Takes the hexadecimal digits after the colon. Bit n-1 stands for signal n, so the mask keeps
    // signals 1 to 31; an ignored SIGPIPE (13) would leave 0x1000.
    return std::stoull(mask.substr(mask.find(':') + 1), nullptr, 16) & 0x7fffffffULL;
  };
  EXPECT_EQ(ordinary(blocked), 0u) << blocked;
  EXPECT_EQ(ordinary(ignored), 0u) << ignored;
}

TEST(ChildRunnerTest, ReportsAChildEndedByASignal) {
  SignalNotices notices;
  std::optional<int> child = startChild("sh", {"-c", "kill -KILL $$"});
  ASSERT_TRUE(child);
  std::optional<ChildEnd> ended = waitForChild(notices);
  ASSERT_TRUE(ended);
  EXPECT_FALSE(ended->exited);
  EXPECT_EQ(ended->code, SIGKILL);
  // The end was already collected above, and each end is handed out once.
  EXPECT_FALSE(collectEndedChild());
}

TEST(ChildRunnerTest, CapturesTheConsoleOfAChild) {
  SignalNotices notices;
  const int console = openCapture();
  ASSERT_GE(console, 0);
  // The child writes its console, and its report to a second descriptor it is told of.
  const int report = openCapture();
  std::optional<int> child =
      startChild("sh", {"-c", "echo out; echo err >&2; echo report >&$REPORT"},
                 {{report}, console, {"REPORT=" + std::to_string(report)}});
  ASSERT_TRUE(child);
  ASSERT_TRUE(waitForChild(notices));
  EXPECT_EQ(takeCapture(console, 100), "out\nerr\n");
  EXPECT_EQ(takeCapture(report, 100), "report\n");
  // Only the first bytes asked for are kept.
  const int second = openCapture();
  child = startChild("sh", {"-c", "echo 0123456789"}, {{}, second, {}});
  ASSERT_TRUE(waitForChild(notices));
  EXPECT_EQ(takeCapture(second, 4), "0123");
}

// A starter handed its report descriptor's number in its environment must not hand its child
// that number beside the child's own.
TEST(ChildRunnerTest, AVariableGivenForTheChildTakesThePlaceOfThisProcesssOwn) {
  SignalNotices notices;
  ASSERT_EQ(setenv("MORVIDAN_CHILD_TEST", "inherited", 1), 0);
  const int console = openCapture();
  std::optional<int> child =
      startChild("sh", {"-c", "tr '\\0' '\\n' < /proc/$$/environ | grep '^MORVIDAN_CHILD_TEST='"},
                 {{}, console, {"MORVIDAN_CHILD_TEST=given"}});
  unsetenv("MORVIDAN_CHILD_TEST");
  ASSERT_TRUE(child);
  ASSERT_TRUE(waitForChild(notices));
  EXPECT_EQ(takeCapture(console, 100), "MORVIDAN_CHILD_TEST=given\n");
}

// A parent that ignores SIGCHLD would leave the children to be collected by the system, unseen.
TEST(ChildRunnerTest, CollectsAChildEvenWhenSigchldWasIgnoredBefore) {
  struct sigaction ignore {
  }, former{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGCHLD, &ignore, &former);
  {
    SignalNotices notices;
    std::optional<int> child = startChild("sh", {"-c", "exit 4"});
    ASSERT_TRUE(child);
    std::optional<ChildEnd> ended = waitForChild(notices);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->id, *child);
    EXPECT_EQ(ended->code, 4);
    int error = 0;
    EXPECT_FALSE(collectEndedChild(&error));
    EXPECT_EQ(error, ECHILD);
  }
  struct sigaction after {};
  sigaction(SIGCHLD, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN) << "put back as it was";
  sigaction(SIGCHLD, &former, nullptr);
}

// The text of the file at `path`; empty when there is none.
std::string textOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True once the process `id` is gone or a zombie, looked at for a few seconds.
bool endsSoon(int id) {
  for (int tries = 0; tries < 500; ++tries) {
    std::string stat = textOf("/proc/" + std::to_string(id) + "/stat");
    if (stat.empty() || stat.find(") Z ") != std::string::npos) return true;
    usleep(10000);
  }
  return false;
}

// The id the child wrote into `path` once it started its own child.
int grandchildOf(const std::string& path) {
  for (int tries = 0; tries < 500; ++tries) {
    std::string text = textOf(path);
    if (text.ends_with('\n')) return std::stoi(text);
    usleep(10000);
  }
  return 0;
}

// A hook is ended as a whole: its shell and whatever the shell started, even what takes no
// SIGTERM.
TEST(ChildRunnerTest, EndsAChildsProcessGroupSoftlyOrHard) {
  TempDir board;
  SignalNotices notices;
  struct Case {
    std::string trap;
    bool hard;
    int signal;
  } cases[] = {{"", false, SIGTERM}, {"trap '' TERM; ", true, SIGKILL}};
  for (const Case& c : cases) {
    const std::string file = board.host(c.hard ? "hard" : "soft");
    std::optional<int> child =
        startChild("sh", {"-c", c.trap + "sleep 100 & echo $! > '" + file + "'.new && mv '" + file +
                                    "'.new '" + file + "'; wait"});
    ASSERT_TRUE(child);
    const int grandchild = grandchildOf(file);
    ASSERT_GT(grandchild, 0);
    if (c.hard) {
      // SIGTERM is ignored by both: the group stays until SIGKILL.
      ASSERT_TRUE(endProcessGroup(*child, false));
      EXPECT_TRUE(textOf("/proc/" + std::to_string(grandchild) + "/stat").find(") Z ") ==
                  std::string::npos);
    }
    ASSERT_TRUE(endProcessGroup(*child, c.hard));
    std::optional<ChildEnd> ended = waitForChild(notices);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->id, *child);
    EXPECT_FALSE(ended->exited);
    EXPECT_EQ(ended->code, c.signal);
    EXPECT_TRUE(endsSoon(grandchild)) << "the shell's own child is ended with it";
  }
  errno = 0;
  EXPECT_FALSE(endProcessGroup(1, true));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(endProcessGroup(0, true));
}

TEST(ChildRunnerTest, SaysWhenAProgramCannotBeStarted) {
  EXPECT_FALSE(programBesideThisOne("no-such-program-here"));
  if (process::underEmulator()) {
    GTEST_SKIP() << "qemu-user runs posix_spawn's child as a copy of the parent, not in its "
                    "memory, so a start that fails comes back as a child that exits 127";
  }
  EXPECT_FALSE(startChild("/nonexistent/morvidan", {}));
}

TEST(FileClaimTest, IsHeldByAChildItIsHandedToAfterTheClaimantLetsGo) {
  TempDir board;
  hosttest::writeHostFile(board.host("NODE1.CFG"), "NODE1.LOG\r\n");
  SignalNotices notices;
  auto first = std::make_unique<FileClaim>();
  ASSERT_TRUE(first->tryClaim(board.host("NODE1.CFG")));
  EXPECT_TRUE(first->tryClaim(board.host("NODE1.CFG")));
  FileClaim second;
  EXPECT_FALSE(second.tryClaim(board.host("NODE1.CFG")));
  EXPECT_EQ(second.refusal(), EWOULDBLOCK) << "held by another, which is no failure";
  EXPECT_EQ(second.descriptor(), -1);
  // The child runs until it is ended, so that it is still running when its claim is tried.
  ChildSetup holding;
  holding.inherited = {first->descriptor()};
  std::optional<int> child = startChild("sleep", {"60"}, holding);
  ASSERT_TRUE(child);
  first.reset();
  EXPECT_FALSE(second.tryClaim(board.host("NODE1.CFG"))) << "the running child holds it";
  kill(*child, SIGTERM);
  ASSERT_TRUE(waitForChild(notices));
  EXPECT_TRUE(second.tryClaim(board.host("NODE1.CFG")));
  EXPECT_EQ(second.refusal(), 0);
  FileClaim missing;
  EXPECT_FALSE(missing.tryClaim(board.host("missing")));
  EXPECT_EQ(missing.refusal(), ENOENT);
}

TEST(SignalNoticesTest, TurnsTheSignalsIntoNoticesInOrder) {
  SignalNotices notices;
  // Sent as 1, 15, 2 and expected back as 1, 2, 15; the last two both read as stop.
  kill(getpid(), SIGHUP);
  kill(getpid(), SIGTERM);
  kill(getpid(), SIGINT);
  const int descriptors[] = {notices.descriptor()};
  ASSERT_TRUE(waitUntilReadable(descriptors, 1000ms)[0]);
  // Pending signals are handed over by number, lowest first.
  EXPECT_EQ(notices.take(), (std::vector<SignalNotice>{SignalNotice::reread, SignalNotice::stop,
                                                       SignalNotice::stop}));
  EXPECT_TRUE(notices.take().empty());
}

TEST(SignalNoticesTest, ASleepEndsAtASignalAndHandsItOverOnce) {
  SignalNotices notices;
  EXPECT_TRUE(notices.sleepFor(10ms).empty());
  kill(getpid(), SIGHUP);
  EXPECT_EQ(notices.sleepFor(std::chrono::hours(1)),
            std::vector<SignalNotice>{SignalNotice::reread});
  EXPECT_TRUE(notices.take().empty());
  EXPECT_EQ(notices.error(), 0);
}

}  // namespace
}  // namespace morvidan
