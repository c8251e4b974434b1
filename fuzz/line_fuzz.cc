// The line fuzz target: the checks of testsupport/line_checks.h over libFuzzer's inputs.

#include <cstddef>
#include <cstdint>

#include "testsupport/fuzz_finding.h"
#include "testsupport/line_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return morvidan::stopOnFinding("line_fuzz",
                                 morvidan::line_checks::findings(morvidan::fuzzBytes(data, size)));
}
