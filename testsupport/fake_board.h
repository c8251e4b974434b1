#pragma once

// A board of one or two nodes on the fake host, for the updater's tests.

#include <string>
#include <vector>

#include "app/caller_record.h"
#include "app/run.h"
#include "testsupport/board_files.h"
#include "testsupport/fake_host.h"
#include "testsupport/faulty_host.h"

namespace morvidan {

using process::kRunOutput;
using process::kUsageOutput;
using process::storeText;

/// Nine stored callers, "09:01" / "STORED 1" ... "09:09" / "STORED 9", newest first.
inline std::vector<CallerRecord> nineStoredCallers() {
  std::vector<CallerRecord> records;
  for (int i = 1; i <= 9; ++i) {
    std::string n = std::to_string(i);
    records.push_back(
        {"09:0" + n, "STORED " + n, "09:1" + n, i == 2 ? "Welcome new user" : "", "2"});
  }
  return records;
}

/// A node "1" in C:\BBS with its configuration NODE1.CFG, a caller log that already holds one
/// old line, a position file pointing behind it, and a store of nine callers.
struct FakeBoard {
  FakeHost host;
  /// The host the runs go through: the board's files with the faults planned on them.
  FaultyHost faults{host};

  static constexpr const char* kOldLog = "OLD LINE\r\n";

  FakeBoard() {
    host.setFile("NODE1.CFG", "CALLERS.LOG\r\nBULLETIN.TXT\r\nHISTORY.TXT\r\nNODE1.POS\r\n1\r\n");
    host.setFile("CALLERS.LOG", kOldLog);
    host.setFile("NODE1.POS", " 10 \r\n");
    host.setFile("MORVIDAN.DAT", storeText(nineStoredCallers()));
  }

  /// Adds lines to the caller log, each with CR LF.
  void logLines(const std::vector<std::string>& lines) {
    std::string log = host.file("CALLERS.LOG").value_or("");
    for (const std::string& line : lines) log += line + "\r\n";
    host.setFile("CALLERS.LOG", log);
  }

  /// Adds one ordinary call: a separator line the scan passes over, then the caller's entry.
  void logCall(const std::string& entry, const std::vector<std::string>& later = {}) {
    std::vector<std::string> lines{"------------------------------------", entry};
    lines.insert(lines.end(), later.begin(), later.end());
    logLines(lines);
  }

  /// Runs the program as `morvidan node1.cfg` would; returns the run's report.
  RunReport run(const std::string& commandTail = "node1.cfg") {
    host.console.clear();
    return runMorvidan(faults, commandTail);
  }

  std::string file(const std::string& name) const { return host.file(name).value_or("<none>"); }
  std::string errorLog() const { return file("1.ERR"); }
  std::string store() const { return file("MORVIDAN.DAT"); }
  std::string bulletin() const { return file("BULLETIN.TXT"); }
  std::string history() const { return file("HISTORY.TXT"); }
  std::string position() const { return file("NODE1.POS"); }
};

/// The error-log line the fake clock gives for a failure.
inline std::string logLine(const std::string& prefix, int code) {
  return prefix + " " + std::to_string(code) + "  at 12:00:00  12-22-2026\r\n";
}

}  // namespace morvidan
