#pragma once

// The fuzz checks of read statements of text and number fields over any file.
//
// Input: byte 0 picks the statement (bits 0-1: one to four variables; bits 2-5: which of them
// are numbers; bit 6: fields read one at a time, so that quoted and unquoted fields are told
// apart; bit 7: an end test before every statement). Byte 1 picks where a second pass starts
// (bits 0-3); with bits 4 to 7 all set, the file is the rest of the input cut in two halves with
// a run of one filler byte between them, so that the second half starts just before the end of
// the first input block. Otherwise the rest of the input is the file.
//
// Statements are read until one fails, then again from a seekTo position; that second pass
// must read exactly what a fresh channel reads over the file's bytes from that position on, and
// a seekTo(1) must read the first pass again.

#include <string>
#include <string_view>

namespace morvidan::reader_checks {

/// Runs the fuzzer's input through read statements; returns the first broken rule, or an empty
/// text when all of them held.
std::string findings(std::string_view input);

}  // namespace morvidan::reader_checks
