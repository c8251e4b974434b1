/*
 * Folds case by comparing byte ranges, independent of the locale, so bytes outside ASCII pass
 * unchanged; both text functions go through asciiUpper.
 */
#include "platform/ascii_case.h"

#include <algorithm>

namespace morvidan {

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string upperCased(std::string_view text) {
  std::string upper(text);
  std::ranges::transform(upper, upper.begin(), asciiUpper);
  return upper;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Texts of different lengths are unequal, and two empty ones are equal.
  return std::ranges::equal(a, b, [](char x, char y) { return asciiUpper(x) == asciiUpper(y); });
}

}  // namespace morvidan
