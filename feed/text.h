#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvidan::feed {

/// The board's code page 437 bytes as the journal keeps them, in UTF-8 without loss: bytes
/// below 128 as themselves (control bytes too, which JSON escapes), 128 to 255 as the glyphs
/// the screen shows for them. Never fails.
std::string journalText(std::string_view bytes);

/// The bytes back from journalText's UTF-8; nothing for text that journalText cannot have
/// given (invalid UTF-8, or a character code page 437 has no byte for). Never fails.
std::optional<std::string> bytesOfJournalText(std::string_view text);

/// The text as a caller sees it on the board's screen, in UTF-8 for a page or a feed: the
/// display codes taken out (the name macros stand for nothing), every other byte its glyph,
/// control bytes as the pictures the screen shows, so that no control character remains.
/// Never fails.
std::string shownText(std::string_view bytes);

}  // namespace morvidan::feed
