/*
 * Runs the file operations of a run as repeatable statements and decides what follows when one
 * fails. Each wrapper passes a lambda to statement(), which loops until the body gets through and
 * sends each failure to handle(). Both handle() and retryOrGiveUp() rest on settle(), which either
 * pauses and asks for another go or writes a log line; they differ in how they report a given-up
 * failure.
 */
#include "app/error_trap.h"

#include <cmath>
#include <cstdio>

#include "app/run_channels.h"

namespace morvidan {

ErrorTrap::ErrorTrap(Host& host, Channels& channels, Writer& writer, const std::string& nodeLabel)
    : host_(host), channels_(channels), writer_(writer), nodeLabel_(nodeLabel) {}

void ErrorTrap::open(std::string_view path, int channel, OpenMode mode) {
  statement([&] { channels_.openChannel(path, channel, mode); });
}

void ErrorTrap::close(int channel) {
  statement([&] { channels_.closeChannel(channel); });
}

void ErrorTrap::read(int channel, std::initializer_list<FieldTarget> fields) {
  statement([&] { readFields(channels_, channel, fields); });
}

std::string ErrorTrap::readLine(int channel) {
  std::string line;
  // The namespace is spelled out because a plain readLine would find the member, which hides the
  // free function.
  statement([&] { line = morvidan::readLine(channels_, channel); });
  return line;
}

bool ErrorTrap::atEnd(int channel) {
  bool atEnd = false;
  statement([&] { atEnd = channels_.atEnd(channel); });
  return atEnd;
}

void ErrorTrap::writeLine(int channel, std::string_view text) {
  statement([&] {
    writer_.selectOutput(channel);
    writer_.writeText(text, LineEnd::yes);
  });
}

void ErrorTrap::handle(const FailureCode& failed) {
  if (!settle(failed)) throw ResumeAtPositionSave{};
}

bool ErrorTrap::retryOrGiveUp(const FailureCode& failed) {
  if (settle(failed)) return true;
  gaveUp_ = true;
  return false;
}

bool ErrorTrap::settle(const FailureCode& failed) {
  try {
    if (handler_ == Handler::retrying) {
      // Counting comes before the test, so failures 1 to 5 pause and return true, while the sixth
      // makes the count 6 and is logged.
      retryCount_ += 1;
      if (retryCount_ <= kMaxRetries) {
        host_.pause(pauseTicks(kRetryPauseSeconds));
        return true;
      }
      logFailure(kFileErrorPrefix, failed.code());
    } else {
      logFailure(kGeneralErrorPrefix, failed.code());
    }
  } catch (const FailureCode& inHandler) {
    // A failure while logging ends in FatalStop instead of going back to the handler, which could
    // fail on the log again.
    throw FatalStop{inHandler};
  } catch (const std::bad_alloc&) {
    throw FatalStop{FailureCode(failure::kOutOfStringSpace, "write of the error log")};
  }
  return false;
}

void ErrorTrap::logFailure(std::string_view prefix, std::uint16_t code) {
  // Channels are called directly here, since open() would hand a failure to the handler that is
  // already running.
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
  channels_.closeChannel(channel::kErrorLog);
}

int pauseTicks(int seconds) { return 18 * seconds + static_cast<int>(std::lround(seconds / 5.0)); }

std::string logTime(const ClockTime& time) {
  int total = (time.hour * 60 + time.minute) * 60 + time.second;
  if (time.hundredths >= 50) ++total;
  constexpr int kLastSecond = 24 * 60 * 60 - 1;
  // At 23:59:59.50 rounding gives 86400, which would print as 24:00:00 without this cap.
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
