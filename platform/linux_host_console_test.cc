/*
 * Exercises the console side of LinuxHost: output, screen clearing, keyboard reading, the wait for
 * a key and the signal handling around them. Each test builds its host in a child process, so that
 * redirected descriptors, a new session or changed signal handling never reach the test program.
 * The child arranges its descriptors before it makes the host, and its report comes back through a
 * separate descriptor. Some tests join that descriptor to standard output, which turns the host's
 * own output into the report.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>

#include "platform/linux_host.h"
#include "testsupport/host_test_support.h"

namespace morvidan {
namespace {

using namespace std::chrono_literals;
using hosttest::ChildProcess;
using hosttest::clockReading;
using hosttest::PseudoTerminal;

// Resets the text attributes, erases the display and moves the cursor to the top left corner.
const std::string kClearSequence = "\x1b[0m\x1b[2J\x1b[H";

TEST(HostConsoleTest, WritesTheBytesToStandardOutputUnchanged) {
  // The length is given because the text holds a null byte, at which a plain literal would end: 8
  // letters, carriage return, line feed and 4 special bytes make 14.
  std::string bytes("Morvidan\r\n\0\x1A\xC4\xFF", 14);
  bytes += std::string(200000, '\xC4');  // more than a pipe holds at once
  ChildProcess child([&](ChildProcess& self) {
    dup2(self.reportDescriptor(), STDOUT_FILENO);
    LinuxHost host;
    host.writeConsole(bytes);
  });
  EXPECT_EQ(child.finish().report, bytes);
}

// How the process handles a signal now: "default", "ignored" or "caught".
std::string handlingOf(int signal) {
  // With no new action given, sigaction only reports the present one and changes nothing.
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  if (now.sa_handler == SIG_DFL) return "default";
  return now.sa_handler == SIG_IGN ? "ignored" : "caught";
}

std::string handlingOfHostSignals() {
  return "break " + handlingOf(SIGINT) + ", pipe " + handlingOf(SIGPIPE) + ", size " +
         handlingOf(SIGXFSZ) + "; ";
}

TEST(HostConsoleTest, TheHostPutsBackThePipeAndSizeSignalsButKeepsTheBreakCaught) {
  ChildProcess child([&](ChildProcess& self) {
    // Signal handling is inherited across fork, so it is set to a known state first; otherwise
    // "default" at the end would depend on how the tests were started.
    for (int signal : {SIGINT, SIGPIPE, SIGXFSZ}) std::signal(signal, SIG_DFL);
    {
      // The inner block ends the host's life between the two reports, so the second one shows what
      // its destructor put back.
      LinuxHost host;
      self.report(handlingOfHostSignals());
    }
    self.report(handlingOfHostSignals());
  });
  EXPECT_EQ(child.finish().report,
            "break caught, pipe ignored, size ignored; break caught, pipe default, size default; ");
}

// The two cases fail differently: writing to a pipe without a reader raises SIGPIPE, which ends a
// process by default, while writing to a closed descriptor just returns an error. The word "alive"
// arrives only if the child outlived the write.
TEST(HostConsoleTest, AClosedStandardOutputDropsTheTextAndTheRunGoesOn) {
  for (bool readerGone : {true, false}) {
    SCOPED_TRACE(readerGone ? "pipe without reader" : "closed");
    ChildProcess child([&](ChildProcess& self) {
      int ends[2];
      if (readerGone && pipe(ends) == 0) {
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
      } else {
        close(STDOUT_FILENO);
      }
      LinuxHost host;
      host.writeConsole("lost\r\n");
      self.report("alive");
    });
    hosttest::ChildOutcome outcome = child.finish();
    EXPECT_TRUE(outcome.exitedNormally);
    EXPECT_EQ(outcome.report, "alive");
  }
}

TEST(HostConsoleTest, WithoutATerminalWritesNothingElseAnywhereAndNeverWaits) {
  hosttest::TempDir dir;
  ChildProcess child([&](ChildProcess& self) {
    // A new session has no controlling terminal, so the screen clear and the key wait have nothing
    // to act on and must return at once.
    setsid();
    // Both standard streams lead into the report, so a stray escape sequence or error message from
    // any call below would appear beside the expected text.
    dup2(self.reportDescriptor(), STDOUT_FILENO);
    dup2(self.reportDescriptor(), STDERR_FILENO);
    LinuxHost host;
    host.clearScreen();
    host.waitForKey();
    host.pause(1);
    try {
      host.openInput(dir.dos("missing"));
    } catch (const HostError&) {
    }
    host.writeConsole("only this");
  });
  hosttest::ChildOutcome outcome = child.finish(5s);
  EXPECT_TRUE(outcome.exitedNormally);
  EXPECT_EQ(outcome.report, "only this");
}

TEST(HostConsoleTest, ReadsNoKeyboardFromStandardInputThatIsNoTerminal) {
  PseudoTerminal terminal;
  ChildProcess child([&](ChildProcess& self) {
    terminal.becomeControllingTerminal();
    int ends[2];
    // Bytes are waiting in the pipe, so a result of 0 means that the host declined to read them,
    // not that there were none. If the setup fails, the empty report fails the test.
    if (pipe(ends) != 0 || write(ends[1], "abc\n", 4) != 4) return;
    dup2(ends[0], STDIN_FILENO);
    LinuxHost host;
    char data[16];
    self.report(std::to_string(host.readKeyboard(data, sizeof data)) +
                (host.consoleIsInteractive() ? " interactive" : " batch"));
  });
  EXPECT_EQ(child.finish(5s).report, "0 batch");
}

// Standard output is not connected to the terminal here, so the sequence can show up there only if
// the host wrote to the controlling terminal itself.
TEST(HostConsoleTest, OnATerminalReadsTheKeyboardAndClearsTheScreenThere) {
  PseudoTerminal terminal;
  ChildProcess child([&](ChildProcess& self) {
    int tty = terminal.becomeControllingTerminal();
    dup2(tty, STDIN_FILENO);
    LinuxHost host;
    host.clearScreen();
    self.ready();
    char data[16];
    std::size_t got = host.readKeyboard(data, sizeof data);
    self.report(std::string(data, got));
  });
  ASSERT_TRUE(child.awaitReady());
  // Checked before typing, since a terminal that echoes would add the typed text to what is shown.
  EXPECT_EQ(terminal.shown(), kClearSequence);
  // The line feed completes the line; in canonical mode the read would go on waiting without it.
  terminal.type("xyz\n");
  EXPECT_EQ(child.finish(5s).report, "xyz\n");
}

TEST(HostConsoleTest, KnowsAConsoleOnTwoTerminalsIsInteractive) {
  PseudoTerminal terminal;
  ChildProcess child([&](ChildProcess& self) {
    int tty = terminal.becomeControllingTerminal();
    dup2(tty, STDIN_FILENO);
    dup2(tty, STDOUT_FILENO);
    LinuxHost host;
    self.report(host.consoleIsInteractive() ? "interactive" : "batch");
  });
  EXPECT_EQ(child.finish(5s).report, "interactive");
}

TEST(HostConsoleTest, WaitForKeyDiscardsWhatWasTypedAndWaitsForANewKey) {
  PseudoTerminal terminal;
  terminal.type("early\n");
  ChildProcess child([&](ChildProcess& self) {
    int tty = terminal.becomeControllingTerminal();
    // The early line must be waiting before the wait starts, or there is nothing to discard.
    pollfd typed{tty, POLLIN, 0};
    // If nothing arrives within 2 s, this text comes ahead of the number, so the parent cannot
    // parse the report and both of its checks fail.
    if (poll(&typed, 1, 2000) != 1) self.report("nothing typed early ");
    termios before{};
    tcgetattr(tty, &before);
    LinuxHost host;
    self.ready();
    host.waitForKey();
    long long ended = clockReading();
    termios after{};
    tcgetattr(tty, &after);
    char left[16];
    // Without this the read would block when the queue is empty, which is the result hoped for;
    // now it fails at once and counts as "nothing left". Both the early line and the key that
    // ended the wait must be gone.
    fcntl(tty, F_SETFL, O_NONBLOCK);
    ssize_t leftOver = read(tty, left, sizeof left);
    self.report(std::to_string(ended) +
                (after.c_lflag == before.c_lflag ? " restored" : " changed") +
                (leftOver > 0 ? " left=" + std::string(left, leftOver) : " nothing left"));
  });
  ASSERT_TRUE(child.awaitReady());
  // Lets the child get past the discarding step; a key typed before it would be thrown away with
  // the early line and the wait would go on.
  std::this_thread::sleep_for(300ms);
  const long long typed = clockReading();
  terminal.type("k");
  std::istringstream report(child.finish(5s).report);
  long long ended = 0;
  std::string rest;
  report >> ended;
  std::getline(report, rest);
  // The early line did not end the wait: only the key typed after it did.
  EXPECT_GE(ended, typed) << "the wait ended before the key was typed";
  EXPECT_EQ(rest, " restored nothing left");
}

}  // namespace
}  // namespace morvidan
