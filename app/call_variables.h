#pragma once

namespace morvidan {

/// The environment variables in which morvidan-watch tells its hook the call a run recorded,
/// and from which `morvidan-feed record` takes the call's id and time for its journal entry.
inline constexpr const char* kCallNodeVariable = "MORVIDAN_NODE";
inline constexpr const char* kCallConfigurationVariable = "MORVIDAN_CONFIGURATION";
inline constexpr const char* kCallLogOnVariable = "MORVIDAN_LOG_ON";
inline constexpr const char* kCallNameVariable = "MORVIDAN_NAME";
inline constexpr const char* kCallLogOffVariable = "MORVIDAN_LOG_OFF";
inline constexpr const char* kCallCommentVariable = "MORVIDAN_COMMENT";
/// The history line the run appended, without its line end.
inline constexpr const char* kCallLineVariable = "MORVIDAN_LINE";
/// A random UUID for the call, and the time its run ended (ISO 8601, local, with the offset).
inline constexpr const char* kCallIdVariable = "MORVIDAN_ID";
inline constexpr const char* kCallTimeVariable = "MORVIDAN_TIME";

}  // namespace morvidan
