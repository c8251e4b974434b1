/*
 * Judges the content of a node's files and words each finding as a sentence with its fix; it
 * repairs nothing itself, and the fixes are shell commands or instructions in the text. Each check
 * takes the bytes from dataOf() and stays silent when there are none. The position is read through
 * Channels and readFields() to get the value a run would get, while the store and long lines are
 * judged on a plain CRLF split. When a file is `shared`, no fix may write into it, as that would
 * damage its other use.
 */
#include "check/content_checks.h"

#include "textfile/channels.h"
#include "textfile/failure_code.h"
#include "textfile/number_text.h"
#include "textfile/reader.h"

namespace morvidan::check {

namespace {

// One number serves both readers, as each makes Channels of its own.
constexpr int kChannel = 1;
constexpr int kStoreLines = 45;
// The bulletin's columns.
constexpr std::size_t kNameColumns = 30;
// storeAdvice() spells out 30 and 20 in its message, so a change here must be made there too.
constexpr std::size_t kCommentColumns = 20;
// Above this the position file's seven digits no longer hold the log's length exactly.
constexpr std::size_t kExactPositionLimit = 9999999;

// Strips the blanks formatSingle() may put around the number, so that it reads well inside a
// sentence.
std::string numberText(float value) {
  std::string text = formatSingle(value);
  std::size_t first = text.find_first_not_of(' ');
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last + 1 - first);
}

// Splits at CRLF only; a lone CR or LF stays inside its line. A final CRLF opens no further line:
// "a\r\nb" gives "a" and "b", "a\r\n" gives just "a". The views point into `data`, which must
// outlive them.
std::vector<std::string_view> crlfLines(std::string_view data) {
  std::vector<std::string_view> lines;
  while (!data.empty()) {
    std::size_t end = data.find("\r\n");
    lines.push_back(data.substr(0, end));
    if (end == std::string_view::npos) break;
    data.remove_prefix(end + 2);
  }
  return lines;
}

// The first line as a run reads a number from it: up to a CR or an LF.
std::string_view firstLine(std::string_view data) {
  return data.substr(0, data.find_first_of("\r\n"));
}

std::string positionFix(const CheckContext& context, const NodeFile& position, bool shared) {
  if (shared) return " Fix: give it a name of its own, then write 1 into it.";
  return " Fix: printf '1\\r\\n' > " + context.commandName(position);
}

// The position saved in the position file, when a run can read one.
std::optional<float> savedPositionOf(const CheckContext& context, const NodeFile& position) {
  if (!position.name) return std::nullopt;
  Channels channels(context.host);
  float saved = 0;
  try {
    channels.openChannel(position.name->written, kChannel, OpenMode::input);
    readFields(channels, kChannel, {&saved});
  } catch (const FailureCode&) {
    // The channel is closed on both ways out, as the file is only looked at.
    channels.abandonAll();
    return std::nullopt;
  }
  channels.abandonAll();
  return saved;
}

// The fix for a caller log with LF-only lines. sed -i would put a new file of this user's in
// the log's place, which the board may no longer append to, so the lines are rewritten into
// the same file; and the CRs added before the saved position move it.
std::optional<std::string> callerLogLineEndAdvice(const CheckContext& context, const NodeFile& log,
                                                  const NodeFile& position, std::string_view data,
                                                  bool shared) {
  // With a shared log the general advice stands as it is, since the command built below writes
  // into the log.
  std::optional<std::string> sentence = lineEndAdvice(context, log, data, shared);
  if (!sentence || shared) return sentence;
  std::size_t lfOnlyBefore = 0;
  bool anyCrlf = false;
  std::optional<float> saved = savedPositionOf(context, position);
  // 0 means that no position needs moving: none could be read, it is at the start, or it lies
  // beyond the data. The range is tested before the cast, so the conversion cannot overflow.
  const std::size_t end = saved && *saved > 1 && *saved <= static_cast<float>(data.size())
                              ? static_cast<std::size_t>(*saved)
                              : 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '\n') continue;
    const bool crlf = i > 0 && data[i - 1] == '\r';
    anyCrlf = anyCrlf || crlf;
    // Each LF-only end before the saved position gains one CR and pushes it on by one byte. With
    // 12 saved and such ends at offsets 3, 8 and 15, two count and the new position is 14.
    if (!crlf && i < end) ++lfOnlyBefore;
  }
  const std::string name = context.commandName(log);
  const std::string copy = name + ".crlf";
  // Keeps the finding and replaces the general fix after "Fix: ". In a log of mixed line ends the
  // sed pattern swallows the CRs already there, so that no line ends up with two. The && chain
  // removes the copy only once it has been written back.
  std::string fix = sentence->substr(0, sentence->find("Fix: ")) + "Fix: sed '" +
                    (anyCrlf ? "s/\\r*$/\\r/" : "s/$/\\r/") + "' " + name + " > " + copy +
                    " && cat " + copy + " > " + name + " && rm " + copy;
  // An empty user means that the owner is not known, and then none is named.
  FileOwner owner = context.platform.owner(log.access.hostPath);
  if (!owner.user.empty() && !owner.isThisUser) fix += " as its owner (" + owner.user + ")";
  fix += ", which keeps the file and its owner";
  if (lfOnlyBefore > 0) {
    fix += "; then printf ' " + std::to_string(end + lfOnlyBefore) + " \\r\\n' > " +
           context.commandName(position) + ", the saved position " + std::to_string(end) +
           " moved by the CRs added before it";
  }
  return fix + ".";
}

}  // namespace

