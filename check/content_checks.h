#pragma once

#include <array>
#include <optional>
#include <string>

#include "check/node_file.h"

namespace morvidan::check {

/// The five configuration values, in the file's order.
using ConfigurationValues = std::array<std::string, 5>;

/// What each configuration value names, in the file's order.
inline constexpr std::array<const char*, 5> kValueRoles{
    "the caller log", "the bulletin", "the history file", "the position file", "the node label"};

/// Reads the five values from the configuration file `path` as a run does (five text fields
/// through the program's reader). Adds a problem and returns nothing when they cannot be read.
std::optional<ConfigurationValues> readConfigurationValues(CheckContext& context,
                                                           const std::string& path);

/// Reads the saved position as a run does. Adds a problem for a position file a run cannot
/// use; returns the position when it could be read.
std::optional<float> checkPositionFile(CheckContext& context, const NodeFile& position,
                                       const std::string& path);

/// Checks the caller log: its size, the saved position against its length, and what the next
/// run's scan from that position will meet.
void checkCallerLog(CheckContext& context, const NodeFile& log, const std::string& path,
                    const NodeFile& position, std::optional<float> savedPosition);

/// Checks the store as a run loads it: nine records of five lines, names and comments that fit
/// the bulletin's columns, nothing behind the 45th line.
void checkStore(CheckContext& context, const NodeFile& store);

}  // namespace morvidan::check
