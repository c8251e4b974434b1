#pragma once

// Helpers for the real host's tests: a fresh directory under the system's temporary directory
// per test, files on it, a child process to run what must not touch the test process, and a
// pseudo-terminal to stand in for the caller's keyboard and screen.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace morvidan::hosttest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// A new empty directory, removed with everything in it when destroyed.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvidan-host-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    openUp(path_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The directory's host path.
  const std::string& path() const { return path_; }
  /// The host path of `relative` ("/"-separated) inside the directory.
  std::string host(std::string_view relative) const { return path_ + "/" + std::string(relative); }
  /// The DOS-form name of `relative` inside the directory, "\"-separated: "C:\tmp\...\x".
  std::string dos(std::string_view relative) const {
    std::string name = "C:" + path_ + "/" + std::string(relative);
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
  }

 private:
  // A test may have taken the rights away from a directory; removing needs them back.
  static void openUp(const std::filesystem::path& directory) {
    std::error_code ignored;
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) openUp(entry.path());
    }
  }

  std::string path_;
};

/// Makes the file at host path `path` hold exactly `content`.
inline void writeHostFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

/// The whole content of the file at host path `path`.
inline std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The names in `directory`, sorted.
inline std::vector<std::string> entriesOf(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

/// The seconds gone by since `start`.
inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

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

  /// Forks; the child runs `body` and ends, the parent goes on.
  explicit ChildProcess(const Body& body) {
    int report[2], ready[2], go[2];
    if (pipe(report) != 0 || pipe(ready) != 0 || pipe(go) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      close(report[0]), close(ready[0]), close(go[1]);
      report_ = report[1], ready_ = ready[1], go_ = go[0];
      runChild(body);
    }
    close(report[1]), close(ready[1]), close(go[0]);
    report_ = report[0], ready_ = ready[0], go_ = go[1];
  }
  /// Kills and reaps a child that was not finished.
  ~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int descriptor : {report_, ready_, go_}) {
      if (descriptor >= 0) close(descriptor);
    }
  }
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
  void awaitGo() const {
    char byte;
    while (read(go_, &byte, 1) < 0 && errno == EINTR) {
    }
  }

  // In the parent.
  /// The child's process id.
  pid_t pid() const { return pid_; }
  /// Waits until the child is ready; false when it did not get there in time.
  bool awaitReady(std::chrono::milliseconds timeout = 10s) const {
    pollfd ready{ready_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char byte;
    return read(ready_, &byte, 1) == 1;
  }
  /// Lets the child go on from awaitGo; closing, not writing, so that a child already gone
  /// cannot make the write fail with SIGPIPE.
  void go() {
    if (go_ >= 0) close(go_);
    go_ = -1;
  }
  /// Lets the child go on, collects its report until it ends and reaps it; kills it when it
  /// does not end within `timeout`.
  ChildOutcome finish(std::chrono::milliseconds timeout = 20s) {
    go();
    ChildOutcome outcome;
    const auto deadline = Clock::now() + timeout;
    outcome.report = readUntilEnd(report_, deadline);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return outcome;
      }
      std::this_thread::sleep_for(5ms);
    }
    reaped_ = true;
    outcome.exitedNormally = WIFEXITED(status);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
  }

 private:
  [[noreturn]] void runChild(const Body& body) {
    try {
      body(*this);
    } catch (...) {
      report("child threw");
      _exit(90);
    }
    _exit(0);
  }

  static void writeAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
      ssize_t put = write(descriptor, text.data(), text.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return;
      text.remove_prefix(static_cast<std::size_t>(put));
    }
  }

  static std::string readUntilEnd(int descriptor, Clock::time_point deadline) {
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

  pid_t pid_ = -1;
  int report_ = -1, ready_ = -1, go_ = -1;
  bool reaped_ = false;
};

/// A pseudo-terminal: the parent types on its master side, a child makes its other side its
/// controlling terminal.
class PseudoTerminal {
 public:
  /// Opens a new pseudo-terminal. Throws std::runtime_error when there is none.
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    terminalName_ = ptsname(master_);
  }
  /// Closes the master side.
  ~PseudoTerminal() { close(master_); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  /// Types `keys` as the caller would.
  void type(std::string_view keys) const {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("typing failed");
    }
  }
  /// What the terminal has shown, gathered until nothing more comes for `quiet`.
  std::string shown(std::chrono::milliseconds quiet = 300ms) const {
    std::string text;
    pollfd output{master_, POLLIN, 0};
    while (poll(&output, 1, static_cast<int>(quiet.count())) > 0) {
      char buffer[256];
      ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }
  /// In a child: starts a new session whose controlling terminal this is; returns a descriptor
  /// on the terminal side.
  int becomeControllingTerminal() const {
    close(master_);
    setsid();
    int terminal = open(terminalName_.c_str(), O_RDWR);
    if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) throw std::runtime_error("no ctty");
    return terminal;
  }

 private:
  int master_ = -1;
  std::string terminalName_;
};

}  // namespace morvidan::hosttest
