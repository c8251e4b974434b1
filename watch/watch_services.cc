/*
 * Carries out the watch's services on Linux: signal and file notices, the wait for both, child
 * processes, claims and the change of directory. A run or hook is started with its output going to
 * memory captures, which are kept under its process id until collectRuns finds that it ended,
 * reads them and drops the entry. Errors of the system become ServiceFailure values through one
 * function, refusal(), which also judges whether a later try may work.
 */
#include "watch/watch_services.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "app/node_paths.h"
#include "app/run_report_text.h"
#include "platform/call_stamps.h"
#include "platform/child_runner.h"
#include "platform/event_wait.h"
#include "platform/file_claim.h"
#include "platform/file_system_kind.h"

namespace morvidan::watch {

namespace {

// At most this much of a run's console output and of its report is kept: both are short.
constexpr std::size_t kConsoleKept = 4096;
constexpr std::size_t kReportKept = 1 << 20;
// A hook may say more; what is beyond this is left out of the watcher's report.
constexpr std::size_t kHookOutputKept = 16384;

// An error of 0 gives nothing, so a caller can pass the error of its last read without a test. It
// also means that errno must be handed over before another call can change it. EMFILE gives a
// failure that may pass, ENOENT one that does not.
std::optional<ServiceFailure> refusal(const char* call, int error) {
  if (error == 0) return std::nullopt;
  // Memory, processes and descriptors run short for a while; the rest stays as it is.
  const bool mayPass = error == EAGAIN || error == ENOMEM || error == EMFILE || error == ENFILE ||
                       error == EINTR || error == EIO;
  return ServiceFailure{call, std::strerror(error), mayPass};
}

// Wraps the file claim so that it lives as long as the HeldClaim the caller owns; startRun casts
// back to this type to reach its descriptor.
class RealClaim : public HeldClaim {
 public:
  FileClaim claim;
};

class RealWatchServices : public WatchServices {
 public:
  explicit RealWatchServices(Host& host) : host_(host) {}

  Clock::time_point now() override { return Clock::now(); }

  std::optional<ServiceFailure> signalsRefused() override {
    if (signals_.descriptor() >= 0) return std::nullopt;
    return refusal("signalfd", signals_.error());
  }
  // `failure` is set on each call, so a read without an error clears an older one. Notices taken
  // before a refusal are still returned with it.
  std::vector<SignalNotice> takeSignals(std::optional<ServiceFailure>& failure) override {
    std::vector<SignalNotice> notices = signals_.take();
    failure = refusal("read of the signal notices", signals_.error());
    return notices;
  }

  std::optional<ServiceFailure> noticesRefused() override {
    if (directories_.descriptor() >= 0) return std::nullopt;
    return refusal("inotify_init1", directories_.error());
  }
  std::optional<ServiceFailure> watchDirectory(const std::string& hostPath) override {
    if (directories_.watch(hostPath)) return std::nullopt;
    return refusal("inotify_add_watch", errno);
  }
  void forgetDirectories() override { directories_.clear(); }
  std::vector<DirectoryChange> takeChanges(std::optional<ServiceFailure>& failure) override {
    std::vector<DirectoryChange> changes = directories_.take();
    failure = refusal("read of the file notices", directories_.error());
    return changes;
  }
  bool changesMayGoUnannounced(const std::string& hostPath) override {
    // The qualified name reaches the free function of the outer namespace. Unqualified, it would
    // find this method and call itself without end.
    return morvidan::changesMayGoUnannounced(hostPath);
  }

  WaitOutcome wait(std::optional<std::chrono::milliseconds> timeout) override {
    // The order counts: index 0 becomes `signals` and index 1 becomes `changes` in the outcome
    // below.
    const int descriptors[] = {signals_.descriptor(), directories_.descriptor()};
    ReadableWait waited = waitForReadable(descriptors, timeout);
    return {waited.readable[0], waited.readable[1], refusal("poll", waited.error)};
  }
  std::vector<SignalNotice> sleep(std::chrono::milliseconds length) override {
    return signals_.sleepFor(length);
  }

  // `failure` is written only when the start is refused and is not cleared on success; the
  // returned 0 is what tells a refusal from a process id.
  int startRun(const std::string& program, const std::vector<std::string>& arguments,
               const HeldClaim& claim, std::optional<ServiceFailure>& failure) override {
    Captures captures{openCapture(), openCapture()};
    if (captures.console < 0 || captures.report < 0) {
      // errno is read before close(), whose own calls may change it. One of the two captures may
      // be open here, and close() passes over the other.
      failure = refusal("memfd_create", errno);
      close(captures);
      return 0;
    }
    // Throws std::bad_cast for a claim that is not a RealClaim, so only claims made by claim()
    // below can be given.
    const int held = dynamic_cast<const RealClaim&>(claim).claim.descriptor();
    // The run inherits the claim's descriptor and the report's. It learns the latter's number from
    // the environment, so with report descriptor 7 the variable ends in "=7".
    std::optional<int> child = startChild(
        program, arguments,
        {{held, captures.report},
         captures.console,
         {std::string(kReportDescriptorVariable) + "=" + std::to_string(captures.report)}});
    if (!child) {
      failure = refusal("posix_spawn", errno);
      close(captures);
      return 0;
    }
    // A run that ends before this line is not lost: its end waits until collectRuns asks for it,
    // and its id is not given out again before that.
    captures_[*child] = captures;
    return *child;
  }

