#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvidan::feed {

// JSON in the one layout this program writes it, written and read by hand, for the files a
// record writes and reads each time: no document is built.

/// True when `text` goes into JSON as it is, without an escape (printable ASCII but the quote
/// and the backslash), and LayoutReader::text takes it back.
inline bool isPlainText(std::string_view text) {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

/// Appends `number` in decimal, as JSON writes it.
inline void appendNumber(std::string& text, std::uint64_t number) {
  char digits[20];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
  text.append(digits, end);
}

/// Reads JSON text in the one layout this program writes it, from the front: literal keys and
/// punctuation in their order, no blanks, text of printable ASCII without escapes, unsigned
/// numbers without leading zeros. It builds no document, so it is much quicker than a JSON
/// parser. Each step says false, and its reader is then of no further use, when the text is
/// in any other form, which may still be JSON: the caller leaves that to a JSON parser.
class LayoutReader {
 public:
  explicit LayoutReader(std::string_view text) : rest_(text) {}

  /// Takes `text` when the rest starts with it.
  bool literal(std::string_view text) {
    if (!rest_.starts_with(text)) return false;
    rest_.remove_prefix(text.size());
    return true;
  }

  /// Takes a quoted text of printable ASCII without a backslash into `value`.
  bool text(std::string& value) {
    if (!literal("\"")) return false;
    std::size_t end = 0;
    while (end < rest_.size() && rest_[end] != '"') {
      unsigned char byte = static_cast<unsigned char>(rest_[end]);
      if (byte < 0x20 || byte >= 0x7F || byte == '\\') return false;
      ++end;
    }
    if (end == rest_.size()) return false;
    value.assign(rest_.substr(0, end));
    rest_.remove_prefix(end + 1);
    return true;
  }

  /// Takes an unsigned number that fits in 64 bits into `value`.
  bool number(std::uint64_t& value) {
    std::size_t end = 0;
    while (end < rest_.size() && rest_[end] >= '0' && rest_[end] <= '9') ++end;
    // No leading zero: JSON has none.
    if (end == 0 || end > 20 || (end > 1 && rest_[0] == '0')) return false;
    // Nineteen digits always fit; a twentieth only up to 18446744073709551615.
    std::uint64_t read = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(end, 19); ++i)
      read = read * 10 + static_cast<std::uint64_t>(rest_[i] - '0');
    if (end == 20) {
      std::uint64_t digit = static_cast<std::uint64_t>(rest_[19] - '0');
      if (read > (UINT64_MAX - digit) / 10) return false;
      read = read * 10 + digit;
    }
    value = read;
    rest_.remove_prefix(end);
    return true;
  }

  /// True when all of the text was taken.
  bool atEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace morvidan::feed
