/*
 * Checks the tick arithmetic directly, and the pause through a LinuxHost in a child process,
 * because pausing depends on state a whole process shares: its signal handling and its controlling
 * terminal. The child pauses and reports what it saw as text; the parent sends the signals or keys
 * and judges the report. Pauses of 364 ticks (20 s) are meant to be cut short and those of 9 ticks
 * (about 0.49 s) to run their length, so a wrong outcome differs by far more than scheduling
 * delays. Where a key must be the cause of the end, clock readings from both processes are
 * compared.
 */
#include "platform/host_timer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "platform/linux_host.h"
#include "testsupport/host_test_support.h"

namespace morvidan {
namespace {

using namespace std::chrono_literals;
using hosttest::ChildProcess;
using hosttest::Clock;
using hosttest::clockReading;
using hosttest::secondsSince;
using std::chrono::nanoseconds;

// One tick is 10,000,000,000 / 182 = 54,945,054.9 ns, so it rounds up to 54,945,055, while 91
// ticks come to 5 s exactly. INT_MAX is 11,799,360 groups of 182 ticks and 127 left over:
// 117,993,600 s plus 6,978,021,978 ns. Multiplying INT_MAX by ten seconds of nanoseconds in one go
// would overflow 64 bits, so this case guards the split into groups and rest.
TEST(TicksToDurationTest, LastsTicksEighteenPointTwoToTheSecond) {
  const std::pair<int, nanoseconds> cases[] = {
      {0, 0ns},           {-5, 0ns},           {1, 54'945'055ns},
      {2, 109'890'110ns}, {18, 989'010'989ns}, {91, 5s},
      {182, 10s},         {273, 15s},          {INT_MAX, 117'993'606'978'021'978ns},
  };
  for (const auto& [ticks, duration] : cases) {
    EXPECT_EQ(ticksToDuration(ticks), duration) << ticks << " ticks";
  }
}

// User and system time are added, so a busy loop shows up whether it spins in the program or in
// repeated system calls.
double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

TEST(PauseTest, WithoutATerminalWaitsTheTicksWithoutUsingTheProcessor) {
  ChildProcess child([](ChildProcess& self) {
    setsid();  // no controlling terminal
    LinuxHost host;
    // The host must exist by now: its constructor catches SIGINT, which would otherwise end the
    // child here.
    raise(SIGINT);  // a Ctrl+C from before the pause does not shorten it
    auto start = Clock::now();
    double processorBefore = processorSeconds();
    host.pause(9);
    self.report(std::to_string(secondsSince(start)) + " " +
                std::to_string(processorSeconds() - processorBefore));
  });
  hosttest::ChildOutcome outcome = child.finish();
  double waited = 0, used = 1;
  ASSERT_EQ(std::sscanf(outcome.report.c_str(), "%lf %lf", &waited, &used), 2) << outcome.report;
  // 9 ticks last 0.4945 s, so the lower bound sits just under the exact length; the upper one
  // leaves room for a loaded machine.
  EXPECT_GE(waited, 0.49);
  EXPECT_LT(waited, 1.5);
  EXPECT_LT(used, 0.1);
}

TEST(PauseTest, CtrlCEndsThePauseButNotTheProgram) {
  ChildProcess child([](ChildProcess& self) {
    setsid();
    LinuxHost host;
    self.ready();
    auto start = Clock::now();
    host.pause(364);  // 20 s
    // The second ready() tells the parent's loop that the pause is over, so it can stop sending
    // signals.
    self.report(secondsSince(start) < 5 ? "ended early" : "waited through");
    // The host stays until the Ctrl+C presses have stopped.
    self.ready();
    self.awaitGo();
  });
  ASSERT_TRUE(child.awaitReady());
  // Pressed again and again until it lands inside the pause; a Ctrl+C before the pause starts
  // is forgotten by it.
  for (int press = 0; press < 100; ++press) {
    kill(child.pid(), SIGINT);
    if (child.awaitReady(50ms)) break;
  }
  hosttest::ChildOutcome outcome = child.finish();
  EXPECT_TRUE(outcome.exitedNormally) << "Ctrl+C ended the process";
  EXPECT_EQ(outcome.report, "ended early");
}

// Compares just the local and input flags and the two settings that govern reads outside canonical
// mode; a difference in any other setting goes unnoticed.
bool sameSettings(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

// What is pending on `terminal`, taken without waiting.
std::string pendingInput(int terminal) {
  termios now{};
  tcgetattr(terminal, &now);
  termios peek = now;
  // In canonical mode a key without Enter cannot be read, so that mode is switched off for the
  // read. With VMIN and VTIME both 0 the read returns at once even when nothing is there.
  peek.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  peek.c_cc[VMIN] = 0;
  peek.c_cc[VTIME] = 0;
  // TCSANOW leaves the input queue alone; a flushing change would throw away the very bytes to be
  // read.
  tcsetattr(terminal, TCSANOW, &peek);
  char buffer[16];
  ssize_t got = read(terminal, buffer, sizeof buffer);
  tcsetattr(terminal, TCSANOW, &now);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
}

TEST(PauseTest, AKeyEndsThePauseAndStaysPending) {
  hosttest::PseudoTerminal terminal;
  ChildProcess child([&](ChildProcess& self) {
    int tty = terminal.becomeControllingTerminal();
    termios before{};
    tcgetattr(tty, &before);
    LinuxHost host;
    self.ready();
    auto start = Clock::now();
    host.pause(364);
    double waited = secondsSince(start);
    long long ended = clockReading();
    // Read before pendingInput(), which changes the settings itself for a moment.
    termios after{};
    tcgetattr(tty, &after);
    self.report(std::to_string(ended) + (waited < 5 ? " ended early" : " waited through") +
                (sameSettings(before, after) ? " restored" : " changed") +
                " pending=" + pendingInput(tty));
  });
  ASSERT_TRUE(child.awaitReady());
  // Gives the child time to enter the pause. A key that arrived sooner would count as old input,
  // and the pause would run its full 20 s.
  std::this_thread::sleep_for(300ms);
  // Taken before the key is sent, so a pause ended by that key cannot carry an earlier reading,
  // however fast the child reacts.
  const long long typed = clockReading();
  terminal.type("k");
  std::istringstream report(child.finish().report);
  long long ended = 0;
  std::string rest;
  report >> ended;
  // Extracting the number stops at the blank, so the rest of the line begins with one.
  std::getline(report, rest);
  EXPECT_GE(ended, typed) << "the pause ended before the key was typed";
  EXPECT_EQ(rest, " ended early restored pending=k");
}

TEST(PauseTest, AKeyTypedBeforeThePauseDoesNotShortenIt) {
  hosttest::PseudoTerminal terminal;
  ChildProcess child([&](ChildProcess& self) {
    int tty = terminal.becomeControllingTerminal();
    LinuxHost host;
    self.ready();
    self.awaitGo();
    std::this_thread::sleep_for(200ms);  // the key has reached the terminal's input
    auto start = Clock::now();
    host.pause(9);
    self.report(std::to_string(secondsSince(start)) + " " + pendingInput(tty));
  });
  ASSERT_TRUE(child.awaitReady());
  terminal.type("k");
  hosttest::ChildOutcome outcome = child.finish();
  double waited = 0;
  char pending[16] = "";
  // With nothing pending the second field is missing and sscanf gives 1, so a swallowed key fails
  // here. The width 15 leaves room for the terminating null.
  ASSERT_EQ(std::sscanf(outcome.report.c_str(), "%lf %15s", &waited, pending), 2) << outcome.report;
  EXPECT_GE(waited, 0.45) << "the pause was shortened by a key from before it";
  EXPECT_STREQ(pending, "k");
}

// Follows the count of waiting bytes through three pauses. The first starts at 0 and ends when "k"
// makes it 1; the second starts at 1, sees no increase and runs its length; the third starts at 1
// and ends when "j" makes it 2.
TEST(PauseTest, EachKeyEndsOnlyThePauseItIsPressedIn) {
  hosttest::PseudoTerminal terminal;
  ChildProcess child([&](ChildProcess& self) {
    int tty = terminal.becomeControllingTerminal();
    LinuxHost host;
    // How long the pause lasted, and the clock's reading when it ended.
    auto timed = [&](int ticks) {
      auto start = Clock::now();
      host.pause(ticks);
      return std::to_string(secondsSince(start)) + " " + std::to_string(clockReading()) + " ";
    };
    self.ready();
    // Each pause has a statement of its own because the operands of + may be evaluated in any
    // order, and the keys arrive in a fixed one.
    std::string first = timed(364);  // a key comes 0.3 s in
    std::string second = timed(9);   // no new key: that one is still pending
    self.ready();
    std::string third = timed(364);  // another key comes 0.3 s in
    self.report(first + second + third + pendingInput(tty));
  });
  ASSERT_TRUE(child.awaitReady());
  std::this_thread::sleep_for(300ms);
  const long long typedK = clockReading();
  terminal.type("k");
  ASSERT_TRUE(child.awaitReady());
  std::this_thread::sleep_for(300ms);
  const long long typedJ = clockReading();
  terminal.type("j");
  hosttest::ChildOutcome outcome = child.finish();
  double first = 0, second = 0, third = 0;
  long long firstEnded = 0, secondEnded = 0, thirdEnded = 0;
  std::string pending;
  std::istringstream report(outcome.report);
  // The second pause's end is read just to keep the fields in step; its length alone is checked.
  report >> first >> firstEnded >> second >> secondEnded >> third >> thirdEnded >> pending;
  ASSERT_FALSE(report.fail()) << outcome.report;
  // 20 s pauses ended by the key typed 0.3 s into each, and not before it; a 0.49 s pause
  // waited through.
  EXPECT_GE(firstEnded, typedK) << "the first pause ended before its key";
  EXPECT_LT(first, 5);
  EXPECT_GE(second, 0.45) << "a key from an earlier pause shortened this one";
  EXPECT_GE(thirdEnded, typedJ) << "the third pause ended before its key";
  EXPECT_LT(third, 5) << "a new key did not end the pause while an old one was pending";
  EXPECT_EQ(pending, "kj");
}

TEST(PauseTest, ARunEndedDuringThePauseGivesTheTerminalBack) {
  hosttest::PseudoTerminal terminal;
  ChildProcess child([&](ChildProcess& self) {
    int tty = terminal.becomeControllingTerminal();
    termios before{};
    tcgetattr(tty, &before);
    // The run is a process of its own so that it can be killed while this one lives on to inspect
    // the terminal, whose settings belong to the device and outlast the process that changed them.
    pid_t run = fork();
    if (run == 0) {
      LinuxHost host;
      host.pause(364);
      // Leaves without running the exit handlers inherited from the test program.
      _exit(0);
    }
    // Once the pause has switched the terminal to key mode, the run is ended from outside.
    for (int wait = 0; wait < 200; ++wait) {
      termios now{};
      tcgetattr(tty, &now);
      if (!sameSettings(before, now)) break;
      std::this_thread::sleep_for(10ms);
    }
    kill(run, SIGTERM);
    int status = 0;
    // Waiting first ensures that the settings are read after the run has gone. WIFSIGNALED demands
    // that the signal really ended it: a run that restored the terminal but then exited normally
    // reports "not ended".
    waitpid(run, &status, 0);
    termios after{};
    tcgetattr(tty, &after);
    self.report(std::string(WIFSIGNALED(status) ? "ended" : "not ended") +
                (sameSettings(before, after) ? " restored" : " changed"));
  });
  EXPECT_EQ(child.finish().report, "ended restored");
}

}  // namespace
}  // namespace morvidan
