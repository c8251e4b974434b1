/*
 * Recognises error-log lines by their prefixes, takes the error code out of each and builds the
 * text printed beneath it. explainLog reads a log through Channels and passes each line to
 * explainLogLine, which gets the number from codeOfLogLine and the wording from failureMessage and
 * explanationOf.
 */
#include "check/log_explain.h"

#include "app/error_trap.h"
#include "check/error_codes.h"
#include "textfile/channels.h"
#include "textfile/failure_code.h"
#include "textfile/reader.h"

namespace morvidan::check {

namespace {

constexpr int kLogChannel = 1;

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

int codeOfLogLine(std::string_view line) {
  std::string_view rest;
  // If neither prefix matches, rest stays empty and the length test below gives -1.
  for (std::string_view prefix : {kGeneralErrorPrefix, kFileErrorPrefix}) {
    if (startsWith(line, prefix)) rest = line.substr(prefix.size());
  }
  // The code is an integer item: a sign blank, the digits, one blank.
  if (rest.size() < 3 || rest[0] != ' ') return -1;
  int code = 0;
  std::size_t i = 1;
  // Reads at most six digits, so code cannot pass 999999 and cannot overflow. For 1000000 the loop
  // stops before the seventh digit, which is not the blank wanted next, and the result is -1.
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && i < 7; ++i) {
    code = code * 10 + (rest[i] - '0');
  }
  // The code is a 16-bit number: more digits, or a larger one, is no line the program wrote.
  constexpr int kLargestCode = 65535;
  // With i still 1 there was no digit; with i at the end, as in "general error # 62", the blank
  // after the code is absent.
  if (i == 1 || i >= rest.size() || rest[i] != ' ' || code > kLargestCode) return -1;
  return code;
}

std::string explainLogLine(std::string_view line) {
  int code = codeOfLogLine(line);
  if (code < 0) return "    (not a line the program writes)\n";
  std::string text = "    " + std::to_string(code) + " " +
                     std::string(failureMessage(static_cast<std::uint16_t>(code))) + ": ";
  std::optional<CodeExplanation> explanation = explanationOf(static_cast<std::uint16_t>(code));
  if (!explanation) return text + "a code this program does not write.\n";
  text += std::string(explanation->meaning) + "\n";
  if (startsWith(line, kFileErrorPrefix)) {
    text += "    Logged after the run's five retries, 5 seconds apart, were used up.\n";
  }
  text += "    When: " + std::string(explanation->when) + "\n";
  text += "    Check: " + std::string(explanation->check) + "\n";
  return text;
}

std::string explainLog(Host& host, std::string_view name) {
  Channels channels(host);
  channels.openChannel(name, kLogChannel, OpenMode::input);
  std::string text;
  while (!channels.atEnd(kLogChannel)) {
    std::string line = readLine(channels, kLogChannel);
    text += line + "\n" + explainLogLine(line);
  }
  channels.closeChannel(kLogChannel);
  return text;
}

}  // namespace morvidan::check
