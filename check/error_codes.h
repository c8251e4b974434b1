#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace morvidan::check {

/// One code the program can write to the error log, told for a sysop.
struct CodeExplanation {
  std::uint16_t code;
  /// What the code means, in plain words.
  std::string_view meaning;
  /// When it happens in this program.
  std::string_view when;
  /// What the sysop should check.
  std::string_view check;
};

/// Every code the program can write to the error log, in rising order.
std::span<const CodeExplanation> errorLogCodes();

/// The explanation of `code`, or nothing for a code the program never writes.
std::optional<CodeExplanation> explanationOf(std::uint16_t code);

}  // namespace morvidan::check
