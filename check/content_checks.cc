#include "check/content_checks.h"

#include "app/caller_log.h"
#include "app/store.h"
#include "textfile/channels.h"
#include "textfile/failure_code.h"
#include "textfile/number_text.h"
#include "textfile/reader.h"

namespace morvidan::check {

namespace {

constexpr int kChannel = 1;
// The bulletin's columns: longer names or comments fail while the lines are built.
constexpr std::size_t kNameColumns = 30;
constexpr std::size_t kCommentColumns = 20;
// Above this the position file's seven digits no longer hold the log's length exactly.
constexpr float kExactPositionLimit = 9999999;

std::string numberText(float value) {
  std::string text = formatSingle(value);
  std::size_t first = text.find_first_not_of(' ');
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last + 1 - first);
}

// Opens `path` for input on the checker's channel; false when the run could not either.
bool openInput(Channels& channels, const std::string& path) {
  try {
    channels.openChannel(path, kChannel, OpenMode::input);
    return true;
  } catch (const FailureCode&) {
    return false;
  }
}

// The line the next run examines for a caller, and whether one was found behind the position.
struct ScanResult {
  std::optional<std::string> entry;
  std::optional<std::string> passedCaller;  // a caller line that fell on the first of a pair
};

bool looksLikeCaller(const std::string& line) {
  if (classifyEntryLine(line) != EntryLine::caller) return false;
  try {
    return !callerName(line).empty();
  } catch (const FailureCode&) {
    return false;
  }
}

// Reads pairs of lines from the channel's position as the scan does, until a line that is no
// board event, or the end.
ScanResult scanPairs(Channels& channels) {
  ScanResult result;
  while (!channels.atEnd(kChannel)) {
    std::string passed = readLine(channels, kChannel);
    // A leading LF is the end of the line before the position.
    if (!passed.empty() && passed.front() == '\n') passed.erase(0, 1);
    if (!result.passedCaller && looksLikeCaller(passed)) result.passedCaller = passed;
    if (channels.atEnd(kChannel)) break;
    std::string line = readLine(channels, kChannel);
    if (classifyEntryLine(line) != EntryLine::boardNoise) {
      result.entry = line;
      break;
    }
  }
  return result;
}

void checkEntryLine(CheckContext& context, const NodeFile& log, const ScanResult& scan) {
  if (scan.passedCaller) {
    // Whatever the run then meets, it is not this caller.
    context.add(log.shown, "the caller line " + quoted(*scan.passedCaller) +
                               " falls on the first line of a pair, which the next run passes "
                               "over, so the call is lost. Each caller line must follow one "
                               "other line, such as a separator, as morvidan(5) shows.");
    return;
  }
  if (!scan.entry) return;
  const std::string& line = *scan.entry;
  if (classifyEntryLine(line) == EntryLine::notACaller) {
    context.add(log.shown, "the next run looks for its caller in " + quoted(line) +
                               ", which starts with six blanks, so it takes no caller.");
    return;
  }
  if (classifyEntryLine(line) != EntryLine::caller) return;
  std::string name;
  try {
    name = callerName(line);
  } catch (const FailureCode&) {
    context.add(log.shown, "the next run takes " + quoted(line) +
                               " as its caller line, but it has no \" [\" after the name; the "
                               "run logs general error # 5 and the call is lost. Caller lines "
                               "read \"hh:mm NAME [...\", as morvidan(5) shows.");
    return;
  }
  if (name.size() > kNameColumns) {
    context.add(log.shown, "the caller name " + quoted(name) +
                               " in the next run's caller line is " +
                               std::to_string(name.size() - 1) +
                               " characters long; the bulletin has room for 29 in that run and "
                               "30 later, so runs log general error # 5 until it has left the "
                               "list.");
  }
}

}  // namespace

std::optional<ConfigurationValues> readConfigurationValues(CheckContext& context,
                                                           const std::string& path) {
  Channels channels(context.host);
  if (!openInput(channels, path)) {
    context.add(context.configurationShown, "cannot be opened. Fix: check its name and rights.");
    return std::nullopt;
  }
  ConfigurationValues values;
  for (std::size_t i = 0; i < values.size(); ++i) {
    try {
      readFields(channels, kChannel, {&values[i]});
    } catch (const FailureCode& failed) {
      if (failed.code() == failure::kInputPastEnd) {
        context.add(
            context.configurationShown,
            "holds only " + std::to_string(i) +
                " of the five values a run needs (the "
                "caller log, the bulletin, the history file, the position file and the node "
                "label, one a line); every run logs general error # 62. Fix: add the "
                "missing values.");
      } else {
        context.add(context.configurationShown, "cannot be read: " + std::string(failed.message()) +
                                                    " (code " + std::to_string(failed.code()) +
                                                    "). Fix: see morvidan(5).");
      }
      return std::nullopt;
    }
  }
  return values;
}

