/*
 * Turns a row's written cells into one UTF-8 line, leaving out their colours; an empty row gives a
 * bare line end.
 */
#include "preview/text_writer.h"

#include <string>

#include "preview/unicode_text.h"

namespace morvidan::preview {

void TextWriter::row(const Row& row) {
  std::string line;
  for (const Cell& cell : row.used()) appendUtf8(line, cell.glyph);
  line += '\n';
  out_.write(line);
}

}  // namespace morvidan::preview
