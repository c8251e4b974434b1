/*
 * Builds the expected text of a board's files and checks the text that runs leave behind.
 * `crlfLines` is the base of the checks: it splits strictly, and the store, bulletin and log
 * checks work on its lines. `callerLine` and `callerLinePattern` describe the same layout, one to
 * build it and the other to recognise it, so a layout change must reach both. The line counts in
 * `isWholeBulletin` likewise depend on what `bulletinHead` and `bulletinTail` return.
 */
#include "testsupport/board_files.h"

namespace morvidan::process {

std::ostream& operator<<(std::ostream& out, const Caller& caller) {
  return out << "{" << caller.onTime << "|" << caller.name << "|" << caller.offTime << "|"
             << caller.comment << "|" << caller.node << "}";
}

// Empty text gives an empty list, not nullopt, so callers that need lines must check the count
// themselves.
std::optional<std::vector<std::string>> crlfLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(0, end);
    // The search stops at the first CR LF pair, so a lone LF or CR can still sit before it:
    // "a\nb\r\n" is refused here, and so is "a\r\r\n".
    if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    lines.emplace_back(line);
    text.remove_prefix(end + 2);
  }
  return lines;
}

// Tabs are removed at the front but kept at the end. For " \tBob  " the start is 2 and the end is
// 4, so three characters from 2 are returned. A field of blanks and tabs alone gives an empty
// string.
std::string readBack(std::string_view field) {
  std::size_t start = field.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  std::size_t end = field.find_last_not_of(' ');
  return std::string(field.substr(start, end + 1 - start));
}

std::optional<std::vector<Caller>> parseStore(std::string_view text) {
  auto lines = crlfLines(text);
  // Nine records of five fields make 45 lines. The exact count keeps the indexes up to `i + 4`
  // below within the list.
  if (!lines || lines->size() != 45) return std::nullopt;
  std::vector<Caller> records;
  for (std::size_t i = 0; i < 45; i += 5) {
    const auto& l = *lines;
    records.push_back({readBack(l[i]), readBack(l[i + 1]), readBack(l[i + 2]), readBack(l[i + 3]),
                       readBack(l[i + 4])});
  }
  return records;
}

Caller asFound(Caller caller) {
  caller.name += " ";
  return caller;
}

std::string callerLine(const Caller& caller) {
  // Pads but never shortens: "BOB" at width 30 gets 27 blanks, and a longer text stays whole. The
  // comparison comes first because the unsigned subtraction would wrap for such a text.
  auto pad = [](const std::string& text, std::size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
  };
  return "@0E@" + caller.onTime + " @0F@" + pad(caller.name, 30) + "@0E@" + caller.offTime +
         " @0A@" + pad(caller.comment, 20) + "@0C@ node " + caller.node;
}

// Must stay at nine lines: `isWholeBulletin` looks for the caller lines from index 9 on.
std::vector<std::string> bulletinHead() {
  const std::string rule(70, '\xc4');
  return {"@CLS@@0E@            Welcome @0C@@USER@@0E@ !!!",
          "",
          "@0B@     Why not make a friend? @0F@@PREVON@@0B@ was the",
          "      last caller. Write them a note and say Hi !!!",
          "",
          std::string(27, ' ') + "@4E@MORVIDAN@0C@",
          rule,
          "  ON              NAME               OFF         COMMENTS",
          rule};
}

std::vector<std::string> bulletinTail() { return {"", "@PAUSE@"}; }

// Writes the callers in the order given and does not check that there are ten.
std::string bulletinText(const std::vector<Caller>& ten) {
  std::string text;
  for (const std::string& line : bulletinHead()) text += line + "\r\n";
  for (const Caller& caller : ten) text += callerLine(caller) + "\r\n";
  for (const std::string& line : bulletinTail()) text += line + "\r\n";
  return text;
}

// Being static, the pattern is compiled once and the returned reference stays valid. It limits the
// field lengths but not the padding, so a line with fewer blanks than `callerLine` writes matches
// too.
const std::regex& callerLinePattern() {
  static const std::regex pattern(
      "@0E@[^@]{0,5} @0F@[^@]{0,30} *@0E@[^@]{0,5} @0A@[^@]{0,20} *@0C@ node [^\r\n]*");
  return pattern;
}

// Checks the shape rather than the calendar: an hour of 29 or a month of 19 would match. Both gaps
// around the time part are two blanks wide.
const std::regex& errorLinePattern() {
  static const std::regex pattern(
      "(general|file) error # [0-9]+  at [0-2][0-9]:[0-5][0-9]:[0-5][0-9]  "
      "[01][0-9]-[0-3][0-9]-[0-9]{4}");
  return pattern;
}

testing::AssertionResult isWholeStore(const std::optional<std::string>& text) {
  if (!text) return testing::AssertionFailure() << "no store";
  if (!parseStore(*text))
    return testing::AssertionFailure() << "store not 45 whole lines:\n" << *text;
  return testing::AssertionSuccess();
}

testing::AssertionResult isWholeBulletin(const std::optional<std::string>& text) {
  if (!text) return testing::AssertionFailure() << "no bulletin";
  auto lines = crlfLines(*text);
  // Nine head lines, ten callers and two tail lines make 21. Checking this first keeps the fixed
  // indexes below in range.
  if (!lines || lines->size() != 21) {
    return testing::AssertionFailure() << "bulletin not 21 whole lines:\n" << *text;
  }
  std::vector<std::string> head = bulletinHead(), tail = bulletinTail();
  for (std::size_t i = 0; i < head.size(); ++i) {
    if ((*lines)[i] != head[i]) return testing::AssertionFailure() << "bulletin line " << i + 1;
  }
  for (std::size_t i = 9; i < 19; ++i) {
    if (!std::regex_match((*lines)[i], callerLinePattern())) {
      return testing::AssertionFailure() << "bulletin caller line " << i + 1 << ": " << (*lines)[i];
    }
  }
  if ((*lines)[19] != tail[0] || (*lines)[20] != tail[1]) {
    return testing::AssertionFailure() << "bulletin tail";
  }
  return testing::AssertionSuccess();
}

// Unlike the store and bulletin checks, a missing file passes, and so does an empty one, which has
// no lines to test.
testing::AssertionResult holdsWholeLines(const std::optional<std::string>& text,
                                         const std::regex& pattern) {
  if (!text) return testing::AssertionSuccess();
  auto lines = crlfLines(*text);
  if (!lines) return testing::AssertionFailure() << "partial line in:\n" << *text;
  for (const std::string& line : *lines) {
    if (!std::regex_match(line, pattern)) return testing::AssertionFailure() << "line: " << line;
  }
  return testing::AssertionSuccess();
}

// A length of 10 gives " 10 " and CR LF, with a blank on both sides of the number.
std::string positionText(std::uintmax_t length) { return " " + std::to_string(length) + " \r\n"; }

// Only the exact comment "Welcome new user" adds the [NEWUSER] mark; another comment leaves no
// trace in the line.
std::string entryLine(const Caller& caller) {
  return caller.onTime + " " + caller.name + " [" + caller.node + "] 2400 bps" +
         (caller.comment == "Welcome new user" ? " [NEWUSER]" : "");
}

// The whole name must match: a leading dot, some text, two numbers and "tmp", as in
// ".STORE.12.3.tmp".
bool isTemporaryName(const std::string& name) {
  static const std::regex pattern("\\..+\\.[0-9]+\\.[0-9]+\\.tmp");
  return std::regex_match(name, pattern);
}

}  // namespace morvidan::process
