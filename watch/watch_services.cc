#include "watch/watch_services.h"

#include <cerrno>
#include <cstring>
#include <map>

#include "platform/child_runner.h"
#include "platform/event_wait.h"
#include "platform/file_access.h"
#include "platform/file_claim.h"
#include "platform/file_system_kind.h"

namespace morvidan::watch {

namespace {

// At most this much of a run's console output is kept: its report is short.
constexpr std::size_t kConsoleKept = 4096;

std::optional<ServiceFailure> refusal(const char* call, int error) {
  if (error == 0) return std::nullopt;
  // Memory, processes and descriptors run short for a while; the rest stays as it is.
  const bool mayPass = error == EAGAIN || error == ENOMEM || error == EMFILE || error == ENFILE ||
                       error == EINTR || error == EIO;
  return ServiceFailure{call, std::strerror(error), mayPass};
}

class RealClaim : public HeldClaim {
 public:
  FileClaim claim;
};

class RealWatchServices : public WatchServices {
 public:
  Clock::time_point now() override { return Clock::now(); }

  std::optional<ServiceFailure> signalsRefused() override {
    if (signals_.descriptor() >= 0) return std::nullopt;
    return refusal("signalfd", signals_.error());
  }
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
    return morvidan::changesMayGoUnannounced(hostPath);
  }

  WaitOutcome wait(std::optional<std::chrono::milliseconds> timeout) override {
    const int descriptors[] = {signals_.descriptor(), directories_.descriptor()};
    ReadableWait waited = waitForReadable(descriptors, timeout);
    return {waited.readable[0], waited.readable[1], refusal("poll", waited.error)};
  }
  std::vector<SignalNotice> sleep(std::chrono::milliseconds length) override {
    return signals_.sleepFor(length);
  }

  int startRun(const std::string& program, const std::vector<std::string>& arguments,
               const HeldClaim& claim, std::optional<ServiceFailure>& failure) override {
    const int console = openConsoleCapture();
    if (console < 0) {
      failure = refusal("memfd_create", errno);
      return 0;
    }
    std::optional<int> child = startChild(
        program, arguments, dynamic_cast<const RealClaim&>(claim).claim.descriptor(), console);
    if (!child) {
      failure = refusal("posix_spawn", errno);
      takeConsoleCapture(console, 0);
      return 0;
    }
    consoles_[*child] = console;
    return *child;
  }

  Collected collectRuns() override {
    Collected collected;
    int error = 0;
    while (std::optional<ChildEnd> ended = collectEndedChild(&error)) {
      RunEnd end{ended->id, ended->exited, ended->code, {}};
      auto console = consoles_.find(ended->id);
      if (console != consoles_.end()) {
        end.console = takeConsoleCapture(console->second, kConsoleKept);
        consoles_.erase(console);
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

  ClaimAnswer claim(const std::string& hostPath) override {
    auto claim = std::make_unique<RealClaim>();
    if (claim->claim.tryClaim(hostPath)) return {std::move(claim), false, std::nullopt};
    const int refused = claim->claim.refusal();
    if (refused == EWOULDBLOCK) return {nullptr, true, std::nullopt};
    std::optional<ServiceFailure> failure = refusal("flock", refused);
    // An open refused for want of memory or descriptors, or a lock table full, may pass.
    if (failure && refused == ENOLCK) failure->mayPass = false;
    return {nullptr, false, failure};
  }

  std::optional<std::string> hostPathOf(const std::string& dosName) override {
    std::string path = accessOf(dosName).hostPath;
    if (path.empty()) return std::nullopt;
    return path;
  }

  std::optional<ServiceFailure> enterDirectory(const std::string& hostPath) override {
    if (enterDirectoryAt(hostPath)) return std::nullopt;
    return refusal("chdir", errno);
  }

 private:
  SignalNotices signals_;
  DirectoryWatch directories_;
  std::map<int, int> consoles_;  ///< each run's console capture, by its process id
};

}  // namespace

std::unique_ptr<WatchServices> realWatchServices() { return std::make_unique<RealWatchServices>(); }

}  // namespace morvidan::watch
