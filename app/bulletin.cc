/*
 * Turns caller records into coded text lines and back, and writes such lines to the bulletin and
 * the history. callerLine defines the layout: formatCallerLines applies it to ten records, and
 * readCallerLine rebuilds a line with it to confirm what it has cut out. The two writers take
 * finished lines and reach their files through the trap, each on a channel that it opens, writes
 * and closes itself.
 */
#include "app/bulletin.h"

#include <vector>

namespace morvidan {

namespace {

std::string padding(int count) {
  if (count < 0) throw FailureCode(failure::kIllegalFunctionCall, "padding of caller line");
  // The check has to come before the cast, which would turn -1 into a huge size. A count of 0 is
  // valid and gives an empty string.
  return std::string(static_cast<std::size_t>(count), ' ');
}

std::vector<std::string> bulletinLines(const CallerLines& callerLines) {
  const std::string rule(70, '\xc4');
  std::vector<std::string> lines{
      "@CLS@@0E@            Welcome @0C@@USER@@0E@ !!!",
      "",
      "@0B@     Why not make a friend? @0F@@PREVON@@0B@ was the",
      "      last caller. Write them a note and say Hi !!!",
      "",
      std::string(27, ' ') + "@4E@MORVIDAN@0C@",
      rule,
      "  ON              NAME               OFF         COMMENTS",
      rule,
  };
  lines.insert(lines.end(), callerLines.begin(), callerLines.end());
  lines.push_back("");
  lines.push_back("@PAUSE@");
  return lines;
}

}  // namespace

std::string callerLine(const CallerRecord& caller) {
  std::string line;
  line.append(kTimeCode).append(caller.onTime).append(" ");
  line.append(kNameCode).append(caller.name);
  // The cast keeps the subtraction signed, so an overlong name reaches padding as a negative
  // count: 31 characters give 30 - 31 = -1.
  line.append(padding(kNameWidth - static_cast<int>(caller.name.size())));
  line.append(kTimeCode).append(caller.offTime).append(" ");
  line.append(kCommentCode).append(caller.comment);
  line.append(padding(kCommentWidth - static_cast<int>(caller.comment.size())));
  line.append(kNodeCode).append(" node ").append(caller.node);
  return line;
}

std::optional<CallerRecord> readCallerLine(std::string_view line) {
  // The times are the only fields of no fixed width (at most five characters each): each
  // split is tried, and a split counts only when callerLine gives the line back from it.
  constexpr std::size_t kLongestTime = 5;
  auto trimmed = [](std::string_view text) {
    std::size_t end = text.find_last_not_of(' ');
    return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
  };
  // A split whose places do not hold the line's own codes cannot give the line back: it is
  // passed over without building its line.
  auto holds = [line](std::size_t at, std::string_view before, std::string_view text) {
    // The size test comes first because substr throws for a start beyond the end. The second
    // substr runs only after `before` has matched, so its start is within the line too.
    return at <= line.size() && line.substr(at).starts_with(before) &&
           line.substr(at + before.size()).starts_with(text);
  };
  if (!line.starts_with(kTimeCode)) return std::nullopt;
  const std::string nodeMark = std::string(kNodeCode) + " node ";
  for (std::size_t onLength = 0; onLength <= kLongestTime; ++onLength) {
    // With a five-character log-on time the name starts at 4 + 5 + 1 + 4 = 14 and the log-off time
    // at 14 + 30 + 4 = 48.
    std::size_t name = kTimeCode.size() + onLength + 1 + kNameCode.size();
    std::size_t offTime = name + kNameWidth + kTimeCode.size();
    if (!holds(name - kNameCode.size() - 1, " ", kNameCode) ||
        !holds(offTime - kTimeCode.size(), "", kTimeCode))
      continue;
    for (std::size_t offLength = 0; offLength <= kLongestTime; ++offLength) {
      std::size_t comment = offTime + offLength + 1 + kCommentCode.size();
      std::size_t node = comment + kCommentWidth + nodeMark.size();
      // An equal size is an empty node. A longer log-off time would only move the node further
      // right, so the loop can stop.
      if (node > line.size()) break;
      if (!holds(comment - kCommentCode.size() - 1, " ", kCommentCode) ||
          !holds(node - nodeMark.size(), "", nodeMark))
        continue;
      CallerRecord caller;
      caller.onTime = line.substr(kTimeCode.size(), onLength);
      caller.name = trimmed(line.substr(name, kNameWidth));
      caller.offTime = line.substr(offTime, offLength);
      caller.comment = trimmed(line.substr(comment, kCommentWidth));
      caller.node = line.substr(node);
      // The fields were cut to at most 30 and 20 characters, so callerLine cannot throw here.
      if (callerLine(caller) == line) return caller;
    }
  }
  return std::nullopt;
}

CallerLines formatCallerLines(ErrorTrap& trap, const RecentCallers& callers) {
  CallerLines lines;
  for (std::size_t slot = 0; slot < callers.size(); ++slot) {
    trap.statement([&] { lines[slot] = callerLine(callers[slot]); });
  }
  return lines;
}

void writeBulletin(RunFiles& files, const std::string& bulletinPath, const CallerLines& lines) {
  // The lines arrive already formatted, so no overlong field can fail between this open and the
  // close.
  files.trap.open(bulletinPath, channel::kBulletin, OpenMode::output);
  for (const std::string& line : bulletinLines(lines))
    files.trap.writeLine(channel::kBulletin, line);
  files.trap.close(channel::kBulletin);
}

void appendHistory(RunFiles& files, const std::string& historyPath, std::string_view line) {
  files.trap.open(historyPath, channel::kHistory, OpenMode::append);
  files.trap.writeLine(channel::kHistory, line);
  files.trap.close(channel::kHistory);
}

}  // namespace morvidan