std::optional<float> checkPositionFile(CheckContext& context, const NodeFile& position,
                                       const std::string& path) {
  Channels channels(context.host);
  if (!openInput(channels, path)) return std::nullopt;
  float saved = 0;
  const std::string fix = " Fix: printf '1\\r\\n' > " + context.commandName(position);
  try {
    readFields(channels, kChannel, {&saved});
  } catch (const FailureCode& failed) {
    if (failed.code() == failure::kInputPastEnd) {
      context.add(position.shown,
                  "is empty; the next run logs general error # 62 and the one "
                  "after it general error # 63, and both calls are lost." +
                      fix);
    } else {
      context.add(position.shown, "holds no usable number (" + std::string(failed.message()) +
                                      "); every run logs general error # " +
                                      std::to_string(failed.code()) + "." + fix);
    }
    return std::nullopt;
  }
  try {
    if (roundPosition(saved) <= 0) {
      context.add(position.shown, "holds " + numberText(saved) +
                                      "; the next run logs general error # 63 and its call is "
                                      "lost (a run writes 0 after it could not read the "
                                      "position or open the caller log)." +
                                      fix);
    }
  } catch (const FailureCode&) {
    // Beyond every log's length: the run reads the log from its start, as for a short log.
  }
  return saved;
}

void checkCallerLog(CheckContext& context, const NodeFile& log, const std::string& path,
                    const NodeFile& position, std::optional<float> savedPosition) {
  Channels channels(context.host);
  if (!openInput(channels, path)) return;
  try {
    const float length = static_cast<float>(channels.lengthOf(kChannel));
    if (length > kExactPositionLimit) {
      context.add(log.shown, "is " + numberText(length) +
                                 " bytes long; above 9,999,999 bytes the saved position is no "
                                 "longer exact and calls can be missed or shown twice. Fix: "
                                 "start a new caller log and write 1 into " +
                                 position.shown + ".");
    }
    if (!savedPosition || roundPosition(*savedPosition) <= 0) return;
    const float start = startPosition(*savedPosition, length);
    if (start != *savedPosition) {
      context.add(position.shown,
                  "says " + numberText(*savedPosition) +
                      " bytes of the caller log were read, "
                      "but " +
                      log.shown + " is only " + numberText(length) +
                      " bytes long; the next run reads the log from its start and may show an old "
                      "caller again. Fix: if the log was started anew, write 1 into it: printf "
                      "'1\\r\\n' > " +
                      context.commandName(position));
    }
    channels.seekTo(kChannel, roundPosition(start));
    checkEntryLine(context, log, scanPairs(channels));
  } catch (const FailureCode& failed) {
    context.add(log.shown, "cannot be read through: " + std::string(failed.message()) + " (code " +
                               std::to_string(failed.code()) +
                               "); every run logs it and takes no caller. Fix: see morvidan(5).");
  }
}

void checkStore(CheckContext& context, const NodeFile& store) {
  Channels channels(context.host);
  if (!openInput(channels, std::string(kStoreName))) return;
  const std::string name = context.commandName(store);
  int lines = 0;
  try {
    for (int record = 1; record <= kStoredRecords; ++record) {
      std::array<std::string, 5> fields;
      for (std::string& field : fields) {
        readFields(channels, kChannel, {&field});
        ++lines;
      }
      const std::string& caller = fields[1];
      const std::string& comment = fields[3];
      if (caller.size() > kNameColumns || comment.size() > kCommentColumns) {
        context.add(store.shown,
                    "record " + std::to_string(record) +
                        " holds a name longer than 30 or a "
                        "comment longer than 20 characters, which the bulletin has no room for; "
                        "runs log general error # 5 until it has left the list. Fix: shorten it "
                        "(lines " +
                        std::to_string(record * 5 - 3) + " and " + std::to_string(record * 5 - 1) +
                        ").");
      }
    }
    if (!channels.atEnd(kChannel)) {
      context.add(store.shown,
                  "holds more than its 45 lines, or a line with a comma; runs read "
                  "only nine records of five fields and drop the rest when they "
                  "rewrite it. Fix: keep the first 45 lines, without commas.");
    }
  } catch (const FailureCode& failed) {
    if (failed.code() == failure::kInputPastEnd) {
      context.add(store.shown,
                  "holds " + std::to_string(lines) +
                      " of the 45 lines a store needs (nine "
                      "callers of five lines each); every run retries for 25 seconds, then logs "
                      "file error # 62 and loses the call. Fix: printf '\\r\\n%.0s' $(seq " +
                      std::to_string(45 - lines) + ") >> " + name);
    } else {
      context.add(store.shown, "cannot be read: " + std::string(failed.message()) + " (code " +
                                   std::to_string(failed.code()) + ").");
    }
  }
}

}  // namespace morvidan::check
