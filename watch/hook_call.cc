/*
 * Turns the history line a run appended into the NAME=value entries that describe the call to a
 * hook. hookCallOf takes the fields from the line or, failing that, from the run's report; it
 * leaves configuration, id and time empty, to be set before hookEnvironment renders the call.
 */
#include "watch/hook_call.h"

#include <algorithm>

#include "app/bulletin.h"
#include "app/call_variables.h"

namespace morvidan::watch {

namespace {

std::string withoutPadding(std::string text) {
  const std::size_t last = text.find_last_not_of(' ');
  // For "JOE  " the last non-space is at 2, so erasing starts at 3; text of spaces alone gives
  // npos and is emptied.
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

std::string withoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace

HookCall hookCallOf(const std::string& historyLine, const std::optional<CallerRecord>& recorded,
                    const std::string& label) {
  HookCall call;
  call.line = withoutLineEnd(historyLine);
  call.node = label;
  // A line that can be read wins over the report; its node column replaces the label only when it
  // is not empty.
  if (std::optional<CallerRecord> read = readCallerLine(call.line)) {
    call.caller = *read;
    if (!read->node.empty()) call.node = read->node;
  } else if (recorded) {
    call.caller = *recorded;
  }
  // The report's node may still be here, so it is cleared: call.node alone tells the node.
  call.caller.node.clear();
  for (std::string* field :
       {&call.caller.onTime, &call.caller.name, &call.caller.offTime, &call.caller.comment}) {
    *field = withoutPadding(*field);
  }
  return call;
}

std::vector<std::string> hookEnvironment(const HookCall& call) {
  const std::pair<const char*, const std::string*> values[] = {
      {kCallNodeVariable, &call.node},
      {kCallConfigurationVariable, &call.configuration},
      {kCallLogOnVariable, &call.caller.onTime},
      {kCallNameVariable, &call.caller.name},
      {kCallLogOffVariable, &call.caller.offTime},
      {kCallCommentVariable, &call.caller.comment},
      {kCallLineVariable, &call.line},
      {kCallIdVariable, &call.id},
      {kCallTimeVariable, &call.time},
  };
  std::vector<std::string> environment;
  for (const auto& [name, value] : values) {
    std::string variable = std::string(name) + "=" + *value;
    // NULs go after joining, so the bytes that follow one are kept.
    variable.erase(std::remove(variable.begin(), variable.end(), '\0'), variable.end());
    environment.push_back(std::move(variable));
  }
  return environment;
}

}  // namespace morvidan::watch
