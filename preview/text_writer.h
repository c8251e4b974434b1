#pragma once

#include "preview/byte_output.h"
#include "preview/screen.h"

namespace morvidan::preview {

/// Writes the screen as plain UTF-8 text, one line a row, the pause prompt as a line of its
/// own; screen clears leave no trace. Never fails.
class TextWriter final : public ScreenSink {
 public:
  explicit TextWriter(ByteOutput& out) : out_(out) {}

  void row(const Row& row) override;
  void pause(const Row& prompt) override { row(prompt); }
  void clearScreen() override {}
  void end() override { out_.flush(); }

 private:
  ByteOutput& out_;
};

}  // namespace morvidan::preview
