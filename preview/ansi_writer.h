#pragma once

#include <functional>

#include "preview/byte_output.h"
#include "preview/screen.h"

namespace morvidan::preview {

/// How the terminal view is written.
struct AnsiStyle {
  bool colour = true;         ///< colour escapes at all
  bool brightAsBold = false;  ///< bright foregrounds as bold + 30-37 instead of 90-97
  bool clearScreens = false;  ///< @CLS@ clears the terminal
};

/// Writes the screen for a terminal: UTF-8 glyphs, the sixteen colours as the standard SGR
/// codes (foreground 30-37 and bright 90-97, or bold; background 40-47 and bright 100-107,
/// bright backgrounds dark where bright foregrounds are bold), every row ending with the
/// colours reset. A pause shows its prompt in reverse video; with `waitForKey` the writer
/// waits for it and then blanks the prompt. Never fails.
class AnsiWriter final : public ScreenSink {
 public:
  AnsiWriter(ByteOutput& out, AnsiStyle style, std::function<void()> waitForKey = {});

  void row(const Row& row) override;
  void pause(const Row& prompt) override;
  void clearScreen() override;
  void end() override;

 private:
  void appendCells(std::string& line, const Row& row) const;

  ByteOutput& out_;
  AnsiStyle style_;
  std::function<void()> waitForKey_;
};

}  // namespace morvidan::preview
