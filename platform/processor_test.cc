#include "platform/processor.h"

#include <gtest/gtest.h>

namespace morvidan {
namespace {

// The C library's answer is the one the compiler's own probe of the processor gives.
TEST(ProcessorTest, Avx2AsTheProcessorsOwnProbeFindsIt) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  EXPECT_EQ(hasAvx2(), __builtin_cpu_supports("avx2") != 0);
#else
  EXPECT_FALSE(hasAvx2());
#endif
}

}  // namespace
}  // namespace morvidan
