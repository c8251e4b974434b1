#pragma once

#include <string_view>

#include "app/run_config.h"
#include "app/run_files.h"
#include "app/run_report.h"

namespace morvidan {

#ifndef MORVIDAN_VERSION
#define MORVIDAN_VERSION "2.0"
#endif

/// The banner and the usage lines the program prints; the banner is also what --version prints.
inline constexpr std::string_view kBanner = "Morvidan " MORVIDAN_VERSION;
inline constexpr std::string_view kNoConfiguration = "No configuration file specified.";
inline constexpr std::string_view kUsage =
    "Use MORVIDAN NODEx.CFG for command line. See the documentation.";
/// What --help prints after the banner: the usage line naming the manual pages.
inline constexpr std::string_view kHelpUsage =
    "Use MORVIDAN NODEx.CFG for command line. See the documentation: man morvidan, and man 5 "
    "morvidan for the files.";

/// The two command lines that are no configuration file's name, taken as written.
inline constexpr std::string_view kHelpOption = "--help";
inline constexpr std::string_view kVersionOption = "--version";

/// One whole run of the program over `host`, with `rawCommandTail` the program's arguments
/// joined by blanks. Every failure is handled inside (logged, retried, or the fatal stop), so
/// it never throws; the program then ends with exit code 0. A tail of exactly "--help" prints
/// the banner and the usage line naming the manual, "--version" the banner; neither clears the
/// screen nor touches a file. Returns what the run did; an empty report for --help, --version or
/// no configuration.
RunReport runMorvidan(Host& host, std::string_view rawCommandTail) noexcept;

/// Reads the five configuration values from the file `path` into `config`, each as soon as
/// its field is read, so the values read before a failure stay. Statements go to the handler
/// in force.
void readConfiguration(RunFiles& files, const std::string& path, RunConfig& config);

/// Prints the text and a line end on the console.
void printLine(Host& host, std::string_view text);

}  // namespace morvidan
