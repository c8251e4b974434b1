#pragma once

namespace morvidan {

/// True when the processor and the system let this process use AVX2 instructions. The C
/// library's answer, which it learnt once at the process's start: asking costs no probe of the
/// processor (each of which traps on a virtual machine). Always false off x86-64. Never fails.
bool hasAvx2();

}  // namespace morvidan
