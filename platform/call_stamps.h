#pragma once

#include <string>

namespace morvidan {

/// The local time now, ISO 8601 with its UTC offset: "2027-01-02T14:31:05+01:00".
std::string localTimestamp();

/// A random UUID (version 4), as text. Throws std::system_error when no random bytes are had.
std::string newEntryId();

/// True when `text` is a UUID as newEntryId writes one (lower-case hex, 8-4-4-4-12).
bool isEntryId(const std::string& text);

/// True when `text` is a time as localTimestamp writes one.
bool isLocalTimestamp(const std::string& text);

}  // namespace morvidan
