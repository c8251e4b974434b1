/*
 * Turns a RunReport into lines of text and back. Between a fixed first line and a fixed last one,
 * each line holds one fact: a word, then its fields, with a tab before each. reportText escapes
 * the fields as it writes them; parseReport cuts the text into lines, fieldsOf splits and
 * unescapes each, and readFact stores it. Reading gives a whole report or nothing, so a change to
 * a line's fields has to be made in both reportText and readFact.
 */
#include "app/run_report_text.h"

#include <charconv>
#include <vector>

namespace morvidan {

namespace {

constexpr std::string_view kFirstLine = "morvidan-report 1";
constexpr std::string_view kLastLine = "end";

// Tabs and line feeds divide the text, so none may stay inside a field. The backslash is doubled
// because names hold it: C:\temp written as it stands would come back with a tab in place of \t.
std::string escaped(std::string_view field) {
  std::string text;
  for (char c : field) {
    switch (c) {
      case '\t':
        text += "\\t";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\\':
        text += "\\\\";
        break;
      default:
        text += c;
    }
  }
  return text;
}

// The field with its escapes undone; nothing for a backslash before anything else.
std::optional<std::string> unescaped(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      text += field[i];
      continue;
    }
    // A backslash that ends the field has nothing to escape; stopping here also keeps the next
    // index in range.
    if (++i == field.size()) return std::nullopt;
    switch (field[i]) {
      case 't':
        text += '\t';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      case '\\':
        text += '\\';
        break;
      default:
        return std::nullopt;
    }
  }
  return text;
}

// An empty field still writes its tab, so the field count holds: a failure about no file ends in
// two tabs and still splits into a word and four fields. The word itself is not escaped.
void addLine(std::string& text, std::string_view word, std::initializer_list<std::string> fields) {
  text += word;
  for (const std::string& field : fields) text += "\t" + escaped(field);
  text += "\n";
}

// Without a format or precision, to_chars writes the shortest digits that read back as the same
// float, so the position survives the trip exactly.
std::string numberText(float value) {
  char digits[32];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  return error == std::errc() ? std::string(digits, end) : std::string();
}

template <class Number>
std::optional<Number> numberOf(const std::string& text) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must take up the whole text: 5x stops before the x and is refused, as are an empty
  // text and 70000 for a 16-bit code.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

const char* handlerWord(Handler handler) {
  return handler == Handler::general ? "general" : "retrying";
}

// One line's word and fields, unescaped; nothing when a field does not unescape.
std::optional<std::vector<std::string>> fieldsOf(std::string_view line) {
  std::vector<std::string> fields;
  for (;;) {
    std::size_t tab = line.find('\t');
    // Splitting comes before unescaping, so an escaped tab never divides a field. Without a
    // further tab, substr takes the rest of the line. Even an empty line gives one empty field,
    // which is why readFact can take f[0] unchecked.
    std::optional<std::string> field = unescaped(line.substr(0, tab));
    if (!field) return std::nullopt;
    fields.push_back(std::move(*field));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// Adds the fact of one line to `report`; false when the line is not whole.
bool readFact(const std::vector<std::string>& f, RunReport& report) {
  const std::string& word = f[0];
  auto has = [&](std::size_t count) { return f.size() == count + 1; };
  if (word == "failure") {
    if (!has(4) || (f[1] != "general" && f[1] != "retrying")) return false;
    std::optional<std::uint16_t> code = numberOf<std::uint16_t>(f[2]);
    if (!code) return false;
    Handler handler = f[1] == "general" ? Handler::general : Handler::retrying;
    report.failures.push_back({handler, *code, {f[3], f[4]}});
  } else if (word == "fatal") {
    // The count is tested before f[1] is touched, since a line may hold the word alone.
    std::optional<std::uint16_t> code = has(4) ? numberOf<std::uint16_t>(f[1]) : std::nullopt;
    if (!code) return false;
    report.fatal = FatalReport{*code, f[2], {f[3], f[4]}};
  } else if (word == "recorded") {
    if (!has(5)) return false;
    report.recordedCaller = CallerRecord{f[1], f[2], f[3], f[4], f[5]};
  } else if (word == "history") {
    if (!has(1)) return false;
    report.historyLine = f[1];
  } else if (word == "position") {
    report.savedPosition = has(1) ? numberOf<float>(f[1]) : std::nullopt;
    if (!report.savedPosition) return false;
  } else if (word == "replaced" || word == "appended") {
    if (!has(1)) return false;
    (word == "replaced" ? report.replaced : report.appended).push_back(f[1]);
  } else if (word == "retries") {
    std::optional<int> retries = has(1) ? numberOf<int>(f[1]) : std::nullopt;
    if (!retries) return false;
    report.retries = *retries;
  }
  // A word this reader does not know is a fact of a later program: passed over.
  return true;
}

}  // namespace

// Facts the run does not have get no line, but the retries always do: an empty report is the first
// line, retries with 0, and the last line.
std::string reportText(const RunReport& report) {
  std::string text = std::string(kFirstLine) + "\n";
  for (const LoggedFailure& failed : report.failures) {
    addLine(text, "failure",
            {handlerWord(failed.handler), std::to_string(failed.code), failed.place.operation,
             failed.place.file});
  }
  if (report.fatal) {
    const FatalReport& fatal = *report.fatal;
    addLine(text, "fatal",
            {std::to_string(fatal.code), fatal.line, fatal.place.operation, fatal.place.file});
  }
  if (report.recordedCaller) {
    const CallerRecord& caller = *report.recordedCaller;
    addLine(text, "recorded",
            {caller.onTime, caller.name, caller.offTime, caller.comment, caller.node});
  }
  if (!report.historyLine.empty()) addLine(text, "history", {report.historyLine});
  if (report.savedPosition) addLine(text, "position", {numberText(*report.savedPosition)});
  for (const std::string& name : report.replaced) addLine(text, "replaced", {name});
  for (const std::string& name : report.appended) addLine(text, "appended", {name});
  addLine(text, "retries", {std::to_string(report.retries)});
  return text + std::string(kLastLine) + "\n";
}

std::optional<RunReport> parseReport(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    // A last piece without its line feed means the text was cut short.
    if (end == std::string_view::npos) return std::nullopt;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  // At least two lines are needed, so that the first and the last are not the same one and front()
  // has something to return. A text that stops between two facts fails here, for want of its last
  // line.
  if (lines.size() < 2 || lines.front() != kFirstLine || lines.back() != kLastLine) {
    return std::nullopt;
  }
  RunReport report;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    std::optional<std::vector<std::string>> fields = fieldsOf(lines[i]);
    if (!fields || !readFact(*fields, report)) return std::nullopt;
  }
  return report;
}

}  // namespace morvidan
