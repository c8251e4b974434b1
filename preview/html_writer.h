#pragma once

#include <string>
#include <string_view>

#include "preview/byte_output.h"
#include "preview/screen.h"

namespace morvidan::preview {

/// The sixteen colours as the board's screen shows them, "#RRGGBB", by Colour.
std::string_view cgaColour(Colour colour);

/// The style rules of the colours, one line each: ".f0{color:#000000}.b0{background:#000000}"
/// for each of the sixteen, the classes a span of cells carries ("f" or "b" and the colour's
/// hex digit). Never fails.
std::string colourStyleRules();

/// The class of a span of cells in `foreground` on `background`: "fE b0". Never fails.
std::string colourClasses(Colour foreground, Colour background);

/// Writes the screen as one standalone HTML5 page (no external files): each screen an
/// 80-column grid of rows in a monospace font, 18 pixels a row, every run of cells of one
/// colour pair a span with the colours of cgaColour, text escaped; the pause prompt a marked
/// row; a screen clear starts a new grid. `title` (UTF-8) is the page's title. Never fails.
class HtmlWriter final : public ScreenSink {
 public:
  HtmlWriter(ByteOutput& out, std::string_view title);

  void row(const Row& row) override;
  void pause(const Row& prompt) override;
  void clearScreen() override;
  void end() override;

 private:
  void writeRow(const Row& row, std::string_view rowClass);

  ByteOutput& out_;
  // The current screen's grid has been opened and holds a row.
  bool screenOpen_ = false;
};

}  // namespace morvidan::preview
