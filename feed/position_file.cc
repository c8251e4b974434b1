/*
 * Writes the journal's reading positions as one line of JSON and reads them back. Each direction
 * has a quick path that builds no document, plainText and readPlainText, and a general one through
 * nlohmann::json. The two writers must give the same layout and the two readers the same
 * positions, since the caller is not told which path was taken. A refusal by the quick reader is
 * no verdict on the text: readPositions then asks the JSON parser.
 */
#include "feed/position_file.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "feed/plain_json.h"

namespace morvidan::feed {

namespace {

using Json = nlohmann::json;

void appendKeyNumber(std::string& text, std::string_view key, std::uint64_t number) {
  text += key;
  appendNumber(text, number);
}

// Names go in without escaping, so each must pass isPlainText first. The keys stand in
// alphabetical order because nlohmann::json sorts them so, and jsonText must come out in the same
// layout.
std::string plainText(const Positions& positions) {
  std::string text;
  // Room for 16 hashes a history, each of up to 20 digits and a comma: three histories reserve 128
  // + 3 * 464 = 1520 bytes. A longer text still fits, as the string grows.
  text.reserve(128 + positions.histories.size() * (128 + 21 * 16));
  appendKeyNumber(text, "{\"device\":", positions.device);
  text += ",\"histories\":{";
  bool first = true;
  for (const auto& [name, history] : positions.histories) {
    if (!first) text += ',';
    first = false;
    text += '"';
    text += name;
    appendKeyNumber(text, "\":{\"device\":", history.device);
    appendKeyNumber(text, ",\"end\":", history.end);
    appendKeyNumber(text, ",\"inode\":", history.inode);
    text += ",\"recent\":[";
    for (std::size_t i = 0; i < history.recent.size(); ++i) {
      if (i > 0) text += ',';
      appendNumber(text, history.recent[i]);
    }
    appendKeyNumber(text, "],\"start\":", history.start);
    text += '}';
  }
  appendKeyNumber(text, "},\"inode\":", positions.inode);
  appendKeyNumber(text, ",\"lastSeq\":", positions.lastSeq);
  appendKeyNumber(text, ",\"length\":", positions.length);
  text += "}\n";
  return text;
}

std::string jsonText(const Positions& positions) {
  Json histories = Json::object();
  for (const auto& [file, history] : positions.histories) {
    histories[file] = {{"device", history.device},
                       {"inode", history.inode},
                       {"start", history.start},
                       {"end", history.end},
                       {"recent", history.recent}};
  }
  Json object = {{"length", positions.length},
                 {"device", positions.device},
                 {"inode", positions.inode},
                 {"lastSeq", positions.lastSeq},
                 {"histories", histories}};
  return object.dump() + "\n";
}

// Appends to `recent`, so `history` has to come in empty; after false it may be half filled and is
// to be dropped.
bool readHistory(LayoutReader& in, HistoryPosition& history) {
  if (!in.literal("{\"device\":") || !in.number(history.device) || !in.literal(",\"end\":") ||
      !in.number(history.end) || !in.literal(",\"inode\":") || !in.number(history.inode) ||
      !in.literal(",\"recent\":["))
    return false;
  if (!in.literal("]")) {
    do {
      std::uint64_t hash = 0;
      if (!in.number(hash)) return false;
      history.recent.push_back(hash);
    } while (in.literal(","));
    if (!in.literal("]")) return false;
  }
  return in.literal(",\"start\":") && in.number(history.start) && in.literal("}");
}

std::optional<Positions> readPlainText(std::string_view text) {
  LayoutReader in(text);
  Positions positions;
  if (!in.literal("{\"device\":") || !in.number(positions.device) ||
      !in.literal(",\"histories\":{"))
    return std::nullopt;
  if (!in.literal("}")) {
    do {
      std::string name;
      HistoryPosition history;
      if (!in.text(name) || !in.literal(":") || !readHistory(in, history)) return std::nullopt;
      // A name that comes twice keeps its last value, as it does in nlohmann::json.
      positions.histories[name] = std::move(history);
    } while (in.literal(","));
    if (!in.literal("}")) return std::nullopt;
  }
  if (!in.literal(",\"inode\":") || !in.number(positions.inode) || !in.literal(",\"lastSeq\":") ||
      !in.number(positions.lastSeq) || !in.literal(",\"length\":") ||
      !in.number(positions.length) || !in.literal("}"))
    return std::nullopt;
  // The LF is optional, since the closing brace already shows that the object is whole. Anything
  // else behind it fails atEnd.
  in.literal("\n");
  if (!in.atEnd()) return std::nullopt;
  return positions;
}

}  // namespace

std::optional<Positions> readPositionsAsJson(std::string_view text) {
  // With exceptions off, torn text gives a discarded value; the first at() then throws type_error,
  // which the catch below turns into nothing.
  Json saved = Json::parse(text, nullptr, false);
  try {
    Positions read;
    read.length = saved.at("length").get<std::uint64_t>();
    read.device = saved.at("device").get<std::uint64_t>();
    read.inode = saved.at("inode").get<std::uint64_t>();
    read.lastSeq = saved.at("lastSeq").get<std::uint64_t>();
    for (const auto& [name, history] : saved.at("histories").items()) {
      HistoryPosition& kept = read.histories[name];
      kept.device = history.at("device").get<std::uint64_t>();
      kept.inode = history.at("inode").get<std::uint64_t>();
      kept.start = history.at("start").get<std::uint64_t>();
      kept.end = history.at("end").get<std::uint64_t>();
      for (const Json& hash : history.at("recent"))
        kept.recent.push_back(hash.get<std::uint64_t>());
    }
    return read;
  } catch (const Json::exception&) {
    // A missing key ends here too: a history that is just {} throws at `device`, and what `read`
    // held so far goes with it.
    return std::nullopt;
  }
}

// One name with a quote, a backslash or a non-ASCII byte sends the whole text through jsonText.
// With no histories all_of is true, so the quick path is taken.
std::string positionsText(const Positions& positions) {
  bool plain = std::all_of(positions.histories.begin(), positions.histories.end(),
                           [](const auto& history) { return isPlainText(history.first); });
  return plain ? plainText(positions) : jsonText(positions);
}

std::optional<Positions> readPositions(std::string_view text) {
  if (std::optional<Positions> positions = readPlainText(text)) return positions;
  return readPositionsAsJson(text);
}

}  // namespace morvidan::feed
