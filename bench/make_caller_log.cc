// make_caller_log: writes a caller log as a board's node writes it, for trying the program on
// logs of any size. The same seed gives the same bytes on every machine.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "bench/caller_log_maker.h"

namespace {

constexpr const char* kUsage =
    "Usage: make_caller_log FILE BYTES [SEED [NODE]]\n"
    "Writes calls to FILE until it holds at least BYTES bytes (suffixes k and M allowed).\n"
    "SEED (default 1) fixes every choice; NODE (default 1) is the node's number.\n";

bool parseCount(const char* text, unsigned long long& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  if (end == text) return false;
  if (*end == 'k') {
    value *= 1000;
    ++end;
  } else if (*end == 'M') {
    value *= 1000 * 1000;
    ++end;
  }
  return *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  unsigned long long bytes = 0;
  unsigned long long seed = 1;
  unsigned long long node = 1;
  if (argc < 3 || argc > 5 || !parseCount(argv[2], bytes) ||
      (argc > 3 && !parseCount(argv[3], seed)) || (argc > 4 && !parseCount(argv[4], node))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    unsigned long long written = morvidan::bench::writeCallerLog(
        argv[1], bytes, static_cast<std::uint32_t>(seed), static_cast<int>(node));
    std::printf("%s: %llu bytes\n", argv[1], written);
  } catch (const std::exception& failed) {
    std::fprintf(stderr, "make_caller_log: %s\n", failed.what());
    return 1;
  }
  return 0;
}
