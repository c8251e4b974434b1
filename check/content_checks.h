#pragma once

#include <array>
#include <optional>
#include <string>

#include "check/node_file.h"

namespace morvidan::check {

/// What each configuration value names, in the file's order.
inline constexpr std::array<const char*, 5> kValueRoles{
    "the caller log", "the bulletin", "the history file", "the position file", "the node label"};

/// What the position file holds when a run cannot use it: empty, no number the program can
/// hold, or a number a run takes as 0 or less; with the fix (none that writes when `shared`).
/// Nothing when it holds a position.
std::optional<std::string> positionAdvice(const CheckContext& context, const NodeFile& position,
                                          bool shared);

/// What the store holds that a run cannot use: fewer than its 45 lines, a name longer than 30
/// or a comment longer than 20 characters; with the fix. Nothing when none of these.
std::optional<std::string> storeAdvice(const CheckContext& context, const NodeFile& store,
                                       bool shared);

/// The first line of the file longer than the 32,767 characters the program reads in one line,
/// told with its number and length. Nothing when there is none.
std::optional<std::string> longLineAdvice(const CheckContext& context, const NodeFile& file);

/// Adds the problems of the caller log that no run shows yet, as the board writes the log
/// after each call: lines ending in LF only, a length beyond what the position file holds
/// exactly.
void checkCallerLogForm(CheckContext& context, const NodeFile& log, const NodeFile& position,
                        bool shared);

}  // namespace morvidan::check
