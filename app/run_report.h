#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/caller_record.h"
#include "textfile/failure_code.h"

namespace morvidan {

/// The two ways a failure of the run is handled.
enum class Handler { general, retrying };

/// One failure the run wrote to the error log.
struct LoggedFailure {
  /// The handler that logged it: general ("general error #") or retrying ("file error #").
  Handler handler = Handler::general;
  std::uint16_t code = 0;
  /// The statement's operation and file; empty when the failure is about no one file (two names
  /// of one file, a caller's name or line that breaks the rules).
  FailurePlace place;

  bool operator==(const LoggedFailure&) const = default;
};

/// The failure that stopped the run with the fatal report on the console.
struct FatalReport {
  std::uint16_t code = 0;
  /// The report's line as the console shows it, without its line ends: the message, and " in "
  /// and where when that is known.
  std::string line;
  FailurePlace place;

  bool operator==(const FatalReport&) const = default;
};

/// What one run did, as facts for the programs that start or foretell runs: the program
/// itself writes it nowhere unless asked (see reportLines). Names are completed DOS-form names
/// in upper case, as the run's failures show them.
struct RunReport {
  /// Each failure the run logged, in order.
  std::vector<LoggedFailure> failures;
  /// The fatal report, when one stopped the run.
  std::optional<FatalReport> fatal;
  /// The caller the run recorded: found in the caller log and written into the store, where
  /// every later bulletin shows it. None when the run recorded no caller.
  std::optional<CallerRecord> recordedCaller;
  /// The line the run appended to the history file; empty when it appended none.
  std::string historyLine;
  /// The position the run saved in the position file, when it saved one.
  std::optional<float> savedPosition;
  /// The files the run replaced (the store, the bulletin, the position file), each once, in the
  /// order they were written.
  std::vector<std::string> replaced;
  /// The files the run appended to (the history file, the error log), each once, in the order
  /// they were first written.
  std::vector<std::string> appended;
  /// How many failures the retrying handler met.
  int retries = 0;

  bool operator==(const RunReport&) const = default;
};

}  // namespace morvidan