std::optional<std::string> positionAdvice(const CheckContext& context, const NodeFile& position,
                                          bool shared) {
  // A file without readable data gets no advice here.
  std::optional<std::string> data = dataOf(context.host, position);
  if (!data || !position.name) return std::nullopt;
  const std::string fix = positionFix(context, position, shared);
  Channels channels(context.host);
  float saved = 0;
  try {
    channels.openChannel(position.name->written, kChannel, OpenMode::input);
    readFields(channels, kChannel, {&saved});
  } catch (const FailureCode& failed) {
    // Input past end means there was no field to read; other failures mean there is text but no
    // usable number, so the first line is quoted.
    if (failed.code() == failure::kInputPastEnd) return "is empty." + fix;
    return "holds " + quoted(firstLine(*data)) +
           ", which is no number the program can "
           "hold (" +
           std::string(failed.message()) + ")." + fix;
  }
  try {
    // The sign is judged on the rounded position, not on the number as saved. Where rounding
    // itself fails, this check says nothing.
    if (roundPosition(saved) > 0) return std::nullopt;
  } catch (const FailureCode&) {
    return std::nullopt;
  }
  return "holds " + quoted(firstLine(*data)) + ", which a run reads as " + numberText(saved) +
         ", a position it cannot use." + fix;
}

std::optional<std::string> storeAdvice(const CheckContext& context, const NodeFile& store,
                                       bool shared) {
  std::optional<std::string> data = dataOf(context.host, store);
  if (!data) return std::nullopt;
  std::vector<std::string_view> lines = crlfLines(*data);
  const int count = static_cast<int>(lines.size());
  if (count < kStoreLines) {
    std::string sentence = "holds " + std::to_string(count) +
                           " of the 45 lines a store needs "
                           "(nine callers of five lines each).";
    if (shared) return sentence + " Fix: give it a name of its own.";
    // printf repeats its format for each argument and %.0s prints none of it, so 40 lines counted
    // give `seq 5` and five CRLFs. The >> keeps the callers already stored.
    return sentence + " Fix: printf '\\r\\n%.0s' $(seq " + std::to_string(kStoreLines - count) +
           ") >> " + context.commandName(store);
  }
  // The count check above makes these indexes valid: the last record reads lines[41] and lines[43]
  // of at least 45. Lines after the 45th are not looked at.
  for (int record = 0; record < kStoreLines / 5; ++record) {
    std::string_view name = lines[static_cast<std::size_t>(record * 5 + 1)];
    std::string_view comment = lines[static_cast<std::size_t>(record * 5 + 3)];
    if (name.size() > kNameColumns || comment.size() > kCommentColumns) {
      return "record " + std::to_string(record + 1) +
             " holds a name longer than 30 or a comment longer than 20 characters, which the "
             "bulletin has no room for. Fix: shorten it (lines " +
             std::to_string(record * 5 + 2) + " and " + std::to_string(record * 5 + 4) + ").";
    }
  }
  return std::nullopt;
}

std::optional<std::string> longLineAdvice(const CheckContext& context, const NodeFile& file) {
  std::optional<std::string> data = dataOf(context.host, file);
  if (!data) return std::nullopt;
  std::vector<std::string_view> lines = crlfLines(*data);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The length leaves out the CRLF, and a line of exactly kMaxTextLength passes.
    if (lines[i].size() <= kMaxTextLength) continue;
    return "line " + std::to_string(i + 1) + " is " + std::to_string(lines[i].size()) +
           " characters long; the program reads at most 32,767 characters in a line or field. "
           "Fix: shorten it.";
  }
  return std::nullopt;
}

void checkCallerLogForm(CheckContext& context, const NodeFile& log, const NodeFile& position,
                        bool shared) {
  std::optional<std::string> data = dataOf(context.host, log);
  if (!data) return;
  // The two findings are independent, so one log can get both.
  if (std::optional<std::string> lineEnds =
          callerLogLineEndAdvice(context, log, position, *data, shared)) {
    context.add(log.shown, *lineEnds);
  }
  if (data->size() > kExactPositionLimit) {
    context.add(log.shown, "is " + std::to_string(data->size()) +
                               " bytes long; above 9,999,999 bytes the saved position is no "
                               "longer exact and calls can be missed or shown twice. Fix: "
                               "start a new caller log and write 1 into " +
                               position.shown + ".");
  }
}

}  // namespace morvidan::check
