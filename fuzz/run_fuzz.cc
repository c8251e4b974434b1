// The run fuzz target: the checks of testsupport/run_checks.h over libFuzzer's inputs.

#include <cstddef>
#include <cstdint>

#include "testsupport/fuzz_finding.h"
#include "testsupport/run_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return morvidan::stopOnFinding("run_fuzz",
                                 morvidan::run_checks::findings(morvidan::fuzzBytes(data, size)));
}
