#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/caller_record.h"

namespace morvidan::feed {

/// The journal's name in the board directory (the directory the nodes' configurations name
/// their files from) unless --journal names another file.
inline constexpr std::string_view kJournalName = "CALLERS.JSONL";

/// Where an entry's line stands in the history file it was read from: the file's host path and
/// identity then, and the line's first byte and the byte after its line end.
struct JournalSource {
  std::string file;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const JournalSource&) const = default;
};

/// One line of the journal: one history line, recorded once.
///
/// The journal is a file of such lines, each a JSON object alone on a line ended by LF, oldest
/// first, only ever appended to (under a lock, one whole line a write):
///   {"seq":7,"id":"1b4e28ba-2fa1-41d2-883f-0016d3cca427","time":"2027-01-02T14:31:05+01:00",
///    "node":"1","logOn":"14:02","name":"JOHN DOE","logOff":"14:31","comment":"",
///    "line":"@0E@14:02 @0F@JOHN DOE ...","source":{"file":"/bbs/HISTORY1.TXT",
///    "device":2049,"inode":1234,"start":0,"end":84}}
/// seq counts the journal's entries from 1; id is a random UUID that no other entry anywhere
/// has; time is when `morvidan-feed record` first saw the line, local time with its UTC
/// offset. logOn, name, logOff and comment are the caller line's fields read back with the
/// run's own layout, without their padding, all four null for a line of another layout; node
/// is the line's node column, or the configuration's node label for such a line. Text holds
/// the board's code page 437 bytes as journalText() gives them (display codes kept); the views
/// convert it for showing. A reader skips a line that is no whole entry (a last line without
/// its LF is still being written).
struct JournalEntry {
  std::uint64_t seq = 0;
  std::string id;
  std::string time;
  std::string node;
  /// The caller line's fields (their node field unused: see `node`); nothing for a line of
  /// another layout.
  std::optional<CallerRecord> caller;
  /// The history line's bytes without its line end.
  std::string line;
  JournalSource source;
  bool operator==(const JournalEntry&) const = default;
};

/// The journal line of `entry`, with its LF. Never fails but for std::bad_alloc.
std::string journalLine(const JournalEntry& entry);

/// A history file's host path as the journal holds it: the same bytes when they are UTF-8, else
/// with U+FFFD in place of what breaks it, as journalLine writes it. The same for what it gives.
/// Never fails but for std::bad_alloc.
std::string journalPathText(std::string_view path);

/// The entry a journal line (without or with its LF) holds; nothing when it is not a whole
/// entry of this layout. Never throws but std::bad_alloc.
std::optional<JournalEntry> parseJournalLine(std::string_view line);

/// The same as parseJournalLine, by a JSON parser alone: parseJournalLine reads the layout
/// journalLine writes without one, and must agree with this on every line. Never throws but
/// std::bad_alloc.
std::optional<JournalEntry> parseJournalLineAsJson(std::string_view line);

/// Reads a journal while others may append to it: it takes no lock, and sees the whole lines
/// that were there when it looked. Every failure to read throws std::system_error.
class JournalReader {
 public:
  /// Called with each entry and the offset just behind its line.
  using Visit = std::function<void(const JournalEntry&, std::uint64_t end)>;
  /// Says whether a view keeps an entry.
  using Keep = std::function<bool(const JournalEntry&)>;

  /// The journal at host path `path`; a missing journal reads as an empty one.
  explicit JournalReader(std::string path) : path_(std::move(path)) {}

  /// Visits every entry from byte `from` on (a line boundary), oldest first, reading a block at
  /// a time. Returns the offset behind the last whole line read.
  std::uint64_t forEach(std::uint64_t from, const Visit& visit) const;

  /// The newest `count` entries that `keep` accepts, newest first, read from the journal's end
  /// backwards a block at a time: the cost follows what is read, not the journal's size.
  std::vector<JournalEntry> latest(std::size_t count, const Keep& keep) const;

 private:
  std::string path_;
};

}  // namespace morvidan::feed
