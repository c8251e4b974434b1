#include "platform/processor.h"

#if defined(__x86_64__)
// The C library's header is written in C: its functions return _Bool, which g++ takes in C++
// and clang++ does not.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#endif

namespace morvidan {

bool hasAvx2() {
#if defined(__x86_64__)
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  return false;
#endif
}

}  // namespace morvidan
