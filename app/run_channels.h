#pragma once

namespace morvidan {

/// The fixed channel of each file of a run.
namespace channel {
inline constexpr int kConfiguration = 1;
inline constexpr int kPositionIn = 2;
inline constexpr int kCallerLog = 3;
inline constexpr int kStoreIn = 4;
inline constexpr int kStoreOut = 5;
inline constexpr int kPositionOut = 6;
inline constexpr int kBulletin = 7;
inline constexpr int kHistory = 8;
/// The error log, opened for each line the trap logs and closed again.
inline constexpr int kErrorLog = 9;
}  // namespace channel

}  // namespace morvidan
