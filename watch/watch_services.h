#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run_report.h"
#include "platform/file_watch.h"
#include "platform/host.h"
#include "platform/watch_signals.h"
#include "watch/call_end.h"

namespace morvidan::watch {

/// A refusal of one of the system's services: which call, and why, as a sentence's end
/// ("poll: Bad file descriptor").
struct ServiceFailure {
  std::string call;
  std::string reason;
  bool mayPass = true;  ///< trying again later may work (no memory, too many processes)

  std::string text() const { return call + ": " + reason; }
  bool operator==(const ServiceFailure&) const = default;
};

/// What a wait found readable.
struct WaitOutcome {
  bool signals = false;                   ///< signal notices are waiting
  bool changes = false;                   ///< file notices are waiting
  std::optional<ServiceFailure> failure;  ///< the wait was refused: nothing was waited for
};

/// A run that has ended: its process id, how it ended, what it wrote on its console and the
/// report it handed over.
struct RunEnd {
  int id = 0;
  bool exited = true;  ///< it ended by itself (else a signal ended it)
  int code = 0;        ///< its exit status, or the number of the signal that ended it
  std::string console;
  std::optional<RunReport> report;  ///< nothing when it handed over no whole report
};

/// What one collection of ended runs found.
struct Collected {
  std::vector<RunEnd> ended;
  bool noChildren = false;                ///< no child process is left to collect
  std::optional<ServiceFailure> failure;  ///< the collection was refused
};

/// A claim on a node's configuration file, held while this object lives (and by each run
/// started with it).
class HeldClaim {
 public:
  virtual ~HeldClaim() = default;
};

/// The answer to a claim.
struct ClaimAnswer {
  std::unique_ptr<HeldClaim> claim;       ///< the claim, when made
  bool heldByAnother = false;             ///< another process holds it
  std::optional<ServiceFailure> failure;  ///< neither: the claim could not be tried
};

/// Everything the watch over the nodes takes from the machine besides the host's files: the
/// clock, the file notices, the signals, the wait for either, the runs it starts, the claims
/// and where names lead. The program hands the real machine's (realWatchServices()); the
/// tests a fake that needs no sleep.
class WatchServices {
 public:
  virtual ~WatchServices() = default;

  /// The steady clock.
  virtual Clock::time_point now() = 0;

  /// Why signals cannot be taken at all; nothing when they can.
  virtual std::optional<ServiceFailure> signalsRefused() = 0;
  /// The signal notices waiting, in order; a refused read says so in `failure`.
  virtual std::vector<SignalNotice> takeSignals(std::optional<ServiceFailure>& failure) = 0;

  /// Why the system offers no file notices at all; nothing when it does.
  virtual std::optional<ServiceFailure> noticesRefused() = 0;
  /// Watches the directory `hostPath`; the refusal when it cannot be.
  virtual std::optional<ServiceFailure> watchDirectory(const std::string& hostPath) = 0;
  /// Stops watching every directory.
  virtual void forgetDirectories() = 0;
  /// The file notices waiting; a refused read says so in `failure`.
  virtual std::vector<DirectoryChange> takeChanges(std::optional<ServiceFailure>& failure) = 0;
  /// True when changes made in the directory `hostPath` from other machines may never be
  /// announced (a FUSE or network file system).
  virtual bool changesMayGoUnannounced(const std::string& hostPath) = 0;

  /// Waits until notices of either kind are waiting, or `timeout` has passed (nothing: for
  /// as long as it takes).
  virtual WaitOutcome wait(std::optional<std::chrono::milliseconds> timeout) = 0;
  /// Sleeps for `length` whatever else happens, unless a signal arrives; returns the signal
  /// notices taken meanwhile. For the pause after a refused wait.
  virtual std::vector<SignalNotice> sleep(std::chrono::milliseconds length) = 0;

  /// Starts `program` with `arguments`, holding `claim`, its console captured and a report
  /// asked of it (MORVIDAN_REPORT_FD); its process id, or the refusal.
  virtual int startRun(const std::string& program, const std::vector<std::string>& arguments,
                       const HeldClaim& claim, std::optional<ServiceFailure>& failure) = 0;
  /// The runs and hooks that have ended since the last call, without waiting.
  virtual Collected collectRuns() = 0;

  /// Starts the hook `command` through /bin/sh -c in the current directory, in a process
  /// group of its own, with `environment` ("NAME=value") added to this process's, its
  /// standard input on /dev/null and its standard output and error captured; its process id,
  /// or 0 with the refusal. Its end is collected with the runs' (collectRuns), what it wrote
  /// in its RunEnd's console.
  virtual int startHook(const std::string& command, const std::vector<std::string>& environment,
                        std::optional<ServiceFailure>& failure) = 0;
  /// Ends the hook `id` and everything in its process group: SIGTERM, or SIGKILL when `hard`.
  virtual void endHook(int id, bool hard) = 0;
  /// A new random UUID for a call, and the local time now as the journal writes times.
  virtual std::string newCallId() = 0;
  virtual std::string localTime() = 0;

  /// Claims the file `hostPath`, without waiting.
  virtual ClaimAnswer claim(const std::string& hostPath) = 0;
  /// Where the node's name `name` (as a configuration holds it, or completed) leads on the
  /// host, as a run's open finds it; nothing when it cannot be told now (a directory on the
  /// way is missing or cannot be looked at, a name that is no file's).
  virtual std::optional<std::string> hostPathOf(const std::string& name) = 0;
  /// Makes the directory at `hostPath` the current one again when the one this process is in
  /// was moved away and another put at its path; the refusal when it cannot.
  virtual std::optional<ServiceFailure> enterDirectory(const std::string& hostPath) = 0;
};

/// The real machine's services, for the program, with names completed through `host`; one at
/// a time, as it takes the signals.
std::unique_ptr<WatchServices> realWatchServices(Host& host);

}  // namespace morvidan::watch
