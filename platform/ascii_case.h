#pragma once

#include <string>
#include <string_view>

namespace morvidan {

// The case of ASCII letters, as DOS names are compared and reported: only a-z and A-Z have a
// case, every other byte is its own.

/// `c` with a-z made A-Z.
char asciiUpper(char c);

/// `c` with A-Z made a-z.
char asciiLower(char c);

/// The text with a-z upper-cased.
std::string upperCased(std::string_view text);

/// Whether `a` and `b` are equal apart from the case of ASCII letters.
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace morvidan
