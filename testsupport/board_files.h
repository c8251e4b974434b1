#pragma once

// What a board's files and the program's console hold, written out here on their own so that
// the tests compare the program's output with text they did not take from the program.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace morvidan::process {

/// What the program prints on a run that gets as far as its end.
inline const std::string kRunOutput = "Morvidan 2.0\r\n\r\n\r\n";
/// What it prints for an empty command line.
inline const std::string kUsageOutput =
    "Morvidan 2.0\r\n\r\nNo configuration file specified.\r\n"
    "Use MORVIDAN NODEx.CFG for command line. See the documentation.\r\n\r\n";

/// One caller as the store keeps it.
struct Caller {
  std::string onTime;
  std::string name;
  std::string offTime;
  std::string comment;
  std::string node;

  bool operator==(const Caller&) const = default;
};

/// Shows a caller as {on|name|off|comment|node} in test messages.
std::ostream& operator<<(std::ostream& out, const Caller& caller);

/// The lines of a text made only of CR LF lines; nullopt for a partial last line, a lone CR or
/// a lone LF.
std::optional<std::vector<std::string>> crlfLines(std::string_view text);

/// A field as reading gives it back: leading blanks and tabs and trailing blanks removed.
std::string readBack(std::string_view field);

/// The store text of the given records (anything with the five fields), one field a line.
template <class Record>
std::string storeText(const std::vector<Record>& records) {
  std::string text;
  for (const Record& record : records) {
    for (const std::string* field :
         {&record.onTime, &record.name, &record.offTime, &record.comment, &record.node}) {
      text += *field + "\r\n";
    }
  }
  return text;
}

/// The records of a store text of 45 whole lines, fields as a run reads them back.
std::optional<std::vector<Caller>> parseStore(std::string_view text);

/// The caller as the run that finds it has it: the name keeps the blank before " [" from the
/// caller log (it is gone once the record has been read back from the store).
Caller asFound(Caller caller);

/// A caller line of the bulletin and the history.
std::string callerLine(const Caller& caller);

/// The bulletin's lines before and after the ten caller lines.
std::vector<std::string> bulletinHead();
std::vector<std::string> bulletinTail();

/// The whole bulletin showing the ten callers, newest first.
std::string bulletinText(const std::vector<Caller>& ten);

/// A caller line as the bulletin and the history hold it.
const std::regex& callerLinePattern();

/// An error-log line.
const std::regex& errorLinePattern();

/// A store of nine records of 45 whole lines.
testing::AssertionResult isWholeStore(const std::optional<std::string>& text);

/// A bulletin of the fixed lines around ten caller lines.
testing::AssertionResult isWholeBulletin(const std::optional<std::string>& text);

/// Missing, or whole CR LF lines that all match `pattern`.
testing::AssertionResult holdsWholeLines(const std::optional<std::string>& text,
                                         const std::regex& pattern);

/// The position file's text for a caller log of `length` bytes (below 10,000,000).
std::string positionText(std::uintmax_t length);

/// A caller's entry line in the caller log.
std::string entryLine(const Caller& caller);

/// The names of the temporaries that the program writes a replacement into.
bool isTemporaryName(const std::string& name);

}  // namespace morvidan::process
