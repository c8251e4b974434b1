#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feed/journal.h"

namespace morvidan::stats {

/// One call as the statistics count it.
struct Call {
  std::optional<std::string> date;  ///< "YYYY-MM-DD" local; none for a history line
  int hour = -1;                    ///< the log-on hour 0-23, -1 when unknown
  std::string name;                 ///< code page 437, display codes out (plainName)
  std::string node;                 ///< the node's label as the line has it
  std::optional<int> minutes;       ///< the call's length, when both times read
  bool newUser = false;             ///< the comment the run writes for a new user
  bool upload = false;              ///< the comment the run writes for an upload
};

/// The length of the board's display code ("@" two hex digits "@", or a macro such as @CLS@)
/// at the start of `text`; 0 when none starts there. Never fails.
std::size_t displayCodeLength(std::string_view text);

/// A caller's name made safe for a bulletin line: the board's display codes taken out, and
/// every "@" left over and every control byte as "?", so that the name can neither set a
/// colour nor end a line. Never fails.
std::string plainName(std::string_view name);

/// The minutes from log-on "HH:MM" to log-off "HH:MM", over midnight too; nothing when either
/// is no such time. Never fails.
std::optional<int> callMinutes(std::string_view onTime, std::string_view offTime);

/// The call a journal entry records: its date from the journal's time, the hour from the
/// log-on time (else the journal's time). Nothing for a line of another layout or one that
/// `--hide` names (`hide`, as morvidan-feed compares them). Never fails.
std::optional<Call> callOfEntry(const feed::JournalEntry& entry,
                                const std::vector<std::string>& hide);

/// The call a history line (without its line end) records, without a date; nothing as for
/// callOfEntry. Never fails.
std::optional<Call> callOfHistoryLine(std::string_view line, const std::vector<std::string>& hide);

/// Visits the call of every history line of the file at host path `path`, oldest first,
/// reading a block at a time; a missing file holds none. Throws std::system_error when the
/// file cannot be read.
void forEachHistoryCall(const std::string& path, const std::vector<std::string>& hide,
                        const std::function<void(const Call&)>& visit);

}  // namespace morvidan::stats
