#include "app/store.h"

#include "textfile/reader.h"

namespace morvidan {

namespace {

void openStoreLocked(RunFiles& files) {
  files.storeLock.take(kStoreLockName);
  try {
    files.channels.openChannel(kStoreName, channel::kStoreIn, OpenMode::input);
  } catch (...) {
    // Nobody else waits for a store this run cannot read.
    files.storeLock.release();
    throw;
  }
}

}  // namespace

void loadStore(RunFiles& files, RecentCallers& callers) {
  // One statement from the open to the ninth record: a failed read is run again from the
  // store's first byte, never from where it stopped, which may be the middle of a field.
  files.trap.statement({channel::kStoreIn, "read"}, [&] {
    files.channels.closeChannel(channel::kStoreIn);
    openStoreLocked(files);
    try {
      for (int slot = 1; slot <= kStoredRecords; ++slot) {
        CallerRecord& record = callers[slot];
        readFields(files.channels, channel::kStoreIn,
                   {&record.onTime, &record.name, &record.offTime, &record.comment, &record.node});
      }
    } catch (...) {
      // Nothing is written yet: the other nodes may take the store while this run waits to
      // read it again, so a pause never holds the lock.
      files.storeLock.release();
      throw;
    }
  });
  files.trap.close(channel::kStoreIn);
}

void saveStore(RunFiles& files, const RecentCallers& callers) {
  files.trap.open(kStoreName, channel::kStoreOut, OpenMode::output);
  for (int slot = 0; slot < kStoredRecords; ++slot) {
    const CallerRecord& record = callers[slot];
    for (const std::string* field :
         {&record.onTime, &record.name, &record.offTime, &record.comment, &record.node}) {
      // The line is made inside the statement, so a failure to make it is handled as one.
      files.trap.statement({channel::kStoreOut, "write"}, [&] {
        files.writer.selectOutput(channel::kStoreOut);
        files.writer.writeText(fieldLine(*field), LineEnd::yes);
      });
    }
  }
  files.trap.close(channel::kStoreOut);
  files.storeLock.release();
}

}  // namespace morvidan
