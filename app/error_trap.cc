/*
 * Runs file operations as repeatable statements and decides what follows when one fails. A failure
 * passes from statement() through handle() to settle(), which either pauses and has the statement
 * run again, or logs a line and adds the failure to the run's report. Closing looks up the open
 * file first and reports it afterwards. The clock functions at the end give the pause length and
 * the time and date of a log line.
 */
#include "app/error_trap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/run_channels.h"

namespace morvidan {

namespace {

void addOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

}  // namespace

ErrorTrap::ErrorTrap(Host& host, Channels& channels, Writer& writer, const std::string& nodeLabel,
                     RunReport& report)
    : host_(host), channels_(channels), writer_(writer), nodeLabel_(nodeLabel), report_(report) {}

void ErrorTrap::open(std::string_view path, int channel, OpenMode mode) {
  statement([&] { channels_.openChannel(path, channel, mode); });
}

void ErrorTrap::close(int channel) {
  // Name and mode come from the open channel, so they are taken before the close. The note waits
  // until the statement has run through: a close that is given up throws past it and reports
  // nothing.
  std::optional<Kept> kept = keptBy(channel);
  statement({channel, "close"}, [&] { channels_.closeChannel(channel); });
  if (kept) noteKept(*kept);
}

void ErrorTrap::closeAll() {
  std::vector<Kept> kept;
  for (int channel = 1; channel <= kHighestChannel; ++channel) {
    if (std::optional<Kept> file = keptBy(channel)) kept.push_back(std::move(*file));
  }
  statement([&] { channels_.closeAll(); });
  for (const Kept& file : kept) noteKept(file);
}

std::optional<ErrorTrap::Kept> ErrorTrap::keptBy(int channel) const {
  const Channel* open = channels_.file(channel);
  if (open == nullptr || open->mode() == OpenMode::input) return std::nullopt;
  return Kept{open->name().upper, open->mode()};
}

void ErrorTrap::noteKept(const Kept& kept) {
  addOnce(kept.mode == OpenMode::output ? report_.replaced : report_.appended, kept.name);
}

void ErrorTrap::read(int channel, std::initializer_list<FieldTarget> fields) {
  statement({channel, "read"}, [&] { readFields(channels_, channel, fields); });
}

std::string ErrorTrap::readLine(int channel) {
  std::string line;
  // The qualifier picks the free function, which this method's own name would otherwise hide.
  statement({channel, "read"}, [&] { line = morvidan::readLine(channels_, channel); });
  return line;
}

bool ErrorTrap::atEnd(int channel) {
  bool atEnd = false;
  statement({channel, "end test"}, [&] { atEnd = channels_.atEnd(channel); });
  return atEnd;
}

void ErrorTrap::writeLine(int channel, std::string_view text) {
  statement({channel, "write"}, [&] {
    // Selected anew on each run of the statement, since logFailure() selects the error log as
    // output.
    writer_.selectOutput(channel);
    writer_.writeText(text, LineEnd::yes);
  });
}

void ErrorTrap::handle(const FailureCode& failed, StatementPlace place) {
  if (!settle(failed, place)) throw ResumeAtPositionSave{};
}

bool ErrorTrap::retryOrGiveUp(const FailureCode& failed) {
  if (settle(failed, {})) return true;
  gaveUp_ = true;
  return false;
}

FailurePlace ErrorTrap::placeOf(const FailureCode& failed, StatementPlace place) const {
  if (!failed.place().file.empty()) return failed.place();
  const Channel* open = channels_.file(place.channel);
  if (open == nullptr) return {};
  return {std::string(place.operation), open->name().upper};
}

bool ErrorTrap::settle(const FailureCode& failed, StatementPlace place) {
  try {
    if (handler_ == Handler::retrying) {
      // Counting before the test makes failures 1 to 5 pause and return true, while the sixth
      // finds 6 <= 5 false and is logged.
      retryCount_ += 1;
      report_.retries += 1;
      if (retryCount_ <= kMaxRetries) {
        host_.pause(pauseTicks(kRetryPauseSeconds));
        return true;
      }
      logFailure(kFileErrorPrefix, failed.code());
    } else {
      logFailure(kGeneralErrorPrefix, failed.code());
    }
    report_.failures.push_back({handler_, failed.code(), placeOf(failed, place)});
  } catch (const FailureCode& inHandler) {
    // Throwing FatalStop instead of calling the handler again keeps a failing log from being
    // logged in turn; statement() does not catch it, so it leaves the retry loop.
    throw FatalStop{inHandler};
  } catch (const std::bad_alloc&) {
    throw FatalStop{FailureCode(failure::kOutOfStringSpace, "write of the error log")};
  }
  return false;
}

void ErrorTrap::logFailure(std::string_view prefix, std::uint16_t code) {
  // Goes to the channels directly, not through open(): a failure must reach settle() as
  // FailureCode, and statement() would call the handler from inside itself.
  channels_.openChannel(nodeLabel_ + ".err", channel::kErrorLog, OpenMode::append);
  // The clock is read twice, the time first.
  std::string time = logTime(host_.timeOfDay());
  std::string date = logDate(host_.today());
  writer_.selectOutput(channel::kErrorLog);
  writer_.writeText(prefix);
  writer_.writeInteger(static_cast<std::int16_t>(code));
  writer_.writeText(" at ");
  writer_.writeText(time);
  writer_.writeText("  ");
  writer_.writeText(date, LineEnd::yes);
  std::optional<Kept> kept = keptBy(channel::kErrorLog);
  channels_.closeChannel(channel::kErrorLog);
  if (kept) noteKept(*kept);
}

// For 2 seconds 36 + lround(0.4) is 36, for 3 seconds 54 + lround(0.6) is 55.
int pauseTicks(int seconds) { return 18 * seconds + static_cast<int>(std::lround(seconds / 5.0)); }

std::string logTime(const ClockTime& time) {
  // Rounding the day's total lets the carry reach minutes and hours: 12:59:59.50 is 46799, becomes
  // 46800 and prints as 13:00:00.
  int total = (time.hour * 60 + time.minute) * 60 + time.second;
  if (time.hundredths >= 50) ++total;
  constexpr int kLastSecond = 24 * 60 * 60 - 1;
  if (total > kLastSecond) total = kLastSecond;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", total / 3600 % 100, total / 60 % 60,
                total % 60);
  return text;
}

std::string logDate(const ClockDate& date) {
  char text[24];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month % 100, date.day % 100,
                date.year % 10000);
  return text;
}

}  // namespace morvidan
