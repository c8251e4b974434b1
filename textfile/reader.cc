#include "textfile/reader.h"

#include "textfile/failure_code.h"
#include "textfile/number_text.h"

namespace morvidan {

namespace {

constexpr int kCr = '\r';
constexpr int kLf = '\n';

void skipBlanks(Channel& channel) {
  while (channel.peek() == ' ') channel.skip();
}

void startField(Channel& channel) {
  skipBlanks(channel);
  if (channel.peek() < 0)
    throw FailureCode(failure::inputPastEnd, "read of " + channel.name().upper);
}

[[noreturn]] void failTooLong(const Channel& channel) {
  throw FailureCode(failure::illegalFunctionCall, "text too long in " + channel.name().upper);
}

void append(std::string& text, char c, const Channel& channel) {
  if (text.size() >= kMaxTextLength) failTooLong(channel);
  text.push_back(c);
}

// A CR ends a line or field; one LF directly behind it belongs to that line end.
void takeLineEnd(Channel& channel) {
  channel.skip();
  if (channel.peek() == kLf) channel.skip();
}

// After a closing quote or a blank behind a number: blanks, then one comma or one line end.
void takeSeparator(Channel& channel) {
  skipBlanks(channel);
  int c = channel.peek();
  if (c == ',') {
    channel.skip();
  } else if (c == kCr) {
    takeLineEnd(channel);
  }
}

std::string quotedField(Channel& channel) {
  channel.skip();
  std::string value;
  for (int c = channel.peek(); c >= 0; c = channel.peek()) {
    channel.skip();
    if (c == '"') break;
    if (c != 0) append(value, static_cast<char>(c), channel);
  }
  takeSeparator(channel);
  return value;
}

std::string trimmedUnquoted(const std::string& raw) {
  std::size_t start = raw.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  std::size_t end = raw.find_last_not_of(' ');
  return raw.substr(start, end + 1 - start);
}

std::string unquotedField(Channel& channel) {
  std::string raw;
  bool afterLf = false;
  for (int c = channel.peek(); c >= 0; c = channel.peek()) {
    if (c == ',') {
      channel.skip();
      break;
    }
    if (c == kCr && !afterLf) {
      takeLineEnd(channel);
      break;
    }
    channel.skip();
    // LFs, a CR right behind LFs, and NULs are dropped from the field.
    if (c == kLf || c == kCr) {
      afterLf = c == kLf;
      continue;
    }
    if (c == 0) continue;
    append(raw, static_cast<char>(c), channel);
    afterLf = false;
  }
  return trimmedUnquoted(raw);
}

}  // namespace

std::string readTextField(Channel& channel) {
  startField(channel);
  return channel.peek() == '"' ? quotedField(channel) : unquotedField(channel);
}

float readNumberField(Channel& channel) {
  startField(channel);
  std::string text;
  bool afterLf = false;
  for (int c = channel.peek(); c >= 0; c = channel.peek()) {
    if (c == ',') {
      channel.skip();
      break;
    }
    if (c == ' ') {
      takeSeparator(channel);
      break;
    }
    if (c == kCr && !afterLf) {
      takeLineEnd(channel);
      break;
    }
    channel.skip();
    afterLf = c == kLf || (afterLf && c == 0);
    // A CR right behind LFs and NULs are dropped; tabs and LFs stay for the conversion to skip.
    if (c == kCr || c == 0) continue;
    append(text, static_cast<char>(c), channel);
  }
  return parseNumber(text);
}

void readFields(Channels& channels, int channel, std::initializer_list<FieldTarget> variables) {
  Channel& input = channels.inputChannel(channel);
  for (const FieldTarget& variable : variables) {
    if (auto* text = std::get_if<std::string*>(&variable)) {
      **text = readTextField(input);
    } else {
      *std::get<float*>(variable) = readNumberField(input);
    }
  }
}

std::string readLine(Channels& channels, int channel) {
  Channel& input = channels.inputChannel(channel);
  if (input.peek() < 0) throw FailureCode(failure::inputPastEnd, "read of " + input.name().upper);
  std::string line;
  bool afterLf = false;
  for (std::string_view run = input.run(); !run.empty(); run = input.run()) {
    std::size_t i = 0;
    for (; i < run.size(); ++i) {
      char c = run[i];
      if (c == kCr && !afterLf) break;
      if (c == 0) continue;  // NULs are dropped and leave the LF state as it was
      afterLf = c == kLf;
      if (line.size() >= kMaxTextLength) {
        // What was read stays read, as with a field.
        input.skipRun(i);
        failTooLong(input);
      }
      line.push_back(c);
    }
    input.skipRun(i);
    if (i < run.size()) {
      takeLineEnd(input);
      break;
    }
  }
  return line;
}

}  // namespace morvidan
