#include "app/store.h"

#include "textfile/reader.h"

namespace morvidan {

namespace {

void openStoreLocked(RunState& state) {
  state.storeLock.take(kStoreLockName);
  try {
    state.channels.openChannel(kStoreName, channel::storeIn, OpenMode::input);
  } catch (...) {
    // Nobody else waits for a store this run cannot read.
    state.storeLock.release();
    throw;
  }
}

}  // namespace

void loadStore(RunState& state) {
  state.trap.statement([&] { openStoreLocked(state); });
  for (int slot = 1; slot <= kStoredRecords; ++slot) {
    CallerRecord& record = state.callers[slot];
    state.trap.statement([&] {
      readFields(state.channels, channel::storeIn,
                 {&record.onTime, &record.name, &record.offTime, &record.comment, &record.node});
    });
  }
  state.trap.statement([&] { state.channels.closeChannel(channel::storeIn); });
}

void saveStore(RunState& state) {
  state.trap.statement(
      [&] { state.channels.openChannel(kStoreName, channel::storeOut, OpenMode::output); });
  for (int slot = 0; slot < kStoredRecords; ++slot) {
    const CallerRecord& record = state.callers[slot];
    for (const std::string* field :
         {&record.onTime, &record.name, &record.offTime, &record.comment, &record.node}) {
      state.trap.statement([&] {
        state.writer.selectOutput(channel::storeOut);
        state.writer.writeText(fieldLine(*field), LineEnd::yes);
      });
    }
  }
  state.trap.statement([&] {
    state.channels.closeChannel(channel::storeOut);
    state.storeLock.release();
  });
}

}  // namespace morvidan
