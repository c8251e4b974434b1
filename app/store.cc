#include "app/store.h"

#include "textfile/reader.h"

namespace morvidan {

namespace {

bool needsQuotes(std::string_view field) {
  std::size_t first = field.find_first_not_of(' ');
  bool leadingQuote = first != std::string_view::npos && field[first] == '"';
  // An LF right before the line's CR would make reading take the CR as part of the field.
  return leadingQuote || field.find_first_of(",\r\n") != std::string_view::npos;
}

void openStoreLocked(RunState& state) {
  state.channels.lockFile(kStoreLockName);
  try {
    state.channels.openChannel(kStoreName, channel::storeIn, OpenMode::input);
  } catch (...) {
    // Nobody else waits for a store this run cannot read.
    state.channels.unlockFile();
    throw;
  }
}

}  // namespace

std::string storeLine(std::string_view field) {
  if (!needsQuotes(field)) return std::string(field);
  std::string kept;
  for (char c : field) {
    if (c == '\n' || c == '\0') continue;
    kept.push_back(c == '"' ? '\'' : c);
  }
  std::size_t start = kept.find_first_not_of(" \t");
  std::size_t end = kept.find_last_not_of(' ');
  kept = start == std::string::npos ? std::string() : kept.substr(start, end + 1 - start);
  return "\"" + kept + "\"";
}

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
        state.writer.writeText(storeLine(*field), LineEnd::yes);
      });
    }
  }
  state.trap.statement([&] {
    state.channels.closeChannel(channel::storeOut);
    state.channels.unlockFile();
  });
}

}  // namespace morvidan
