// Runs the program's real run code in this process on real files with the Linux host, and fails
// each system call a run makes in turn through the host's system-call table: once and from then
// on, with the errors the system gives that call. After each run the board's files must be
// whole, nothing may be left beside them, a failure that cost work must be in the error log,
// and the next clean run must leave the board right. Pauses are counted, never waited out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/run.h"
#include "platform/forwarding_host.h"
#include "platform/linux_host.h"
#include "testsupport/board_files.h"
#include "testsupport/fault_case.h"
#include "testsupport/process_support.h"
#include "testsupport/system_call_fault.h"

namespace morvidan {
namespace {

using namespace process;

const Caller kWaiting{"15:20", "PAT GREEN", "15:45", "", "1"};
const std::string kOldErrorLine = "general error # 62  at 09:12:44  12-23-2026\r\n";

// The files of node 1 a run may touch, and the error log of a run that failed before it knew
// its node label.
const std::vector<std::string> kBoardNames{"NODE1.CFG",    "NODE1.LOG",    "NODE1.POS",
                                           "MORVIDAN.DAT", "BULLETIN.BBS", "HISTORY1.TXT",
                                           "1.err",        ".err"};

// A host whose pauses only count, and whose console is kept for the test.
class SweepHost : public ForwardingHost {
 public:
  using ForwardingHost::ForwardingHost;
  void pause(int) override { ++pauses; }
  void writeConsole(std::string_view bytes) override { console.append(bytes); }
  void clearScreen() override {}
  bool consoleIsInteractive() override { return false; }
  void waitForKey() override {}

