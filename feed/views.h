#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "feed/journal.h"

namespace morvidan::feed {

/// What a view shows and how it names the board.
struct ViewOptions {
  std::size_t count = 10;         ///< at most this many callers, the newest
  std::vector<std::string> hide;  ///< names whose calls no view shows
  std::string boardName;          ///< the board's name, UTF-8 as typed
  std::string boardUrl;           ///< the board's address; the feed's id and link
  std::string id;                 ///< only the call with this id; empty: every call
};

/// The caller's name as a view shows it: UTF-8, display codes out, no padding. Empty for a
/// line of another layout. Never fails.
std::string shownName(const JournalEntry& entry);

/// True when `--hide` names the entry's caller: the names compared as the program compares
/// names (a-z upper-cased), without the blanks around them, the journal's name as shownName
/// gives it; a caller without a name is never hidden. Never fails.
bool isHidden(const JournalEntry& entry, const std::vector<std::string>& hide);

/// The newest `options.count` entries of the journal whose callers are not hidden (and whose
/// id is `options.id`, when given), newest first. Throws what JournalReader::latest throws.
std::vector<JournalEntry> shownEntries(const JournalReader& journal, const ViewOptions& options);

/// The JSON document of the entries (newest first) that callers.schema.json describes: the
/// board, and each caller's journal fields as shown (UTF-8, display codes out). Never fails but
/// for std::bad_alloc.
std::string jsonView(const std::vector<JournalEntry>& entries, const ViewOptions& options);

/// The Atom feed of the entries: the board's address as its id and link, one entry per call
/// with id urn:uuid:ID and the journal's time as its dates; `now` is the feed's updated time
/// when there is no entry. Never fails but for std::bad_alloc.
std::string atomView(const std::vector<JournalEntry>& entries, const ViewOptions& options,
                     std::string_view now);

/// A self-contained web page of the entries in the look of the board's screen (its colours
/// and font), each call a row: its date, then the history line as the board shows it. Never
/// fails but for std::bad_alloc.
std::string htmlView(const std::vector<JournalEntry>& entries, const ViewOptions& options);

/// Text typed by the user (a board name) made safe for any view: UTF-8, control characters as
/// the screen's pictures, broken bytes as U+FFFD. Never fails.
std::string typedText(std::string_view text);

}  // namespace morvidan::feed
