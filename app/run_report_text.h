#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/run_report.h"

namespace morvidan {

/// The environment variable that asks the program to hand its report to the process that
/// started it: the number of a descriptor open for writing when the run starts.
inline constexpr const char* kReportDescriptorVariable = "MORVIDAN_REPORT_FD";

/// The report as lines of text, each ended by LF: "morvidan-report 1", one line a fact, and
/// "end". A line is a word and its fields, separated by tabs; a tab, LF, CR or backslash inside a
/// field is written \t, \n, \r or \\. The words, with their fields:
///   failure  general|retrying  code  operation  file   (each failure logged, in order)
///   fatal    code  line  operation  file               (the fatal report)
///   recorded on-time  name  off-time  comment  node    (the caller written into the store)
///   history  line                                      (the line appended to the history)
///   position number                                    (the position saved)
///   replaced file    /   appended file                 (each file written, in order)
///   retries  count                                     (failures met by the retrying handler)
std::string reportText(const RunReport& report);

/// The report `text` holds, as reportText writes it; lines of a word it does not know are
/// passed over. Nothing when the text is no whole report: no first line or no "end", a field
/// missing or a number that does not read.
std::optional<RunReport> parseReport(std::string_view text);

}  // namespace morvidan