  int pauses = 0;
  std::string console;
};

// Runs `morvidan node1.cfg` in the board's directory, in this process.
struct InProcessRun {
  std::string console;
  int pauses = 0;
};
InProcessRun runInProcess(const Board& board) {
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(board.dir());
  InProcessRun result;
  {
    LinuxHost linux;
    SweepHost host(linux);
    runMorvidan(host, "node1.cfg");
    result = {host.console, host.pauses};
  }
  std::filesystem::current_path(before);
  return result;
}

// The two boards a run is swept on.
enum class Scenario {
  firstCall,  // a new call on a board that has no bulletin, history or error log yet
  laterCall,  // a new call on a board with bulletin, history and error log
};

void arrange(const Board& board, Scenario scenario) {
  setUpNodeOne(board, kWaiting);
  if (scenario == Scenario::firstCall) {
    std::filesystem::remove(board.path("BULLETIN.BBS"));
    std::filesystem::remove(board.path("HISTORY1.TXT"));
  } else {
    board.write("1.err", kOldErrorLine);
  }
}

// What an undisturbed run leaves, and the system calls it makes.
struct Reference {
  std::map<std::string, std::string> files;
  std::map<std::string, int> calls;
};

Reference referenceRun(Scenario scenario) {
  Board board("sweep-reference");
  arrange(board, scenario);
  Reference reference;
  {
    SystemCallFaults faults;
    InProcessRun run = runInProcess(board);
    EXPECT_EQ(run.console, kRunOutput);
    EXPECT_EQ(run.pauses, 0);
    reference.calls = faults.callCounts();
  }
  reference.files = board.snapshot();
  return reference;
}

int timesListed(const std::optional<std::string>& store, const std::string& name) {
  std::optional<std::vector<Caller>> records = parseStore(store.value_or(""));
  if (!records) return -1;
  return static_cast<int>(std::ranges::count_if(
      *records, [&](const Caller& caller) { return caller.name == readBack(name); }));
}

std::optional<std::string> entry(const std::map<std::string, std::string>& files,
                                 const std::string& name) {
  auto found = files.find(name);
  if (found == files.end()) return std::nullopt;
  return found->second;
}

// What one faulted run left, for the summary of the calls it cost.
struct Outcome {
  bool logged = false;
  bool costCall = false;
  bool showsTwice = false;
};

// The checks after a run under a fault, then after the next clean run.
Outcome checkBoard(const Board& board, const std::map<std::string, std::string>& before,
                   const Reference& reference, const InProcessRun& run, bool once) {
  Outcome outcome;
  std::map<std::string, std::string> after = board.snapshot();
  // Store, bulletin and position file: the old or the new version, byte for byte.
  for (const char* name : {"MORVIDAN.DAT", "BULLETIN.BBS", "NODE1.POS"}) {
    std::optional<std::string> now = entry(after, name);
    bool zeroPosition = std::string(name) == "NODE1.POS" && now == positionText(0);
    EXPECT_TRUE(now == entry(before, name) || now == entry(reference.files, name) || zeroPosition)
        << name << ": " << now.value_or("<none>");
  }
  // History and error log: the old lines, then whole lines.
  std::optional<std::string> history = entry(after, "HISTORY1.TXT");
  EXPECT_TRUE(history == entry(before, "HISTORY1.TXT") ||
              history == entry(reference.files, "HISTORY1.TXT"))
      << "history: " << history.value_or("<none>");
  std::string oldLog = entry(before, "1.err").value_or("");
  std::optional<std::string> log = entry(after, "1.err");
  EXPECT_EQ(log.value_or("").substr(0, oldLog.size()), oldLog);
  EXPECT_TRUE(holdsWholeLines(log, errorLinePattern()));
  EXPECT_TRUE(holdsWholeLines(entry(after, ".err"), errorLinePattern()));
  outcome.logged = log.value_or("").size() > oldLog.size() || after.count(".err") != 0;
  // Nothing beside them: no temporary, no second store in another case.
  EXPECT_EQ(board.strayNames(kBoardNames), std::vector<std::string>{});
  // The run ends as runs end; only a failure that stays can keep even the log from being
  // written, which ends in the fatal report.
  bool fatal = run.console != kRunOutput;
  if (fatal) {
    EXPECT_FALSE(once) << "a single failure ended in the fatal report";
    EXPECT_TRUE(isFatalReport(run.console, "[A-Za-z/ ]+"));
  }
  EXPECT_LE(run.pauses, 5);
  // A failure that cost work is reported.
  bool untouched = true;
  for (const char* name : {"MORVIDAN.DAT", "BULLETIN.BBS", "NODE1.POS", "HISTORY1.TXT"}) {
    untouched = untouched && entry(after, name) == entry(reference.files, name);
  }
  EXPECT_TRUE(untouched || outcome.logged || fatal) << "a failure that cost work passed unlogged";
  // A saved position never counts a caller the store lacks, unless the loss is logged.
  bool positionCounts = entry(after, "NODE1.POS") == entry(reference.files, "NODE1.POS");
  int listed = timesListed(entry(after, "MORVIDAN.DAT"), kWaiting.name);
  EXPECT_TRUE(!positionCounts || listed == 1 || outcome.logged || fatal)
      << "the position counts a caller the store lacks";

  // The next clean run, with no new call: the waiting caller is listed once, or twice where
  // the store was written but the position not saved, or not at all where the loss is logged.
  if (board.read("NODE1.POS") == positionText(0)) {
    // Position 0 cannot be sought: that run logs 63 and saves the caller log's length.
    std::string logBefore = board.read("1.err").value_or("");
    EXPECT_EQ(runInProcess(board).console, kRunOutput);
    EXPECT_TRUE(loggedAfter(board.read("1.err"), logBefore, {"general error # 63"}));
  }
  EXPECT_EQ(runInProcess(board).console, kRunOutput);
  std::optional<std::string> store = board.read("MORVIDAN.DAT");
  EXPECT_TRUE(isWholeStore(store));
  int times = timesListed(store, kWaiting.name);
  bool mayShowTwice = listed == 1 && !positionCounts;
  EXPECT_TRUE(times == 1 || (times == 2 && mayShowTwice) || (times == 0 && outcome.logged))
      << kWaiting.name << " listed " << times << " times";
  std::optional<std::string> bulletin = board.read("BULLETIN.BBS");
  if (bulletin || times > 0) {
    EXPECT_TRUE(isWholeBulletin(bulletin));
  }
  EXPECT_TRUE(holdsWholeLines(board.read("HISTORY1.TXT"), callerLinePattern()));
  EXPECT_TRUE(holdsWholeLines(board.read("1.err"), errorLinePattern()));
  EXPECT_EQ(board.read("NODE1.POS"), positionText(board.sizeOf("NODE1.LOG")));
  EXPECT_EQ(board.strayNames(kBoardNames), std::vector<std::string>{});
  outcome.costCall = times == 0;
  outcome.showsTwice = times == 2;
  return outcome;
}

// --- Single faults with their own outcome ---------------------------------------------------

struct SingleFault {
  const char* name;
  // Which call fails, from the calls of an undisturbed run.
  std::function<SystemCallRule(const Reference&)> rule;
  std::vector<std::string> logged;  // the lines the error log gains
  int pauses;
  std::set<std::string> kept;  // the files that keep their old content; the rest are renewed
};

std::function<SystemCallRule(const Reference&)> nth(const char* call, int n, int error,
                                                    int count = 1) {
  return [=](const Reference&) { return SystemCallRule{call, n, error, count}; };
}

std::function<SystemCallRule(const Reference&)> last(const char* call, int error, int count = 1) {
  return [=](const Reference& reference) {
    return SystemCallRule{call, reference.calls.at(call), error, count};
  };
}

TEST(SystemCallFaultTest, EachFaultHasTheOutcomeItShould) {
  const SingleFault cases[] = {
      // The store's write meets a full disk once: the retry writes a fresh replacement.
      {"store write full once", nth("pwrite", 1, ENOSPC), {}, 1, {}},
      // ... and through every retry: the log shows the full disk, not a lost channel.
      {"store write full through the retries",
       nth("pwrite", 1, ENOSPC, 1 + kMaxRetries),
       {"file error # 61"},
       5,
       {"MORVIDAN.DAT", "BULLETIN.BBS", "HISTORY1.TXT"}},
      // The store's flush fails once: its handle is never flushed again, a fresh one is.
      {"store flush fails once", nth("fsync", 1, EIO), {}, 1, {}},
      {"store flush full once", nth("fsync", 1, ENOSPC), {}, 1, {}},
      // The position file's write fails once: the retry writes it whole.
      {"position write full once", last("pwrite", ENOSPC), {}, 1, {}},
      {"position write full through the retries",
       last("pwrite", ENOSPC, 1 + kMaxRetries),
       {"file error # 61"},
       5,
       {"NODE1.POS"}},
      // An I/O error opening the caller log is the device's, not a missing file. The log's is
      // the third open: the configuration, the position file, the log (the node's names are
      // identified without opening them, as no two are one file).
      {"caller log open fails",
       nth("open", 3, EIO),
       {"general error # 57"},
       0,
       {"MORVIDAN.DAT", "BULLETIN.BBS", "HISTORY1.TXT"}},
  };
  const Reference reference = referenceRun(Scenario::laterCall);
  for (const SingleFault& c : cases) {
    SCOPED_TRACE(c.name);
    Board board("single-fault");
    arrange(board, Scenario::laterCall);
    const std::map<std::string, std::string> before = board.snapshot();
    InProcessRun run;
    {
      SystemCallFaults faults;
      faults.fail(c.rule(reference));
      run = runInProcess(board);
      EXPECT_GE(faults.failed(), 1);
    }
    EXPECT_EQ(run.console, kRunOutput);
    EXPECT_EQ(run.pauses, c.pauses);
    EXPECT_TRUE(loggedAfter(board.read("1.err"), kOldErrorLine, c.logged));
    for (const char* name : {"MORVIDAN.DAT", "BULLETIN.BBS", "HISTORY1.TXT"}) {
      EXPECT_EQ(board.read(name),
                c.kept.count(name) ? entry(before, name) : entry(reference.files, name))
          << name;
    }
    if (c.kept.count("NODE1.POS")) {
      EXPECT_EQ(board.read("NODE1.POS"), entry(before, "NODE1.POS"));
    } else if (c.logged.empty()) {
      EXPECT_EQ(board.read("NODE1.POS"), entry(reference.files, "NODE1.POS"));
    }
    EXPECT_EQ(board.strayNames(kBoardNames), std::vector<std::string>{});
  }
}

TEST(SystemCallFaultTest, EveryCallInterruptedOnceIsMadeAgainAndTheRunIsUndisturbed) {
  // The first run of a process learns once what the machine is called.
  referenceRun(Scenario::laterCall);
  for (Scenario scenario : {Scenario::firstCall, Scenario::laterCall}) {
    SCOPED_TRACE(scenario == Scenario::firstCall ? "first call" : "later call");
    const Reference reference = referenceRun(scenario);
    Board board("interrupted");
    arrange(board, scenario);
    InProcessRun run;
    std::map<std::string, int> calls;
    {
      SystemCallFaults faults;
      faults.interruptEachCallOnce();
      run = runInProcess(board);
      calls = faults.callCounts();
    }
    EXPECT_EQ(run.console, kRunOutput);
    EXPECT_EQ(run.pauses, 0);
    EXPECT_EQ(board.snapshot(), reference.files);
    // Each call of an entry that is made again was made twice, the others once.
    for (const auto& [call, count] : reference.calls) {
      bool retried = kSystemCallInterrupted[systemCallIndex(call)] == Interrupted::retried;
      EXPECT_EQ(calls[call], retried ? 2 * count : count) << call;
    }
  }
}

TEST(SystemCallFaultTest, AFailedFlushOfTheStoresDirectoryIsLoggedAndSavesNoPosition) {
  struct Case {
    const char* name;
    int error;
    DirectoryFlushStep step;
    std::vector<std::string> logged;  // empty: the flush is let pass and the position saved
  };
  const Case cases[] = {
      {"flush fails", EIO, DirectoryFlushStep::flush, {"file error # 57", "file error # 57"}},
      {"flush refused", EPERM, DirectoryFlushStep::flush, {"file error # 75", "file error # 75"}},
      {"open refused", EACCES, DirectoryFlushStep::open, {"file error # 75", "file error # 75"}},
      {"open fails", EIO, DirectoryFlushStep::open, {"file error # 57", "file error # 57"}},
      // A file system that cannot flush directories makes renames as lasting as it can.
      {"flush not offered", EINVAL, DirectoryFlushStep::flush, {}},
  };
  const Reference reference = referenceRun(Scenario::laterCall);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board("directory-flush");
    arrange(board, Scenario::laterCall);
    const std::map<std::string, std::string> before = board.snapshot();
    InProcessRun run;
    {
      FailingDirectoryFlush failing(c.error, c.step);
      run = runInProcess(board);
    }
    EXPECT_EQ(run.console, kRunOutput);
    // The store is written, but not known to be on the disk: the position may not count its
    // caller, so every later replacement of the run fails and is logged.
    EXPECT_EQ(timesListed(board.read("MORVIDAN.DAT"), kWaiting.name), 1);
    EXPECT_EQ(board.read("NODE1.POS"),
              entry(c.logged.empty() ? reference.files : before, "NODE1.POS"));
    EXPECT_TRUE(loggedAfter(board.read("1.err"), kOldErrorLine, c.logged));
    EXPECT_EQ(board.strayNames(kBoardNames), std::vector<std::string>{});
  }
}

TEST(SystemCallFaultTest, AListingRefusedOnceNeverMakesASecondStore) {
  Board reference("listing-reference");
  arrange(reference, Scenario::laterCall);
  // The store's name on the disk is in capitals and the program asks for it in small letters,
  // so each open of it lists the directory.
  int listings = 0;
  {
    SystemCallFaults faults;
    runInProcess(reference);
    listings = faults.calls("opendir");
  }
  ASSERT_GT(listings, 0);
  for (int n = 1; n <= listings; ++n) {
    SCOPED_TRACE("listing " + std::to_string(n));
    Board board("listing");
    arrange(board, Scenario::laterCall);
    const std::map<std::string, std::string> before = board.snapshot();
    InProcessRun run;
    {
      SystemCallFaults faults;
      faults.fail({"opendir", n, EACCES, 1});
      run = runInProcess(board);
    }
    EXPECT_EQ(run.console, kRunOutput);
    EXPECT_EQ(board.strayNames(kBoardNames), std::vector<std::string>{});
    std::optional<std::string> store = board.read("MORVIDAN.DAT");
    EXPECT_TRUE(store == entry(before, "MORVIDAN.DAT") || timesListed(store, kWaiting.name) == 1);
  }
}

// Which errors a system call is failed with.
enum class Errors { io, full, quota, denied, interrupted };

bool applies(Errors errors, const std::string& call) {
  auto among = [&](std::initializer_list<const char*> names) {
    return std::ranges::any_of(names, [&](const char* name) { return call == name; });
  };
  switch (errors) {
    case Errors::io:
    case Errors::interrupted:
      return true;
    case Errors::full:
    case Errors::quota:
      return among({"open", "pwrite", "fsync", "linkat", "rename", "ftruncate"});
    case Errors::denied:
      return among({"open", "opendir", "rename", "linkat", "access", "faccessat", "fchmod"});
  }
  return false;
}

int errnoOf(Errors errors) {
  switch (errors) {
    case Errors::io:
      return EIO;
    case Errors::full:
      return ENOSPC;
    case Errors::quota:
      return EDQUOT;
    case Errors::denied:
      return EACCES;
    case Errors::interrupted:
      return EINTR;
  }
  return EIO;
}

struct Sweep {
  const char* name;
  Scenario scenario;
  Errors errors;
  bool once;
};

void PrintTo(const Sweep& sweep, std::ostream* out) { *out << sweep.name; }

class SystemCallSweepTest : public testing::TestWithParam<Sweep> {};

TEST_P(SystemCallSweepTest, EveryFileStaysWholeAndTheNextRunLeavesTheBoardRight) {
  const Sweep& sweep = GetParam();
  const Reference reference = referenceRun(sweep.scenario);
  ASSERT_FALSE(reference.calls.empty());
  std::vector<std::string> costly;
  int cases = 0;
  for (const auto& [call, count] : reference.calls) {
    if (!applies(sweep.errors, call)) continue;
    for (int n = 1; n <= count; ++n) {
      std::string name = call + " #" + std::to_string(n);
      SCOPED_TRACE(name);
      Board board("sweep");
      arrange(board, sweep.scenario);
      const std::map<std::string, std::string> before = board.snapshot();
      InProcessRun run;
      {
        SystemCallFaults faults;
        faults.fail({call, n, errnoOf(sweep.errors), sweep.once ? 1 : -1});
        run = runInProcess(board);
      }
      Outcome outcome = checkBoard(board, before, reference, run, sweep.once);
      ++cases;
      if (outcome.costCall) costly.push_back(name + " (lost)");
      if (outcome.showsTwice) costly.push_back(name + " (twice)");
      if (HasFatalFailure()) return;
    }
  }
  std::string summary;
  for (const std::string& name : costly) summary += " " + name;
  RecordProperty("cases", cases);
  RecordProperty("costly", summary);
  std::printf("%d cases; a call lost or shown twice after:%s\n", cases, summary.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SystemCallSweepTest,
    testing::Values(Sweep{"first_call_eio_once", Scenario::firstCall, Errors::io, true},
                    Sweep{"first_call_eio_for_good", Scenario::firstCall, Errors::io, false},
                    Sweep{"first_call_enospc_once", Scenario::firstCall, Errors::full, true},
                    Sweep{"first_call_enospc_for_good", Scenario::firstCall, Errors::full, false},
                    Sweep{"first_call_edquot_once", Scenario::firstCall, Errors::quota, true},
                    Sweep{"first_call_eacces_once", Scenario::firstCall, Errors::denied, true},
                    Sweep{"first_call_eintr_once", Scenario::firstCall, Errors::interrupted, true},
                    Sweep{"later_call_eio_once", Scenario::laterCall, Errors::io, true},
                    Sweep{"later_call_eio_for_good", Scenario::laterCall, Errors::io, false},
                    Sweep{"later_call_enospc_once", Scenario::laterCall, Errors::full, true},
                    Sweep{"later_call_enospc_for_good", Scenario::laterCall, Errors::full, false},
                    Sweep{"later_call_edquot_once", Scenario::laterCall, Errors::quota, true},
                    Sweep{"later_call_eacces_once", Scenario::laterCall, Errors::denied, true},
                    Sweep{"later_call_eintr_once", Scenario::laterCall, Errors::interrupted, true}),
    [](const testing::TestParamInfo<Sweep>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvidan
