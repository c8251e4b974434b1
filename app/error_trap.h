#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/run_report.h"
#include "platform/host.h"
#include "textfile/channels.h"
#include "textfile/failure_code.h"
#include "textfile/reader.h"
#include "textfile/writer.h"

namespace morvidan {

/// Thrown when a handler gives up on a failure: the run goes on at the position save.
struct ResumeAtPositionSave {};

/// Thrown for a failure met while a handler runs: the program stops with the fatal report.
struct FatalStop {
  FailureCode failure;
};

/// The error log's line prefixes.
inline constexpr std::string_view kGeneralErrorPrefix = "general error #";
inline constexpr std::string_view kFileErrorPrefix = "file error #";
/// Where a statement works, for its failures that name no file of their own (a number out of
/// range, a caller's line that breaks a rule): the channel it works on (0 for none) and what it
/// does there.
struct StatementPlace {
  int channel = 0;
  std::string_view operation;
};

/// The most failures the retrying handler retries in one run.
inline constexpr int kMaxRetries = 5;
/// How long the retrying handler waits before running the statement again.
inline constexpr int kRetryPauseSeconds = 5;

/// The handler in force, the run's retry count and the node's error log. Every statement of
/// the run goes through statement(), which hands its failures to the handler in force. Each
/// failure logged, and each file the trap's closes kept, goes into the run's report.
class ErrorTrap {
 public:
  /// A trap logging to `nodeLabel` + ".err"; the label is read when a failure is logged. What
  /// it logs and the files it keeps are added to `report`.
  ErrorTrap(Host& host, Channels& channels, Writer& writer, const std::string& nodeLabel,
            RunReport& report);

  /// Puts the general handler in force: a failure is logged and the run resumes at the
  /// position save.
  void useGeneralHandler() { handler_ = Handler::general; }
  /// Puts the retrying handler in force: a failure is retried after a pause while the run has
  /// retries left, else logged and the run resumes at the position save.
  void useRetryingHandler() { handler_ = Handler::retrying; }
  /// The handler in force.
  Handler handler() const { return handler_; }
  /// How many failures the retrying handler has met in this run.
  float retryCount() const { return retryCount_; }

  /// Runs one statement, which must be safe to run again from its start. Returns once it has
  /// run through. Throws ResumeAtPositionSave when its failure is given up, FatalStop when
  /// handling the failure fails.
  template <class Statement>
  void statement(Statement&& body) {
    statement(StatementPlace{}, std::forward<Statement>(body));
  }
  /// Runs one statement as statement(body) does; a failure that names no file is reported as
  /// at `place`'s operation and the file open on its channel.
  template <class Statement>
  void statement(StatementPlace place, Statement&& body) {
    for (;;) {
      try {
        body();
        return;
      } catch (const FailureCode& failed) {
        handle(failed, place);
      } catch (const std::bad_alloc&) {
        handle(FailureCode(failure::kOutOfStringSpace, "memory"), place);
      }
    }
  }

  // The statements the run's steps are made of, each run through statement().

  /// Opens `path` on `channel` for `mode`, as one statement.
  void open(std::string_view path, int channel, OpenMode mode);
  /// Closes `channel`, keeping what was written, as one statement; an output or append closed
  /// goes into the report as replaced or appended.
  void close(int channel);
  /// Closes every open channel as close() does each, as one statement.
  void closeAll();
  /// Reads one record: each variable takes the next field of `channel`, as one statement.
  void read(int channel, std::initializer_list<FieldTarget> fields);
  /// Reads one whole line of `channel`, as one statement.
  std::string readLine(int channel);
  /// Whether `channel` is at its end of data, as one statement.
  bool atEnd(int channel);
  /// Writes `text` and a line end on `channel`, as one statement.
  void writeLine(int channel, std::string_view text);

  /// Hands `failed` to the handler in force as statement() does, but tells a given-up failure
  /// by returning false instead of throwing: true when the statement is to run again. Once it
  /// has returned false, gaveUp() is true and the run is to resume at the position save.
  /// Throws FatalStop when handling the failure fails.
  bool retryOrGiveUp(const FailureCode& failed);
  /// True once retryOrGiveUp() has given up a failure.
  bool gaveUp() const { return gaveUp_; }

  /// Writes one line to the error log: the prefix, the code as an integer item, " at ", the
  /// time hh:mm:ss, two blanks and the date mm-dd-yyyy. Throws FailureCode.
  void logFailure(std::string_view prefix, std::uint16_t code);

 private:
  // An output or append channel the close of a statement keeps.
  struct Kept {
    std::string name;
    OpenMode mode;
  };

  // Returns when the statement is to run again; throws otherwise.
  void handle(const FailureCode& failed, StatementPlace place);
  // Retries or logs `failed`: true when the statement is to run again. Throws FatalStop.
  bool settle(const FailureCode& failed, StatementPlace place);
  // The operation and file of `failed`, else of the statement's place.
  FailurePlace placeOf(const FailureCode& failed, StatementPlace place) const;
  // The output or append open on `channel`, if one is.
  std::optional<Kept> keptBy(int channel) const;
  void noteKept(const Kept& kept);

  Host& host_;
  Channels& channels_;
  Writer& writer_;
  const std::string& nodeLabel_;
  RunReport& report_;
  Handler handler_ = Handler::general;
  float retryCount_ = 0;
  bool gaveUp_ = false;
};

/// The clock ticks (18.2 a second) of a pause of `seconds`: 18 a second plus one every 5.
int pauseTicks(int seconds);

/// The time as the error log shows it, hh:mm:ss, seconds rounded by the hundredths; the last
/// half second of a day stays 23:59:59.
std::string logTime(const ClockTime& time);

/// The date as the error log shows it, mm-dd-yyyy.
std::string logDate(const ClockDate& date);

}  // namespace morvidan
