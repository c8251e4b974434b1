/*
 * Arranges a board for a run of node 1 under a fault and judges what the run left behind. The
 * contents and kinds of the written files have to be taken before the run, as the later comparison
 * needs both. Afterwards the new lines of the error log, the console text and the files are each
 * checked on their own. What a file should hold comes from the FaultCase, which picks its old
 * content, that of a reference board, or position 0.
 */
#include "testsupport/fault_case.h"

#include <regex>

namespace morvidan::process {

void setUpNodeOne(const Board& board, const Caller& waiting, bool callWaiting) {
  board.addNode(1);
  board.write("MORVIDAN.DAT", storeText(nineStoredCallers()));
  std::vector<Caller> shown = nineStoredCallers();
  shown.push_back({});
  board.write("BULLETIN.BBS", bulletinText(shown));
  board.write("HISTORY1.TXT", callerLine(shown[0]) + "\r\n");
  if (callWaiting) board.logCall(1, waiting);
}

testing::AssertionResult loggedAfter(const std::optional<std::string>& log, const std::string& old,
                                     const std::vector<std::string>& prefixes) {
  // A log that does not exist is read as an empty one, so it fails the next check whenever `old`
  // holds text.
  std::string text = log.value_or("");
  if (text.compare(0, old.size(), old) != 0) {
    return testing::AssertionFailure() << "old lines of the error log changed:\n" << text;
  }
  auto lines = crlfLines(std::string_view(text).substr(old.size()));
  if (!lines) return testing::AssertionFailure() << "partial line in the error log:\n" << text;
  std::vector<std::string> codes;
  for (const std::string& line : *lines) {
    if (!std::regex_match(line, errorLinePattern())) {
      return testing::AssertionFailure() << "not an error-log line: " << line;
    }
    // Only the part before "  at " is compared: "X  at Y" gives "X". Without that mark find()
    // returns npos and the whole line is kept.
    codes.push_back(line.substr(0, line.find("  at ")));
  }
  if (codes != prefixes) {
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "logged:";
    for (const std::string& code : codes) failure << " [" << code << "]";
    return failure;
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult isFatalReport(const std::string& out, const std::string& message) {
  // `message` becomes part of the pattern, so regex characters in it act as such. regex_match must
  // cover the whole output, so a further line before or after the report fails the check.
  std::regex report("Morvidan 2\\.0\r\n\r\n\r\n" + message + " in [^\r\n]+\r\n");
  if (std::regex_match(out, report)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "console: " << testing::PrintToString(out);
}

std::map<std::string, fs::file_type> kindsOf(const Board& board) {
  std::map<std::string, fs::file_type> kinds;
  for (const std::string& name : kNodeOneWrites) {
    // symlink_status looks at the name itself and not at a link's target, so a link replaced by a
    // plain file shows as a change. A missing file gives the kind not_found and does not throw.
    kinds[name] = fs::symlink_status(board.path(name)).type();
  }
  return kinds;
}

void expectWrittenFiles(const FaultCase& c, const Board& board,
                        const std::map<std::string, std::string>& before,
                        const std::map<std::string, fs::file_type>& kindsBefore,
                        const Board& reference) {
  const std::map<std::string, fs::file_type> kindsAfter = kindsOf(board);
  // Every name in kNodeOneWrites needs an entry here, because the at() below throws for a name
  // without one.
  const std::map<std::string, After> expected{{"MORVIDAN.DAT", c.store},
                                              {"BULLETIN.BBS", c.bulletin},
                                              {"HISTORY1.TXT", c.history},
                                              {"NODE1.POS", c.position}};
  for (const std::string& name : kNodeOneWrites) {
    std::optional<std::string> version;
    switch (expected.at(name)) {
      case After::kept:
        EXPECT_EQ(kindsAfter.at(name), kindsBefore.at(name)) << name << " changed its kind";
        // A file missing from `before` leaves `version` empty, so reading it after the run must
        // give nothing either.
        if (before.count(name)) version = before.at(name);
        break;
      case After::renewed:
        version = reference.read(name);
        break;
      case After::zero:
        version = positionText(0);
        break;
    }
    EXPECT_EQ(board.read(name), version) << name;
  }
}

}  // namespace morvidan::process
