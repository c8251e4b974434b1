/*
 * Keeps the table of error codes and its two printed copies, in the README and in the manual page,
 * in step. Each document is read from the source tree, its set of codes is compared with the
 * table's, and then each text is searched for in the form that document writes it. A change of
 * wording in one place alone makes a test fail.
 */
#include "check/error_codes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "textfile/failure_code.h"

namespace morvidan::check {
namespace {

// A file that cannot be opened fails the test but gives an empty string, so the caller goes on and
// its searches fail too.
std::string sourceFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(MORVIDAN_SOURCE_DIR) / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text as roff source writes it: "\e" for a backslash, "\(dq" for a double quote.
std::string asRoff(std::string_view text) {
  std::string roff;
  for (char c : text) {
    if (c == '\\') {
      roff += "\\e";
    } else if (c == '"') {
      roff += "\\(dq";
    } else {
      roff += c;
    }
  }
  return roff;
}

// The codes of the rows of the table after `heading`: lines starting with `rowStart` and a code.
std::set<int> tableCodes(const std::string& text, const std::string& heading,
                         const std::regex& row) {
  std::set<int> codes;
  std::size_t start = text.find(heading);
  EXPECT_NE(start, std::string::npos) << heading;
  if (start == std::string::npos) return codes;
  // The rows are sought from the heading to the end of the document, not to the end of the table,
  // so a later section with rows of the same form would add its codes. The copy has a name because
  // the iterators refer into it.
  std::string rest = text.substr(start);
  for (std::sregex_iterator it(rest.begin(), rest.end(), row), end; it != end; ++it) {
    codes.insert(std::stoi((*it)[1]));
  }
  return codes;
}

std::set<int> tableCodes() {
  std::set<int> codes;
  for (const CodeExplanation& explanation : errorLogCodes()) codes.insert(explanation.code);
  return codes;
}

TEST(ErrorCodesTest, EveryCodeIsInRisingOrderWithAMessageAndThreeTexts) {
  int previous = 0;
  for (const CodeExplanation& explanation : errorLogCodes()) {
    EXPECT_GT(explanation.code, previous);
    previous = explanation.code;
    // Each code must also have a message of its own in failureMessage().
    EXPECT_NE(failureMessage(explanation.code), "Unprintable error") << explanation.code;
    EXPECT_FALSE(explanation.meaning.empty());
    EXPECT_FALSE(explanation.when.empty());
    EXPECT_FALSE(explanation.check.empty());
    EXPECT_EQ(explanationOf(explanation.code)->meaning, explanation.meaning);
  }
  EXPECT_FALSE(explanationOf(7));
}

// The text in a Markdown table cell, where "|" must be escaped.
std::string asCell(std::string_view text) {
  std::string cell;
  // The texts for code 64 hold a "|", which stands as "\|" in the README.
  for (char c : text) cell += c == '|' ? std::string("\\|") : std::string(1, c);
  return cell;
}

// The text with every line break and run of blanks made one blank, as roff fills it.
std::string filled(std::string_view text) {
  std::string result;
  for (char c : text) {
    char d = c == '\n' ? ' ' : c;
    // A blank is dropped when the last one kept is a blank, so "a", a line break, two blanks and
    // "b" become "a b".
    if (d == ' ' && !result.empty() && result.back() == ' ') continue;
    result += d;
  }
  return result;
}

TEST(ErrorCodesTest, TheReadmeTableHoldsEveryCodeWithTheSameWords) {
  const std::string readme = sourceFile("README.md");
  EXPECT_EQ(tableCodes(readme, "## Error codes", std::regex(R"(\n\| (\d+) \|)")), tableCodes());
  for (const CodeExplanation& explanation : errorLogCodes()) {
    SCOPED_TRACE(explanation.code);
    const std::string row = "| " + std::to_string(explanation.code) + " | " +
                            asCell(explanation.meaning) + " | " + asCell(explanation.when) + " | " +
                            asCell(explanation.check) + " |";
    EXPECT_NE(readme.find(row), std::string::npos) << row;
  }
}

TEST(ErrorCodesTest, TheManualTableHoldsEveryCodeWithTheSameWords) {
  const std::string source = sourceFile("man/morvidan.5");
  const std::string page = filled(source);
  // The rows are matched in the unfilled source, as the pattern needs the line breaks that
  // filled() removes. The texts are sought in the filled page, since the source may wrap them
  // anywhere.
  EXPECT_EQ(tableCodes(source, ".Sh ERROR CODES", std::regex(R"(\n\.It Sy (\d+))")), tableCodes());
  for (const CodeExplanation& explanation : errorLogCodes()) {
    SCOPED_TRACE(explanation.code);
    for (std::string_view text : {explanation.meaning, explanation.when, explanation.check}) {
      EXPECT_NE(page.find(asRoff(text)), std::string::npos) << asRoff(text);
    }
  }
}

}  // namespace
}  // namespace morvidan::check
