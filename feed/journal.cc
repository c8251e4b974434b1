#include "feed/journal.h"

#include <nlohmann/json.hpp>

#include "feed/plain_json.h"
#include "feed/text.h"
#include "platform/shared_file.h"

namespace morvidan::feed {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::string_view kCallerKeys[] = {"logOn", "name", "logOff", "comment"};

std::string* callerField(CallerRecord& caller, std::size_t index) {
  std::string* fields[] = {&caller.onTime, &caller.name, &caller.offTime, &caller.comment};
  return fields[index];
}

// The bytes of a text value, or nothing when the value is no text journalText can give.
std::optional<std::string> bytesOf(const Json& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return bytesOfJournalText(found->get_ref<const std::string&>());
}

std::optional<std::uint64_t> numberOf(const Json& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->get<std::uint64_t>();
}

std::optional<std::string> plainTextOf(const Json& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<JournalSource> sourceOf(const Json& object) {
  auto found = object.find("source");
  if (found == object.end() || !found->is_object()) return std::nullopt;
  std::optional<std::string> file = plainTextOf(*found, "file");
  std::optional<std::uint64_t> numbers[] = {numberOf(*found, "device"), numberOf(*found, "inode"),
                                            numberOf(*found, "start"), numberOf(*found, "end")};
  if (!file) return std::nullopt;
  for (const auto& number : numbers) {
    if (!number) return std::nullopt;
  }
  return JournalSource{*file, *numbers[0], *numbers[1], *numbers[2], *numbers[3]};
}

std::optional<CallerRecord> callerOf(const Json& object, bool& valid) {
  std::size_t nulls = 0;
  CallerRecord caller;
  for (std::size_t i = 0; i < std::size(kCallerKeys); ++i) {
    auto found = object.find(kCallerKeys[i]);
    if (found != object.end() && found->is_null()) {
      ++nulls;
      continue;
    }
    std::optional<std::string> bytes = bytesOf(object, kCallerKeys[i]);
    if (!bytes)
      valid = false;
    else
      *callerField(caller, i) = std::move(*bytes);
  }
  if (nulls == std::size(kCallerKeys)) return std::nullopt;
  if (nulls != 0) valid = false;
  return caller;
}

// The entry of a line in the journal's own layout; nothing when it is in any other form (the
// JSON parser then decides).
std::optional<JournalEntry> parseCanonicalLine(std::string_view line) {
  LayoutReader in(line);
  JournalEntry entry;
  if (!in.literal("{\"seq\":") || !in.number(entry.seq) || !in.literal(",\"id\":") ||
      !in.text(entry.id) || !in.literal(",\"time\":") || !in.text(entry.time) ||
      !in.literal(",\"node\":") || !in.text(entry.node))
    return std::nullopt;
  CallerRecord caller;
  std::size_t nulls = 0;
  for (std::size_t i = 0; i < std::size(kCallerKeys); ++i) {
    if (!in.literal(",\"") || !in.literal(kCallerKeys[i]) || !in.literal("\":"))
      return std::nullopt;
    if (in.literal("null"))
      ++nulls;
    else if (!in.text(*callerField(caller, i)))
      return std::nullopt;
  }
  // Some fields null and others not: no entry, as the parser finds too.
  if (nulls != 0 && nulls != std::size(kCallerKeys)) return std::nullopt;
  JournalSource& source = entry.source;
  if (!in.literal(",\"line\":") || !in.text(entry.line) || !in.literal(",\"source\":{\"file\":") ||
      !in.text(source.file) || !in.literal(",\"device\":") || !in.number(source.device) ||
      !in.literal(",\"inode\":") || !in.number(source.inode) || !in.literal(",\"start\":") ||
      !in.number(source.start) || !in.literal(",\"end\":") || !in.number(source.end) ||
      !in.literal("}}") || !in.atEnd())
    return std::nullopt;
  if (nulls == 0) {
    caller.node = entry.node;
    entry.caller = std::move(caller);
  }
  return entry;
}

// The journal line by the JSON writer, which escapes and converts every text.
std::string journalLineAsJson(const JournalEntry& entry) {
  Json object;
  object["seq"] = entry.seq;
  object["id"] = entry.id;
  object["time"] = entry.time;
  object["node"] = journalText(entry.node);
  for (std::size_t i = 0; i < std::size(kCallerKeys); ++i) {
    Json& value = object[std::string(kCallerKeys[i])];
    if (entry.caller) {
      CallerRecord copy = *entry.caller;
      value = journalText(*callerField(copy, i));
    }
  }
  object["line"] = journalText(entry.line);
  object["source"] = {{"file", entry.source.file},
                      {"device", entry.source.device},
                      {"inode", entry.source.inode},
                      {"start", entry.source.start},
                      {"end", entry.source.end}};
  // Host paths are bytes: one that is no UTF-8 is written with U+FFFD in place of what breaks.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// The journal line of an entry whose texts are all plain (isPlainText), written by hand: the
// bytes the JSON writer gives, as plain text is the same in code page 437 and in UTF-8. Nothing
// for any other entry. A record writes one for nearly every call.
std::optional<std::string> plainJournalLine(const JournalEntry& entry) {
  CallerRecord caller = entry.caller.value_or(CallerRecord{});
  for (std::size_t i = 0; i < std::size(kCallerKeys); ++i) {
    if (!isPlainText(*callerField(caller, i))) return std::nullopt;
  }
  for (std::string_view text :
       {std::string_view(entry.id), std::string_view(entry.time), std::string_view(entry.node),
        std::string_view(entry.line), std::string_view(entry.source.file)}) {
    if (!isPlainText(text)) return std::nullopt;
  }
  auto quoted = [](std::string& line, std::string_view key, std::string_view text) {
    line.append(key).append("\"").append(text).append("\"");
  };
  std::string line = "{\"seq\":";
  line.reserve(256 + entry.line.size() + entry.source.file.size());
  appendNumber(line, entry.seq);
  quoted(line, ",\"id\":", entry.id);
  quoted(line, ",\"time\":", entry.time);
  quoted(line, ",\"node\":", entry.node);
  for (std::size_t i = 0; i < std::size(kCallerKeys); ++i) {
    line.append(",\"").append(kCallerKeys[i]).append("\":");
    if (entry.caller)
      line.append("\"").append(*callerField(caller, i)).append("\"");
    else
      line.append("null");
  }
  quoted(line, ",\"line\":", entry.line);
  quoted(line, ",\"source\":{\"file\":", entry.source.file);
  line.append(",\"device\":");
  appendNumber(line, entry.source.device);
  line.append(",\"inode\":");
  appendNumber(line, entry.source.inode);
  line.append(",\"start\":");
  appendNumber(line, entry.source.start);
  line.append(",\"end\":");
  appendNumber(line, entry.source.end);
  line.append("}}\n");
  return line;
}

}  // namespace

std::string journalPathText(std::string_view path) {
  if (isPlainText(path)) return std::string(path);
  // The JSON writer's own replacement, read back: the text journalLine writes.
  return Json::parse(Json(std::string(path)).dump(-1, ' ', false, Json::error_handler_t::replace))
      .get<std::string>();
}

std::string journalLine(const JournalEntry& entry) {
  if (std::optional<std::string> line = plainJournalLine(entry)) return *line;
  return journalLineAsJson(entry);
}

std::optional<JournalEntry> parseJournalLine(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  // Nearly every line is in the layout journalLine writes, which is read without building a
  // document: a view that reads a whole journal is paced by this.
  if (std::optional<JournalEntry> entry = parseCanonicalLine(line)) return entry;
  return parseJournalLineAsJson(line);
}

std::optional<JournalEntry> parseJournalLineAsJson(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  Json object = Json::parse(line, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return std::nullopt;
  JournalEntry entry;
  std::optional<std::uint64_t> seq = numberOf(object, "seq");
  std::optional<std::string> id = plainTextOf(object, "id");
  std::optional<std::string> time = plainTextOf(object, "time");
  std::optional<std::string> node = bytesOf(object, "node");
  std::optional<std::string> text = bytesOf(object, "line");
  std::optional<JournalSource> source = sourceOf(object);
  if (!seq || !id || !time || !node || !text || !source) return std::nullopt;
  bool valid = true;
  entry.caller = callerOf(object, valid);
  if (!valid) return std::nullopt;
  entry.seq = *seq;
  entry.id = std::move(*id);
  entry.time = std::move(*time);
  entry.node = std::move(*node);
  if (entry.caller) entry.caller->node = entry.node;
  entry.line = std::move(*text);
  entry.source = std::move(*source);
  return entry;
}

std::uint64_t JournalReader::forEach(std::uint64_t from, const Visit& visit) const {
  if (!fileStateOf(path_)) return from;
  SharedFile file = SharedFile::openForReading(path_);
  std::uint64_t at = from;  // the offset of the first byte of `pending`
  std::string pending;
  for (;;) {
    std::string block = file.readAt(at + pending.size(), kBlock);
    if (block.empty()) return at;
    pending += block;
    std::size_t start = 0;
    for (std::size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1) {
      std::optional<JournalEntry> entry =
          parseJournalLine(std::string_view(pending).substr(start, lf - start));
      if (entry) visit(*entry, at + lf + 1);
    }
    pending.erase(0, start);
    at += start;
  }
}

std::vector<JournalEntry> JournalReader::latest(std::size_t count, const Keep& keep) const {
  std::vector<JournalEntry> found;
  if (count == 0 || !fileStateOf(path_)) return found;
  SharedFile file = SharedFile::openForReading(path_);
  std::uint64_t at = file.size();  // the offset of the first byte of `pending`
  std::string pending;
  bool lineEndFound = false;  // the bytes behind the last LF (a line being written) are gone
  for (;;) {
    if (!lineEndFound) {
      std::size_t lf = pending.rfind('\n');
      if (lf != std::string::npos) {
        pending.resize(lf + 1);
        lineEndFound = true;
      }
    }
    // `pending` ends with an LF: the lines whose start is known are taken from the back.
    while (lineEndFound && !pending.empty()) {
      std::size_t before =
          pending.size() >= 2 ? pending.rfind('\n', pending.size() - 2) : std::string::npos;
      if (before == std::string::npos && at > 0) break;
      std::size_t start = before == std::string::npos ? 0 : before + 1;
      std::optional<JournalEntry> entry =
          parseJournalLine(std::string_view(pending).substr(start, pending.size() - 1 - start));
      pending.resize(start);
      if (!entry || !keep(*entry)) continue;
      found.push_back(std::move(*entry));
      if (found.size() == count) return found;
    }
    if (at == 0) return found;
    std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, at));
    at -= size;
    pending.insert(0, file.readAt(at, size));
  }
}

}  // namespace morvidan::feed
