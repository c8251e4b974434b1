#pragma once

// For the real host's tests: a forked child process, to run what must not touch the test
// process, with a report channel back and a ready/go handshake.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace morvidan::hosttest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// The seconds gone by since `start`.
double secondsSince(Clock::time_point start);

/// The steady clock's reading in nanoseconds. Every process of the machine reads the same
/// clock, so that what a child did can be put in order with what its parent did.
long long clockReading();

/// How a child process ended and what it reported.
struct ChildOutcome {
  bool exitedNormally = false;
  int exitCode = -1;
  std::string report;
};

/// A forked child process running `body`, with a report channel and a ready/go handshake. The
/// child ends with _exit: 0 after the body, 90 when it threw.
class ChildProcess {
 public:
  using Body = std::function<void(ChildProcess&)>;

  /// Forks; the child runs `body` and ends, the parent goes on. Throws std::runtime_error when
  /// no pipe or process can be made.
  explicit ChildProcess(const Body& body);
  /// Kills and reaps a child that was not finished.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // In the child.
  /// Adds `text` to what the parent gets back.
  void report(std::string_view text) const { writeAll(report_, text); }
  /// The report channel's descriptor, to make it the child's standard output.
  int reportDescriptor() const { return report_; }
  /// Tells the parent the child is ready.
  void ready() const { writeAll(ready_, "r"); }
  /// Waits until the parent says go (or ends).
  void awaitGo() const;

  // In the parent.
  /// The child's process id.
  pid_t pid() const { return pid_; }
  /// Waits until the child is ready; false when it did not get there in time.
  bool awaitReady(std::chrono::milliseconds timeout = 10s) const;
  /// Lets the child go on from awaitGo; closing, not writing, so that a child already gone
  /// cannot make the write fail with SIGPIPE.
  void go();
  /// Lets the child go on, collects its report until it ends and reaps it; kills it when it
  /// does not end within `timeout`.
  ChildOutcome finish(std::chrono::milliseconds timeout = 20s);

 private:
  [[noreturn]] void runChild(const Body& body);
  static void writeAll(int descriptor, std::string_view text);
  static std::string readUntilEnd(int descriptor, Clock::time_point deadline);

  pid_t pid_ = -1;
  int report_ = -1, ready_ = -1, go_ = -1;
  bool reaped_ = false;
};

}  // namespace morvidan::hosttest
