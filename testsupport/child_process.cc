/*
 * Forks a process that runs a given body and ties it to its parent by three pipes: one brings
 * report text back, one carries a ready byte, and one says go by being closed. After the fork each
 * side keeps its own ends in the same three fields, so a method makes sense only on the side it is
 * meant for. The parent may wait for ready; finish then releases the child, drains its report and
 * reaps it.
 */
#include "testsupport/child_process.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace morvidan::hosttest {

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long long clockReading() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

ChildProcess::ChildProcess(const Body& body) {
  int report[2], ready[2], go[2];
  if (pipe(report) != 0 || pipe(ready) != 0 || pipe(go) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    close(report[0]);
    close(ready[0]);
    // If the child kept this write end, its own read in awaitGo could not see the pipe close and
    // would wait forever.
    close(go[1]);
    report_ = report[1];
    ready_ = ready[1];
    go_ = go[0];
    runChild(body);
  }
  // A write end left open here would keep readUntilEnd from meeting the end of the report before
  // its deadline.
  close(report[1]);
  close(ready[1]);
  close(go[0]);
  report_ = report[0];
  ready_ = ready[0];
  go_ = go[1];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int descriptor : {report_, ready_, go_}) {
    if (descriptor >= 0) close(descriptor);
  }
}

void ChildProcess::awaitGo() const {
  char byte;
  while (read(go_, &byte, 1) < 0 && errno == EINTR) {
  }
}

bool ChildProcess::awaitReady(std::chrono::milliseconds timeout) const {
  pollfd ready{ready_, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char byte;
  return read(ready_, &byte, 1) == 1;
}

void ChildProcess::go() {
  if (go_ >= 0) close(go_);
  go_ = -1;
}

ChildOutcome ChildProcess::finish(std::chrono::milliseconds timeout) {
  go();
  ChildOutcome outcome;
  const auto deadline = Clock::now() + timeout;
  // The report is drained before the wait for the exit, because a child blocked on a full pipe
  // could not end.
  outcome.report = readUntilEnd(report_, deadline);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      reaped_ = true;
      // A killed child keeps the default outcome, exitedNormally false and exitCode -1, with
      // whatever report text came in time.
      return outcome;
    }
    std::this_thread::sleep_for(5ms);
  }
  reaped_ = true;
  outcome.exitedNormally = WIFEXITED(status);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

void ChildProcess::runChild(const Body& body) {
  try {
    body(*this);
  } catch (...) {
    report("child threw");
    _exit(90);
  }
  _exit(0);
}

void ChildProcess::writeAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    ssize_t put = write(descriptor, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

std::string ChildProcess::readUntilEnd(int descriptor, Clock::time_point deadline) {
  std::string text;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd input{descriptor, POLLIN, 0};
    if (left.count() <= 0 || poll(&input, 1, static_cast<int>(left.count())) <= 0) return text;
    char buffer[4096];
    ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace morvidan::hosttest
