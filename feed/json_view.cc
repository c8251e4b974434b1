/*
 * Builds the JSON document of the callers for the web; ordered_json keeps the keys in the order
 * they are added, where nlohmann::json would sort them.
 */
#include <nlohmann/json.hpp>

#include "feed/text.h"
#include "feed/views.h"

namespace morvidan::feed {

std::string jsonView(const std::vector<JournalEntry>& entries, const ViewOptions& options) {
  using Json = nlohmann::ordered_json;
  Json callers = Json::array();
  for (const JournalEntry& entry : entries) {
    Json caller;
    caller["seq"] = entry.seq;
    caller["id"] = entry.id;
    caller["time"] = entry.time;
    caller["node"] = shownText(entry.node);
    if (entry.caller) {
      caller["logOn"] = shownText(entry.caller->onTime);
      caller["name"] = shownName(entry);
      caller["logOff"] = shownText(entry.caller->offTime);
      caller["comment"] = shownText(entry.caller->comment);
    } else {
      // All four keys stay present as null, so each caller object has the same keys.
      for (const char* key : {"logOn", "name", "logOff", "comment"}) caller[key] = nullptr;
    }
    caller["line"] = shownText(entry.line);
    callers.push_back(std::move(caller));
  }
  Json document;
  document["board"] = {
      {"name", typedText(options.boardName)},
      {"url", options.boardUrl.empty() ? Json(nullptr) : Json(typedText(options.boardUrl))}};
  // Takes the first entry's time, so the entries have to come newest first for this to be the
  // latest one.
  document["updated"] = entries.empty() ? Json(nullptr) : Json(entries.front().time);
  document["callers"] = std::move(callers);
  return document.dump(2) + "\n";
}

}  // namespace morvidan::feed
