#pragma once

// The fuzz checks of whole-line reading over any file.
//
// Input: byte 0 picks where a second pass starts (bits 0-2) and an end test before every line
// (bit 3); with bits 4 to 7 all set, the file is the rest of the input cut in two halves with a
// run of one filler byte between them, so that the second half starts just before the end of
// the first input block. Otherwise the rest of the input is the file.
//
// Lines are read until the read fails, then again from a seekTo position; that second pass
// must read exactly what a fresh channel reads over the file's bytes from that position on, and
// a seekTo(1) must read the first pass again.

#include <string>
#include <string_view>

namespace morvidan::line_checks {

/// Runs the fuzzer's input through line reads; returns the first broken rule, or an empty text
/// when all of them held.
std::string findings(std::string_view input);

}  // namespace morvidan::line_checks
