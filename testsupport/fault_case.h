#pragma once

// One row of the tables of real runs under a fault of their surroundings (a full disk, files the
// program may not use): how the board is arranged and the program started, what the error log
// gains, and what each file of node 1's run is afterwards; with the checks of that outcome.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/process_support.h"

namespace morvidan::process {

/// The files a run of node 1 writes.
inline const std::vector<std::string> kNodeOneWrites{"MORVIDAN.DAT", "BULLETIN.BBS", "HISTORY1.TXT",
                                                     "NODE1.POS"};

/// What a file is after a run: as it was, as an undisturbed run leaves it, or (the position
/// file) the position 0.
enum class After { kept, renewed, zero };

/// A run under a fault, built as `FaultCase("name").arranged(...).logs({...}).leaves(...)`.
struct FaultCase {
  using Arrange = std::function<void(const Board&)>;

  std::string name;
  Arrange arrange = [](const Board&) {};
  bool callWaiting = true;
  RunOptions options;
  std::string errorLog = "1.err";
  std::vector<std::string> logged;  // the lines the error log gains
  std::string fatalMessage;         // when even the error log cannot be written
  After store = After::kept;
  After bulletin = After::kept;
  After history = After::kept;
  After position = After::kept;

  explicit FaultCase(std::string caseName) : name(std::move(caseName)) {}
  FaultCase(std::string caseName, Arrange arrangeBoard)
      : name(std::move(caseName)), arrange(std::move(arrangeBoard)) {}

  FaultCase& arranged(Arrange arrangeBoard) {
    arrange = std::move(arrangeBoard);
    return *this;
  }
  FaultCase& withoutCall() {
    callWaiting = false;
    return *this;
  }
  /// Runs the program under `ulimit -f kiB`.
  FaultCase& withFileSizeLimit(int kiB) {
    options.setUp = "ulimit -f " + std::to_string(kiB);
    return *this;
  }
  FaultCase& withArgs(std::string text) {
    options.args = std::move(text);
    return *this;
  }
  FaultCase& asUnprivileged() {
    options.unprivileged = true;
    return *this;
  }
  FaultCase& logsTo(std::string file) {
    errorLog = std::move(file);
    return *this;
  }
  FaultCase& logs(std::vector<std::string> lines) {
    logged = std::move(lines);
    return *this;
  }
  FaultCase& stops(std::string message) {
    fatalMessage = std::move(message);
    return *this;
  }
  FaultCase& leaves(After storeAfter, After bulletinAfter, After historyAfter,
                    After positionAfter) {
    store = storeAfter;
    bulletin = bulletinAfter;
    history = historyAfter;
    position = positionAfter;
    return *this;
  }
};

/// Node 1 with its stored callers, an old bulletin, one history line and, unless told not to,
/// `waiting` in its log.
void setUpNodeOne(const Board& board, const Caller& waiting, bool callWaiting = true);

/// The error log holds `old` followed by one line per prefix, in order.
testing::AssertionResult loggedAfter(const std::optional<std::string>& log, const std::string& old,
                                     const std::vector<std::string>& prefixes);

/// What the program prints when a failure inside its handler stops it.
testing::AssertionResult isFatalReport(const std::string& out, const std::string& message);

/// The kind of each of node 1's written files on the board.
std::map<std::string, std::filesystem::file_type> kindsOf(const Board& board);

/// Each of node 1's written files is what `c` says: as in `before` (and of the same kind), as
/// on `reference` after an undisturbed run, or the position 0.
void expectWrittenFiles(const FaultCase& c, const Board& board,
                        const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::filesystem::file_type>& kindsBefore,
                        const Board& reference);

}  // namespace morvidan::process
