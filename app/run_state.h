#pragma once

#include <array>
#include <string>

#include "app/caller_record.h"
#include "app/error_trap.h"
#include "platform/host.h"
#include "textfile/channels.h"
#include "textfile/file_lock.h"
#include "textfile/writer.h"

namespace morvidan {

/// The five values of the node's configuration file, in the file's order.
struct RunConfig {
  std::string callerLogPath;
  std::string bulletinPath;
  std::string historyPath;
  std::string positionPath;
  std::string nodeLabel;
};

/// The fixed channel of each file of a run.
namespace channel {
inline constexpr int configuration = 1;
inline constexpr int positionIn = 2;
inline constexpr int callerLog = 3;
inline constexpr int storeIn = 4;
inline constexpr int storeOut = 5;
inline constexpr int positionOut = 6;
inline constexpr int bulletin = 7;
inline constexpr int history = 8;
}  // namespace channel

/// Everything one run works with; nothing of it outlives the run.
struct RunState {
  explicit RunState(Host& runHost)
      : host(runHost),
        storeLock(runHost),
        channels(runHost),
        writer(channels),
        trap(runHost, channels, writer, config.nodeLabel) {}

  /// Gives up every open channel, then lets go of the store lock. Never fails.
  void abandonFiles() noexcept {
    channels.abandonAll();
    storeLock.release();
  }

  Host& host;
  RunConfig config;
  // Let go of after the channels, as abandonFiles() does.
  FileLock storeLock;
  Channels channels;
  Writer writer;
  ErrorTrap trap;
  /// Where the previous run left the caller log, and its length now (0 until opened).
  float savedPosition = 0;
  float logLength = 0;
  RecentCallers callers;
  std::array<std::string, 10> callerLines;
};

}  // namespace morvidan
