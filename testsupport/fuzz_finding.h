#pragma once

// For the fuzz targets' entry points: the input as text, and a broken rule made a crash that
// libFuzzer records.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace morvidan {

/// libFuzzer's input as a byte string.
inline std::string_view fuzzBytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// Returns 0 when `finding` is empty; otherwise prints it behind the target's name on standard
/// error and aborts, which libFuzzer reports as a crash with the input that caused it.
inline int stopOnFinding(const char* target, const std::string& finding) {
  if (finding.empty()) return 0;
  std::fprintf(stderr, "%s: %s\n", target, finding.c_str());
  std::abort();
}

}  // namespace morvidan
