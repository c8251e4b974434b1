#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/caller_record.h"

namespace morvidan::watch {

/// The call a run recorded, as the hook after it is told of it.
struct HookCall {
  std::string node;           ///< the history line's node column, else the node's label
  std::string configuration;  ///< the node's configuration file as given to the watcher
  CallerRecord caller;        ///< the fields without their padding (the node field unused)
  std::string line;           ///< the history line, without its line end
  std::string id;             ///< a random UUID for the call
  std::string time;           ///< when the run ended, as the journal writes times
};

/// The call of the history line `historyLine` a run appended (empty when none is known), its
/// fields read back as the journal reads them; where the line is of another layout, the
/// fields of `recorded` (the run's report), and `label` as the node. Never fails.
HookCall hookCallOf(const std::string& historyLine, const std::optional<CallerRecord>& recorded,
                    const std::string& label);

/// The variables ("NAME=value", names from app/call_variables.h) that tell the hook `call`.
/// A value keeps the board's bytes; a NUL byte, which no variable can hold, is left out.
std::vector<std::string> hookEnvironment(const HookCall& call);

}  // namespace morvidan::watch
