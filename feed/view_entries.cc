/*
 * Picks the journal entries a view shows and prepares their names. A name is compared with the
 * hide list only after its display codes and outer blanks are gone, so colour codes cannot make it
 * differ.
 */
#include <algorithm>

#include "feed/text.h"
#include "feed/views.h"
#include "preview/unicode_text.h"
#include "textfile/file_name.h"

namespace morvidan::feed {

namespace {

std::string withoutOuterBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  // For "  ANN " first is 2 and the last non-blank 4, giving 3 characters.
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

std::string shownName(const JournalEntry& entry) {
  if (!entry.caller) return "";
  return withoutOuterBlanks(shownText(entry.caller->name));
}

bool isHidden(const JournalEntry& entry, const std::vector<std::string>& hide) {
  if (!entry.caller || hide.empty()) return false;
  std::string name = upperCased(shownName(entry));
  // Without this, a blank item in the hide list would match callers whose name shows as nothing.
  if (name.empty()) return false;
  return std::any_of(hide.begin(), hide.end(), [&](const std::string& hidden) {
    // The item does not pass through shownText, so it must be written as the name is shown.
    return upperCased(withoutOuterBlanks(hidden)) == name;
  });
}

std::vector<JournalEntry> shownEntries(const JournalReader& journal, const ViewOptions& options) {
  return journal.latest(options.count, [&](const JournalEntry& entry) {
    return (options.id.empty() || entry.id == options.id) && !isHidden(entry, options.hide);
  });
}

std::string typedText(std::string_view text) {
  std::string safe;
  for (char32_t glyph : preview::glyphsOfUtf8(text)) preview::appendUtf8(safe, glyph);
  return safe;
}

}  // namespace morvidan::feed
