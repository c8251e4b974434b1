#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvidan::feed {

/// Where the journal has read one history file to.
struct HistoryPosition {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t start = 0;            ///< the last recorded line's first byte
  std::uint64_t end = 0;              ///< the byte behind its line end
  std::vector<std::uint64_t> recent;  ///< the hashes of the last lines recorded, oldest first
  bool operator==(const HistoryPosition&) const = default;
};

/// What the position file beside the journal keeps: the journal's length and identity when the
/// file was written, its last seq, and where each history file (by host path) was read to.
struct Positions {
  std::uint64_t length = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t lastSeq = 0;
  std::map<std::string, HistoryPosition> histories;
  bool operator==(const Positions&) const = default;
};

/// The position file's text: one JSON object, its keys in alphabetical order, no blanks, and
/// an LF:
///   {"device":2049,"histories":{"/bbs/HISTORY1.TXT":{"device":2049,"end":84,"inode":1234,
///    "recent":[12468866066476657154],"start":0}},"inode":99,"lastSeq":1,"length":370}
/// Throws nlohmann::json::type_error for a history path that is no UTF-8.
std::string positionsText(const Positions& positions);

/// The positions a position file's text holds, in the layout positionsText writes or in any
/// other JSON form of the same object; nothing when the text is none (torn, another layout).
/// Never throws but std::bad_alloc.
std::optional<Positions> readPositions(std::string_view text);

/// The same as readPositions, by a JSON parser alone: readPositions reads the layout
/// positionsText writes without one, and must agree with this on every text. Never throws but
/// std::bad_alloc.
std::optional<Positions> readPositionsAsJson(std::string_view text);

}  // namespace morvidan::feed
