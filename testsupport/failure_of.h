#pragma once

// For the tests: which failure an action raises.

#include "textfile/failure_code.h"

namespace morvidan {

/// The failure code `action` throws, or 0 when it passes.
template <typename Action>
int failureOf(Action&& action) {
  try {
    action();
  } catch (const FailureCode& failed) {
    return failed.code();
  }
  return 0;
}

}  // namespace morvidan
