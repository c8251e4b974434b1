#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace morvidan::check {

/// The code of an error-log line ("general error # 62  at 14:31:07  12-22-2026" gives 62), or
/// -1 for a line that is no error-log line.
int codeOfLogLine(std::string_view line);

/// The explanation printed under an error-log line: the code's message, what it means, when it
/// happens and what to check; for a line that is no error-log line, a sentence that says so.
std::string explainLogLine(std::string_view line);

/// Reads the error log `name` line by line through the program's own text-file layer and gives
/// each line followed by its explanation. Throws FailureCode when the log cannot be read.
std::string explainLog(Host& host, std::string_view name);

}  // namespace morvidan::check