  Collected collectRuns() override {
    Collected collected;
    int error = 0;
    // One SIGCHLD can stand for several ended children, so the loop goes on until none is left to
    // take. `error` then tells why it stopped: 0 when the others still run, ECHILD when there are
    // no children.
    while (std::optional<ChildEnd> ended = collectEndedChild(&error)) {
      RunEnd end{ended->id, ended->exited, ended->code, {}, std::nullopt};
      // A child without an entry is still reported, with an empty console and no report.
      auto captured = captures_.find(ended->id);
      if (captured != captures_.end()) {
        const bool hook = captured->second.report < 0;
        end.console = takeCapture(captured->second.console, hook ? kHookOutputKept : kConsoleKept);
        if (!hook) end.report = parseReport(takeCapture(captured->second.report, kReportKept));
        // The captures are used up by now, and the system may give the same id to a later child.
        captures_.erase(captured);
      }
      collected.ended.push_back(std::move(end));
    }
    if (error == ECHILD) {
      collected.noChildren = true;
    } else {
      collected.failure = refusal("waitpid", error);
    }
    return collected;
  }

  int startHook(const std::string& command, const std::vector<std::string>& environment,
                std::optional<ServiceFailure>& failure) override {
    const int output = openCapture();
    if (output < 0) {
      failure = refusal("memfd_create", errno);
      return 0;
    }
    // The empty list hands the hook no further descriptor, so a hook does not hold the node's
    // claim. The command is one argument, which the shell itself splits.
    std::optional<int> child = startChild("/bin/sh", {"-c", command}, {{}, output, environment});
    if (!child) {
      failure = refusal("posix_spawn", errno);
      takeCapture(output, 0);
      return 0;
    }
    captures_[*child] = {output, -1};
    return *child;
  }

  // Only asks for the end, which collectRuns reports later. The id must be one not yet collected,
  // as afterwards the number may belong to another process.
  void endHook(int id, bool hard) override { endProcessGroup(id, hard); }

  std::string newCallId() override {
    try {
      return newEntryId();
    } catch (const std::system_error&) {
      return "";  // the hook is told no id, and the journal mints its own
    }
  }
  std::string localTime() override { return localTimestamp(); }

  ClaimAnswer claim(const std::string& hostPath) override {
    auto claim = std::make_unique<RealClaim>();
    if (claim->claim.tryClaim(hostPath)) return {std::move(claim), false, std::nullopt};
    const int refused = claim->claim.refusal();
    // Another holder is an ordinary answer and not a failure, so it is sorted out before
    // refusal(). On Linux EWOULDBLOCK equals EAGAIN, which would otherwise come back as a failure
    // that may pass.
    if (refused == EWOULDBLOCK) return {nullptr, true, std::nullopt};
    std::optional<ServiceFailure> failure = refusal("flock", refused);
    // An open refused for want of memory or descriptors, or a lock table full, may pass.
    if (failure && refused == ENOLCK) failure->mayPass = false;
    return {nullptr, false, failure};
  }

  std::optional<std::string> hostPathOf(const std::string& name) override {
    return hostPathOfName(host_, name);
  }

  std::optional<ServiceFailure> enterDirectory(const std::string& hostPath) override {
    if (enterDirectoryAt(hostPath)) return std::nullopt;
    return refusal("chdir", errno);
  }

 private:
  // What a run leaves in memory for the watcher: its console and its report (a hook: its
  // output, and no report, -1).
  struct Captures {
    int console;
    // A value below 0 is how collectRuns knows a hook, which gets the larger output limit and no
    // parsing of a report.
    int report;
  };

  // Gives up the descriptors by taking captures with nothing kept of them. It serves starts that
  // failed, before an entry exists in captures_.
  static void close(const Captures& captures) {
    for (int descriptor : {captures.console, captures.report}) {
      if (descriptor >= 0) takeCapture(descriptor, 0);
    }
  }

  // Held by reference, so the host must outlive the services made by realWatchServices.
  Host& host_;
  SignalNotices signals_;
  DirectoryWatch directories_;
  std::map<int, Captures> captures_;  ///< by each run's process id
};

}  // namespace

std::unique_ptr<WatchServices> realWatchServices(Host& host) {
  return std::make_unique<RealWatchServices>(host);
}

}  // namespace morvidan::watch
