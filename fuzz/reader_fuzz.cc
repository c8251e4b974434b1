// The reader fuzz target: the checks of testsupport/reader_checks.h over libFuzzer's inputs.

#include <cstddef>
#include <cstdint>

#include "testsupport/fuzz_finding.h"
#include "testsupport/reader_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return morvidan::stopOnFinding(
      "reader_fuzz", morvidan::reader_checks::findings(morvidan::fuzzBytes(data, size)));
}
