#pragma once

#include <string>

#include "app/error_trap.h"
#include "app/run_channels.h"
#include "app/run_report.h"
#include "platform/host.h"
#include "textfile/channels.h"
#include "textfile/file_lock.h"
#include "textfile/writer.h"

namespace morvidan {

/// The files one run works on and the trap its statements go through: the host, the store
/// lock, the numbered channels, the write statements on them, the error trap and the report of
/// what the run did. It holds none of the run's data; only the report outlives the run.
struct RunFiles {
  /// The files of a run over `runHost`, with no channel open and the lock not taken; failures
  /// are logged to `nodeLabel` + ".err" as the label stands when one is logged.
  RunFiles(Host& runHost, const std::string& nodeLabel)
      : host(runHost),
        storeLock(runHost),
        channels(runHost),
        writer(channels),
        trap(runHost, channels, writer, nodeLabel, report) {}

  /// Gives up every open channel, then lets go of the store lock. Never fails.
  void abandonAll() noexcept {
    channels.abandonAll();
    storeLock.release();
  }

  Host& host;
  // Let go of after the channels, as abandonAll() does.
  FileLock storeLock;
  Channels channels;
  Writer writer;
  /// What the run did so far; the trap adds its failures.
  RunReport report;
  ErrorTrap trap;
};

}  // namespace morvidan
