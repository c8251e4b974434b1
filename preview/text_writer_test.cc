/*
 * Runs one sequence of calls through a TextWriter and compares the exact output: colours and the
 * clear vanish, an empty row stays an empty line, and the flush comes last, from end().
 */
#include "preview/text_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/screen_rows.h"

namespace morvidan::preview {
namespace {

TEST(TextWriter, RowsPauseAndClear) {
  StringOutput out;
  TextWriter writer(out);
  writer.row(rowOf("[4E]MORV[0C]<&>"));
  writer.row(rowOf(""));
  writer.clearScreen();
  writer.pause(promptRow());
  writer.row(rowOf("─é"));
  writer.end();
  EXPECT_EQ(out.text, "MORV<&>\n\n" + promptText() + "\n─é\n<flush>");
}

}  // namespace
}  // namespace morvidan::preview
