#include "textfile/writer.h"

#include "textfile/number_text.h"

namespace morvidan {

void Writer::selectOutput(int channel) {
  channels_.outputChannel(channel).beginStatement();
  selected_ = channel;
}

void Writer::write(std::string_view bytes, LineEnd end) {
  // The channel is looked up for every item: it may have been lost to a full disk meanwhile.
  Channel& output = channels_.outputChannel(selected_);
  output.put(bytes);
  if (end == LineEnd::yes) output.put("\r\n");
}

void Writer::writeText(std::string_view text, LineEnd end) { write(text, end); }

void Writer::writeInteger(std::int16_t value, LineEnd end) { write(formatInteger(value), end); }

void Writer::writeSingle(float value, LineEnd end) { write(formatSingle(value), end); }

namespace {

// Whether the field's bytes followed by CR LF read back as one unquoted field ending at that CR.
bool readsBackPlain(std::string_view field) {
  std::size_t first = field.find_first_not_of(' ');
  if (first != std::string_view::npos && field[first] == '"') return false;
  // Reading drops a CR whose nearest byte before it other than NUL is an LF; any other CR ends
  // the field, and so does the line's own CR unless an LF stands before it.
  bool afterLf = false;
  for (char c : field) {
    if (c == ',' || (c == '\r' && !afterLf)) return false;
    if (c != '\0') afterLf = c == '\n';
  }
  return !afterLf;
}

}  // namespace

std::string fieldLine(std::string_view field) {
  if (readsBackPlain(field)) return std::string(field);
  std::string kept;
  bool afterLf = false;
  for (char c : field) {
    if (c == '\0') continue;
    bool dropped = c == '\n' || (c == '\r' && afterLf);
    afterLf = c == '\n';
    if (!dropped) kept.push_back(c == '"' ? '\'' : c);
  }
  std::size_t start = kept.find_first_not_of(" \t");
  std::size_t end = kept.find_last_not_of(' ');
  kept = start == std::string::npos ? std::string() : kept.substr(start, end + 1 - start);
  return "\"" + kept + "\"";
}

}  // namespace morvidan
