#pragma once

#include <string_view>

#include "app/run_config.h"
#include "app/run_files.h"

namespace morvidan {

/// The banner and the usage lines the program prints.
inline constexpr std::string_view kBanner = "Morvidan 2.0";
inline constexpr std::string_view kNoConfiguration = "No configuration file specified.";
inline constexpr std::string_view kUsage =
    "Use MORVIDAN NODEx.CFG for command line. See the documentation.";

/// One whole run of the program over `host`, with `rawCommandTail` the program's arguments
/// joined by blanks. Every failure is handled inside (logged, retried, or the fatal stop), so
/// it never throws; the program then ends with exit code 0.
void runMorvidan(Host& host, std::string_view rawCommandTail) noexcept;

/// Reads the five configuration values from the file `path` into `config`, each as soon as
/// its field is read, so the values read before a failure stay. Statements go to the handler
/// in force.
void readConfiguration(RunFiles& files, const std::string& path, RunConfig& config);

/// Prints the text and a line end on the console.
void printLine(Host& host, std::string_view text);

}  // namespace morvidan
