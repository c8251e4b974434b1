/*
 * Turns caller records into the Call values that the statistics count. Records come from journal
 * entries or from lines of history files, and both ways meet in callOf, which cleans the names and
 * reads the times. The hide list is applied to the record as it was written, before any cleaning.
 * Only the journal way adds a date, and only it can fall back on the entry's own time for the
 * hour.
 */
#include "stats/calls.h"

#include "app/bulletin.h"
#include "feed/views.h"
#include "platform/shared_file.h"

namespace morvidan::stats {

namespace {

constexpr std::size_t kBlock = 64 * 1024;
// This comment and the next are compared whole and by case, so they must stay equal to the text
// the run writes.
constexpr std::string_view kNewUserComment = "Welcome new user";
constexpr std::string_view kUploadComment = "Uploaded new files!!";
constexpr std::string_view kMacros[] = {"@CLS@", "@USER@", "@PREVON@", "@PAUSE@"};

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

// Hex digits count in either case, macros in upper case only. The size is tested first, so a short
// text is never read past its end.
std::size_t displayCodeLength(std::string_view text) {
  if (text.size() >= 4 && text[0] == '@' && isHexDigit(text[1]) && isHexDigit(text[2]) &&
      text[3] == '@')
    return 4;
  for (std::string_view macro : kMacros) {
    if (text.starts_with(macro)) return macro.size();
  }
  return 0;
}

namespace {

// Wants exactly five characters: "14:02" gives 842, while "1:02" and "24:00" give nothing.
std::optional<int> minuteOfDay(std::string_view time) {
  if (time.size() != 5 || time[2] != ':') return std::nullopt;
  for (std::size_t i : {0u, 1u, 3u, 4u}) {
    if (time[i] < '0' || time[i] > '9') return std::nullopt;
  }
  int hours = (time[0] - '0') * 10 + (time[1] - '0');
  int minutes = (time[3] - '0') * 10 + (time[4] - '0');
  if (hours > 23 || minutes > 59) return std::nullopt;
  return hours * 60 + minutes;
}

// Looks at the shape alone, digits with "-" at places 4 and 7; it does not check the ranges of
// month and day.
bool isDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

Call callOf(const CallerRecord& caller) {
  Call call;
  call.name = plainName(caller.name);
  call.node = plainName(caller.node);
  call.minutes = callMinutes(caller.onTime, caller.offTime);
  if (std::optional<int> on = minuteOfDay(caller.onTime)) call.hour = *on / 60;
  call.newUser = caller.comment == kNewUserComment;
  call.upload = caller.comment == kUploadComment;
  return call;
}

}  // namespace

std::string plainName(std::string_view name) {
  std::string plain;
  plain.reserve(name.size());
  // Goes over the input once and never looks again at what it has put out. In "@0@0E@E@" the inner
  // code goes, but the "@" signs around it have become "?", so the rest cannot join into a new
  // code.
  for (std::size_t at = 0; at < name.size();) {
    if (std::size_t code = displayCodeLength(name.substr(at))) {
      at += code;
      continue;
    }
    // Without the unsigned type, code page 437 bytes from 0x80 up could be negative, pass as below
    // 0x20 and turn into "?".
    unsigned char byte = static_cast<unsigned char>(name[at++]);
    plain.push_back(byte == '@' || byte < 0x20 || byte == 0x7F ? '?' : static_cast<char>(byte));
  }
  return plain;
}

std::optional<int> callMinutes(std::string_view onTime, std::string_view offTime) {
  std::optional<int> on = minuteOfDay(onTime);
  std::optional<int> off = minuteOfDay(offTime);
  if (!on || !off) return std::nullopt;
  // The added day keeps the remainder from being negative: 23:50 to 00:10 is 10 - 1430 + 1440 =
  // 20. Equal times give 0, not a whole day.
  return (*off - *on + 24 * 60) % (24 * 60);
}

std::optional<Call> callOfEntry(const feed::JournalEntry& entry,
                                const std::vector<std::string>& hide) {
  if (!entry.caller || feed::isHidden(entry, hide)) return std::nullopt;
  Call call = callOf(*entry.caller);
  if (isDate(std::string_view(entry.time).substr(0, 10))) call.date = entry.time.substr(0, 10);
  // Sixteen characters reach just past the minutes of "2027-01-02T14:31"; on a text shorter than
  // 11, substr would throw.
  if (call.hour < 0 && entry.time.size() >= 16) {
    if (std::optional<int> at = minuteOfDay(std::string_view(entry.time).substr(11, 5)))
      call.hour = *at / 60;
  }
  return call;
}

std::optional<Call> callOfHistoryLine(std::string_view line, const std::vector<std::string>& hide) {
  std::optional<CallerRecord> caller = readCallerLine(line);
  if (!caller) return std::nullopt;
  // An entry with nothing but the caller, made so that feed::isHidden decides for history lines as
  // it does for the journal.
  feed::JournalEntry entry;
  entry.caller = caller;
  if (feed::isHidden(entry, hide)) return std::nullopt;
  return callOf(*caller);
}

void forEachHistoryCall(const std::string& path, const std::vector<std::string>& hide,
                        const std::function<void(const Call&)>& visit) {
  if (!fileStateOf(path)) return;
  SharedFile file = SharedFile::openForReading(path);
  std::uint64_t at = 0;
  // Holds the start of a line whose end has not been read yet, so a line, or its CR LF, may fall
  // across two blocks.
  std::string pending;
  auto take = [&](std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (std::optional<Call> call = callOfHistoryLine(line, hide)) visit(*call);
  };
  for (;;) {
    std::string block = file.readAt(at, kBlock);
    if (block.empty()) break;
    at += block.size();
    pending += block;
    std::size_t start = 0;
    for (std::size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1)
      take(std::string_view(pending).substr(start, lf - start));
    // Only after the loop, since the views given to take point into pending.
    pending.erase(0, start);
  }
  // The last line of a history file may lack its line end.
  if (!pending.empty()) take(pending);
}

}  // namespace morvidan::stats
