#include "platform/system_call.h"

#include <unistd.h>

#include <cstdio>

namespace morvidan {
namespace {

// Each entry is the system call itself, through a lambda, as the C library declares some of
// them variadic or overloaded.
constexpr SystemCalls kRealCalls{
#define MORVIDAN_SYSTEM_CALL_REAL(name, Result, parameters, arguments, interrupted, real) \
  .name = [] parameters -> Result { return real arguments; },
    MORVIDAN_SYSTEM_CALLS(MORVIDAN_SYSTEM_CALL_REAL)
#undef MORVIDAN_SYSTEM_CALL_REAL
};

// A copy, so that writing an entry here leaves kRealCalls as it was. Its initializer is a
// constant, so the table is already filled when static initializers of other files run.
SystemCalls calls = kRealCalls;

}  // namespace

// Hands out the one shared table, not a copy: a replaced entry stays in force until the old
// pointer is written back, for example with `systemCalls() = realSystemCalls()`. Nothing here
// locks, so entries must not be replaced while another thread calls through them.
SystemCalls& systemCalls() noexcept { return calls; }

// A replacement entry can pass a call on through this table; going through systemCalls() it would
// reach itself again.
const SystemCalls& realSystemCalls() noexcept { return kRealCalls; }

}  // namespace morvidan
