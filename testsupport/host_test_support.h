#pragma once

// Helpers for the real host's tests: a fresh directory per test and files on it, a child process
// to run what must not touch the test process, and a pseudo-terminal to stand in for the
// caller's keyboard and screen.

#include "testsupport/child_process.h"
#include "testsupport/pseudo_terminal.h"
#include "testsupport/temp_dir.h"
