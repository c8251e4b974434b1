#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textfile/channels.h"

namespace morvidan {

/// Whether an item ends its line (CR LF follows) or the statement goes on directly.
enum class LineEnd { no, yes };

/// Write statements: items of text and numbers go to the selected output or append channel
/// byte for byte, with no separators, no wrapping and no translation.
class Writer {
 public:
  /// A writer over the channels; no channel is selected.
  explicit Writer(Channels& channels) : channels_(channels) {}

  /// Begins a write statement on the channel: its items go there, and when one of them fails,
  /// running the statement again from here writes every byte once. Throws FailureCode 52 (not
  /// open or outside 1-255), 54 (an input channel).
  void selectOutput(int channel);
  /// Writes the text's bytes unchanged. Throws FailureCode 52, 54, 61, 70, 75, 57.
  void writeText(std::string_view text, LineEnd end = LineEnd::no);
  /// Writes an integer item: sign character, digits, one blank. Throws as writeText.
  void writeInteger(std::int16_t value, LineEnd end = LineEnd::no);
  /// Writes a single-precision item. Throws as writeText.
  void writeSingle(float value, LineEnd end = LineEnd::no);

 private:
  void write(std::string_view bytes, LineEnd end);

  Channels& channels_;
  int selected_ = 0;
};

/// The text to write as one line (CR LF follows) so that reading takes it back as the one text
/// field `field`, ending at that line end. The field itself whenever its plain line reads back
/// so, byte for byte; only a field holding a comma, starting with a double quote after blanks,
/// ending in an LF (NULs aside) or holding a CR with no LF before it is written in double
/// quotes, holding what reading would take from its plain line (LFs, a CR right behind LFs and
/// NULs dropped, leading blanks and tabs and trailing blanks removed) with its double quotes
/// made apostrophes.
std::string fieldLine(std::string_view field);

}  // namespace morvidan
