// The real program under faults of its surroundings: a full disk, a kill at any moment, files it
// may not read or write, directories where files should be and paths that lead nowhere.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "testsupport/break_storm.h"
#include "testsupport/fault_case.h"
#include "testsupport/process_support.h"

namespace morvidan::process {
namespace {

const Caller kWaiting{"15:20", "PAT GREEN", "15:45", "", "1"};
const Caller kLater{"16:05", "LEE CHO", "16:30", "", "1"};

void setConfig(const Board& board, const std::string& log, const std::string& bulletin,
               const std::string& history, const std::string& position, const std::string& label) {
  board.write("NODE1.CFG", log + "\r\n" + bulletin + "\r\n" + history + "\r\n" + position + "\r\n" +
                               label + "\r\n");
}

/// The stored callers with node labels of `length` characters, so that the store and the
/// bulletin grow.
void useLongLabels(const Board& board, std::size_t length) {
  std::vector<Caller> stored = nineStoredCallers();
  for (Caller& caller : stored) caller.node = std::string(length, 'L');
  board.write("MORVIDAN.DAT", storeText(stored));
}

/// Copies of `line` and a shorter last line of X, `size` bytes in all, each line with CR LF.
std::string linesOf(const std::string& line, std::size_t size) {
  std::string text;
  while (text.size() + 2 * (line.size() + 2) <= size) text += line + "\r\n";
  return text + std::string(size - text.size() - 2, 'X') + "\r\n";
}

// ---- A full disk -------------------------------------------------------------------------

TEST(ProcessFaultTest, FullDiskLeavesEveryFileWholeAndIsLogged) {
  constexpr After kept = After::kept, renewed = After::renewed;
  const std::string oldErrors = "general error # 62  at 10:00:00  12-01-2026\r\n";
  const std::string oldHistoryLine = callerLine(nineStoredCallers()[0]);
  const std::vector<FaultCase> cases{
      // The bulletin's last write-out, at its close, is the one refused.
      FaultCase("bulletin refused at its close")
          .withFileSizeLimit(1)
          .logs({"file error # 61"})
          .leaves(renewed, kept, kept, renewed),
      // Refused at a write-out before the close: each retry starts the bulletin anew and is
      // refused again, and the log shows the full disk.
      FaultCase("bulletin refused before its close")
          .withFileSizeLimit(1)
          .arranged([](const Board& b) { useLongLabels(b, 60); })
          .logs({"file error # 61"})
          .leaves(renewed, kept, kept, renewed),
      FaultCase("store refused")
          .withFileSizeLimit(1)
          .arranged([](const Board& b) { useLongLabels(b, 100); })
          .logs({"file error # 61"})
          .leaves(kept, kept, kept, renewed),
      // The appended line would cross the limit: the part written is cut off again.
      FaultCase("history reaching the limit part-way")
          .withFileSizeLimit(2)
          .arranged([=](const Board& b) { b.write("HISTORY1.TXT", linesOf(oldHistoryLine, 2018)); })
          .logs({"file error # 61"})
          .leaves(renewed, renewed, kept, renewed),
      FaultCase("history beyond the limit")
          .withFileSizeLimit(2)
          .arranged([=](const Board& b) { b.write("HISTORY1.TXT", linesOf(oldHistoryLine, 2200)); })
          .logs({"file error # 61"})
          .leaves(renewed, renewed, kept, renewed),
      // Nothing new in the caller log, and the failure to say so cannot be logged.
      FaultCase("error log reaching the limit part-way")
          .withFileSizeLimit(1)
          .arranged([=](const Board& b) {
            b.write("1.err", linesOf(oldErrors.substr(0, oldErrors.size() - 2), 1004));
          })
          .withoutCall()
          .stops("Disk full"),
      FaultCase("error log beyond the limit")
          .withFileSizeLimit(1)
          .arranged([=](const Board& b) {
            b.write("1.err", linesOf(oldErrors.substr(0, oldErrors.size() - 2), 1100));
          })
          .withoutCall()
          .stops("Disk full"),
      FaultCase("nothing can be written")
          .withFileSizeLimit(0)
          .arranged([=](const Board& b) { b.write("1.err", oldErrors); })
          .stops("Disk full"),
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // What the run gives without the limit.
    Board reference("fulldisk-ref");
    setUpNodeOne(reference, kWaiting, c.callWaiting);
    c.arrange(reference);
    ASSERT_EQ(reference.run().exitCode, 0);

    Board board("fulldisk");
    setUpNodeOne(board, kWaiting, c.callWaiting);
    c.arrange(board);
    auto before = board.snapshot();
    const auto kinds = kindsOf(board);
    // The program itself keeps the limit's signal from ending the run.
    ProcessResult result = board.run(RunOptions(c.options).withShortPauses());

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    if (c.fatalMessage.empty()) {
      EXPECT_EQ(result.out, kRunOutput);
    } else {
      EXPECT_TRUE(isFatalReport(result.out, c.fatalMessage));
    }
    std::string oldLog = before.count("1.err") ? before["1.err"] : "";
    EXPECT_TRUE(loggedAfter(board.read("1.err"), oldLog, c.logged));
    if (c.logged.empty() && !before.count("1.err")) {
      EXPECT_FALSE(fs::exists(board.path("1.err"))) << "an empty error log was left";
    }
    expectWrittenFiles(c, board, before, kinds, reference);
    EXPECT_EQ(board.strayNames({"NODE1.CFG", "NODE1.LOG", "NODE1.POS", "MORVIDAN.DAT",
                                "BULLETIN.BBS", "HISTORY1.TXT", "1.err"}),
              std::vector<std::string>{});

    // A later run with room on the disk records the first caller it has not seen yet.
    board.logCall(1, kLater);
    const std::string errorsBefore = board.read("1.err").value_or("");
    const auto storeBefore = parseStore(board.read("MORVIDAN.DAT").value_or(""));
    const std::string historyBefore = board.read("HISTORY1.TXT").value_or("");
    ASSERT_TRUE(storeBefore.has_value());
    ProcessResult later = board.run();
    EXPECT_EQ(later.exitCode, 0);
    EXPECT_EQ(later.out, kRunOutput);
    EXPECT_EQ(board.read("1.err").value_or(""), errorsBefore) << "the later run logged";
    Caller first = kLater;
    if (c.callWaiting && c.position == After::kept) {
      // The caller the failed run did not get past; the last log-off line in the log wins.
      first = kWaiting;
      first.offTime = kLater.offTime;
    }
    std::vector<Caller> expected = *storeBefore;
    expected.insert(expected.begin(), first);
    expected.resize(9);
    EXPECT_EQ(parseStore(board.read("MORVIDAN.DAT").value_or("")), expected);
    std::vector<Caller> shown = *storeBefore;
    shown.insert(shown.begin(), asFound(first));
    EXPECT_EQ(board.read("BULLETIN.BBS"), bulletinText(shown));
    EXPECT_EQ(board.read("HISTORY1.TXT"), historyBefore + callerLine(asFound(first)) + "\r\n");
    EXPECT_EQ(board.read("NODE1.POS"), positionText(board.sizeOf("NODE1.LOG")));
  }
}

// ---- Killed at any moment ----------------------------------------------------------------

// A script line that starts node 1 (through the command `wrapper` when not empty) and kills it
// `seconds` after `timeout` has started it.
std::string killedAfter(double seconds, const std::string& wrapper = "") {
  char bound[32];
  std::snprintf(bound, sizeof bound, "%.4f", seconds);
  return "timeout -s KILL " + std::string(bound) + " " + wrapper +
         " \"$B\" node1.cfg </dev/null >/dev/null";
}

// How long a run of node 1 lasts from the moment `timeout` starts it: the middle of seven runs,
// each from the board as `restore` makes it.
double typicalRunSeconds(const Board& board, const std::function<void()>& restore,
                         const std::string& wrapper = "") {
  std::vector<double> durations;
  for (int i = 0; i < 7; ++i) {
    restore();
    ProcessResult measured = board.runScript("s=$EPOCHREALTIME; " + killedAfter(10, wrapper) +
                                                 "; r=$?; e=$EPOCHREALTIME; echo \"$s $e\"; "
                                                 "exit $r",
                                             20);
    EXPECT_EQ(measured.exitCode, 0);
    std::istringstream times(measured.out);
    double begin = 0, end = 0;
    times >> begin >> end;
    durations.push_back(end > begin ? end - begin : measured.seconds);
  }
  std::sort(durations.begin(), durations.end());
  return durations[durations.size() / 2];
}

TEST(ProcessFaultTest, KilledAtAnyMomentLeavesWholeFilesAndTheNextRunRecovers) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  Board board("kill");
  setUpNodeOne(board, kWaiting);
  std::map<std::string, std::string> start = board.snapshot();
  auto restore = [&] {
    for (const auto& [name, text] : start) board.write(name, text);
    std::error_code error;
    fs::remove(board.path("1.err"), error);
  };
  auto files = [&] {
    std::map<std::string, std::optional<std::string>> now;
    for (const std::string& name : kNodeOneWrites) now[name] = board.read(name);
    now["1.err"] = board.read("1.err");
    return now;
  };

  // An undisturbed run, and the run after it when its position save did not happen.
  ASSERT_EQ(board.run().out, kRunOutput);
  const auto done = files();
  board.write("NODE1.POS", start["NODE1.POS"]);
  ASSERT_EQ(board.run().out, kRunOutput);
  const auto doneTwice = files();
  ASSERT_FALSE(done.at("1.err") || doneTwice.at("1.err"));
  ASSERT_TRUE(isWholeStore(doneTwice.at("MORVIDAN.DAT")));
  ASSERT_NE(done.at("MORVIDAN.DAT"), start["MORVIDAN.DAT"]);

  const double runSeconds = typicalRunSeconds(board, restore);

  std::mt19937 random(std::random_device{}());
  std::uniform_real_distribution<double> delayOf(0.0, runSeconds * 1.3);
  int kills = 0, runsThrough = 0, leftPartial = 0, iterations = 0;
  std::set<std::string> temporaries;
  // At least 50 kills however loaded the machine is, then more while the time lasts.
  constexpr int kLeastIterations = 50;
  for (; iterations < kLeastIterations || (iterations < 400 && Clock::now() < deadline);
       ++iterations) {
    restore();
    const double delay = delayOf(random);
    ProcessResult killed = board.runScript("exec " + killedAfter(delay), 20);
    SCOPED_TRACE("killed after " + std::to_string(delay) + " s, exit " +
                 std::to_string(killed.exitCode));
    ASSERT_TRUE(killed.exitCode == 137 || killed.exitCode == 0);
    (killed.exitCode == 137 ? kills : runsThrough) += 1;

    // Every file is its old or its new version, and the run's steps come in order: the
    // store, the bulletin, the history, the position.
    auto after = files();
    std::vector<bool> renewed;
    for (const std::string& name : kNodeOneWrites) {
      bool isOld = after[name] == start[name];
      bool isNew = after[name] == done.at(name);
      ASSERT_TRUE(isOld || isNew) << name << " is neither old nor new:\n"
                                  << after[name].value_or("<none>");
      renewed.push_back(isNew);
    }
    for (std::size_t i = 1; i < renewed.size(); ++i) {
      ASSERT_TRUE(renewed[i - 1] || !renewed[i])
          << kNodeOneWrites[i] << " renewed before " << kNodeOneWrites[i - 1];
    }
    if (renewed.front() && !renewed.back()) ++leftPartial;
    ASSERT_FALSE(after["1.err"]) << "a killed run logged: " << *after["1.err"];
    for (const std::string& name :
         board.strayNames({"NODE1.CFG", "NODE1.LOG", "NODE1.POS", "MORVIDAN.DAT", "BULLETIN.BBS",
                           "HISTORY1.TXT"})) {
      ASSERT_TRUE(isTemporaryName(name)) << "left behind: " << name;
      temporaries.insert(name);
    }

    // The next run finds whatever the killed one left, temporaries included.
    ProcessResult next = board.run();
    ASSERT_EQ(next.exitCode, 0);
    ASSERT_EQ(next.out, kRunOutput);
    ASSERT_EQ(next.err, "");
    auto recovered = files();
    if (renewed.back()) {
      // The killed run had finished its work: nothing new for the next one.
      EXPECT_TRUE(loggedAfter(recovered["1.err"], "", {"general error # 62"}));
      for (const std::string& name : kNodeOneWrites)
        EXPECT_EQ(recovered[name], done.at(name)) << name;
    } else {
      // The position was not saved, so the caller is found again and pushed onto the store
      // as the killed run left it.
      const auto& expected = renewed.front() ? doneTwice : done;
      EXPECT_EQ(recovered["MORVIDAN.DAT"], expected.at("MORVIDAN.DAT"));
      EXPECT_EQ(recovered["BULLETIN.BBS"], expected.at("BULLETIN.BBS"));
      EXPECT_EQ(recovered["NODE1.POS"], done.at("NODE1.POS"));
      EXPECT_EQ(recovered["HISTORY1.TXT"],
                after["HISTORY1.TXT"].value_or("") + callerLine(asFound(kWaiting)) + "\r\n");
      EXPECT_FALSE(recovered["1.err"]);
    }
    for (const std::string& name :
         board.strayNames({"NODE1.CFG", "NODE1.LOG", "NODE1.POS", "MORVIDAN.DAT", "BULLETIN.BBS",
                           "HISTORY1.TXT", "1.err"})) {
      ADD_FAILURE() << "left behind after the next run: " << name;
    }
    if (testing::Test::HasFailure()) break;
  }
  std::printf(
      "[ stats    ] run %.1f ms; %d runs: %d killed (%d between store and position), "
      "%d ran through; %zu temporaries left by kills\n",
      runSeconds * 1000, iterations, kills, leftPartial, runsThrough, temporaries.size());
  EXPECT_GT(kills, 0);
}

TEST(ProcessFaultTest, RunsKilledOneAfterAnotherLeaveNoTemporaryFileOnceANormalRunFollows) {
  struct Case {
    const char* name;
    std::string wrapper;  // the command the program runs under
    bool filtersSystemCalls;
  };
  const std::vector<Case> cases{
      {"unnamed files where the file system offers them", "", false},
      // As on a network file system: every temporary has a name while it is written.
      {"no unnamed files", shellQuote(withoutUnnamedFilesPath()), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.filtersSystemCalls && underEmulator()) {
      GTEST_SKIP() << c.name << ": qemu-user refuses a program's system call filter (seccomp), "
                   << "which the wrapper needs";
    }
    Board board("kills");
    setUpNodeOne(board, kWaiting);
    const std::map<std::string, std::string> start = board.snapshot();
    // Only the board's own files are put back: whatever a killed run left beside them stays.
    auto restore = [&] {
      for (const auto& [name, text] : start) board.write(name, text);
      std::error_code error;
      fs::remove(board.path("1.err"), error);
    };
    ASSERT_EQ(board.runScript(killedAfter(20, c.wrapper)).exitCode, 0);
    const std::map<std::string, std::string> done = board.snapshot();
    ASSERT_NE(done.at("MORVIDAN.DAT"), start.at("MORVIDAN.DAT"));
    const double runSeconds = typicalRunSeconds(board, restore, c.wrapper);

    std::mt19937 random(std::random_device{}());
    std::uniform_real_distribution<double> delayOf(0.0, runSeconds * 1.3);
    std::vector<std::string> known;
    for (const auto& [name, text] : start) known.push_back(name);
    int kills = 0;
    std::size_t mostLeft = 0;
    for (int run = 0; run < 300; ++run) {
      restore();
      const double delay = delayOf(random);
      ProcessResult killed = board.runScript("exec " + killedAfter(delay, c.wrapper), 20);
      ASSERT_TRUE(killed.exitCode == 137 || killed.exitCode == 0)
          << "killed after " << delay << " s: " << killed.exitCode << " " << killed.err;
      if (killed.exitCode == 137) ++kills;
      // Every file the run writes is whole: as it was or as a finished run leaves it.
      for (const std::string& name : kNodeOneWrites) {
        std::optional<std::string> now = board.read(name);
        ASSERT_TRUE(now == start.at(name) || now == done.at(name))
            << name << " after a kill at " << delay << " s:\n"
            << now.value_or("<none>");
      }
      mostLeft = std::max(mostLeft, board.strayNames(known).size());
    }
    EXPECT_GT(kills, 0);
    // Named temporaries are left by kills there, so the removal of leftovers is what is seen.
    if (!c.wrapper.empty()) {
      EXPECT_GT(mostLeft, 0u) << "no named temporary was ever left";
    }

    restore();
    ProcessResult normal = board.runScript(killedAfter(20, c.wrapper));
    EXPECT_EQ(normal.exitCode, 0);
    std::map<std::string, std::string> after = board.snapshot();
    for (const auto& [name, text] : done) EXPECT_EQ(after[name], text) << name;
    EXPECT_EQ(board.strayNames(known), std::vector<std::string>{})
        << "left behind by " << kills << " killed runs (at most " << mostLeft << " at once)";
  }
}

// ---- A file system with no room left -----------------------------------------------------

struct FullFileSystemCase {
  const char* name;
  std::string fill;  // shell commands that use up the room, run in the board's directory
  bool errorLogWaiting;
  std::vector<std::string> logged;
  std::string fatalMessage;
};

TEST(ProcessFaultTest, FileSystemWithoutRoomLeavesEveryFileAsItWas) {
  // A small file system of its own for the board, mounted in a namespace of the run.
  const std::string unshare = "unshare --user --map-root-user --mount";
  {
    ScratchDir probe("mountprobe");
    if (std::system(("timeout -s KILL 10 " + unshare + " bash -c 'mount -t tmpfs none \"$1\"' _ " +
                     shellQuote(probe.path().string()) + " >/dev/null 2>&1")
                        .c_str()) != 0) {
      GTEST_SKIP() << "no file system of its own can be mounted here (" << unshare << ")";
    }
  }
  const std::string oldErrors = "general error # 62  at 10:00:00  12-01-2026\r\n";
  const std::string noBlock = "cat /dev/zero >.filler 2>/dev/null";
  const std::string noEntry = "i=0; while { : >.f$i; } 2>/dev/null; do i=$((i+1)); done";
  const std::vector<FullFileSystemCase> cases{
      // The store's replacement gets no block; the position's neither.
      {"no block left", noBlock, true, {"file error # 61", "file error # 61"}, ""},
      // The store's replacement cannot even be created; the position's neither.
      {"no directory entry left", noEntry, true, {"file error # 67", "file error # 67"}, ""},
      {"no block left, not even for the error log", noBlock, false, {}, "Disk full"},
  };
  for (const FullFileSystemCase& c : cases) {
    SCOPED_TRACE(c.name);
    Board board("fullfs");
    setUpNodeOne(board, kWaiting);
    board.write("morvidan.lck", "");
    if (c.errorLogWaiting) board.write("1.err", oldErrors);
    auto before = board.snapshot();
    const fs::path disk = board.dir().parent_path() / "disk";
    fs::create_directory(disk);
    const std::string script =
        "B=" + shellQuote(binaryPath()) + "\nboard=" + shellQuote(board.dir().string()) +
        "\ndisk=" + shellQuote(disk.string()) +
        "\nmount -t tmpfs -o size=256k,nr_inodes=64 none \"$disk\" || exit 98\n"
        "cp -a \"$board\"/. \"$disk\"/ || exit 97\n"
        "cd \"$disk\" || exit 96\n" +
        c.fill + "\n" + kSameProcessFunctions + shortenPausesFunction() +
        "\"$B\" node1.cfg </dev/null & p=$!; s=$(startOf $p)\n"
        "shortenPauses $p \"$s\"\n"
        "wait $p; r=$?\n"
        "rm -f .filler .f[0-9]*\n"
        "find \"$board\" -mindepth 1 -delete && cp -a \"$disk\"/. \"$board\"/ || exit 95\n"
        "exit $r\n";
    ProcessResult result =
        runBash(board.dir().parent_path(), unshare + " bash -c " + shellQuote(script), 30);

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    if (c.fatalMessage.empty()) {
      EXPECT_EQ(result.out, kRunOutput);
    } else {
      EXPECT_TRUE(isFatalReport(result.out, c.fatalMessage));
    }
    auto after = board.snapshot();
    std::string oldLog = before.count("1.err") ? before["1.err"] : "";
    EXPECT_TRUE(loggedAfter(board.read("1.err"), oldLog, c.logged));
    after.erase("1.err");
    before.erase("1.err");
    EXPECT_EQ(after, before) << "a file changed";
    EXPECT_EQ(board.strayNames({"NODE1.CFG", "NODE1.LOG", "NODE1.POS", "MORVIDAN.DAT",
                                "BULLETIN.BBS", "HISTORY1.TXT", "1.err"}),
              std::vector<std::string>{});
  }
}

// ---- A run that holds the store ----------------------------------------------------------

TEST(ProcessFaultTest, StoreHeldByAStuckRunIsWaitedForAndTakenOverWhenItDies) {
  // Node 1 runs as a user who may read the store but not replace it, so it pauses again and
  // again in the store step, holding the store; node 2 runs with root's powers.
  if (!runningAsRoot() || !unprivilegedPrefix()) {
    GTEST_SKIP() << "needs root and a user without root's powers for the stuck node";
  }
  const Caller second{"17:10", "NODE TWO CALLER", "17:40", "", "2"};
  struct Case {
    const char* name;
    bool holderDies;  // killed 2.5 s after node 2 starts
  };
  for (const Case& c : {Case{"the holder dies", true}, Case{"the holder stays", false}}) {
    SCOPED_TRACE(c.name);
    Board board("held");
    setUpNodeOne(board, kWaiting);
    board.addNode(2);
    board.logCall(2, second);
    board.write("morvidan.lck", "");
    fs::permissions(board.path("morvidan.lck"), fs::perms::all, fs::perm_options::replace);
    fs::permissions(board.path("MORVIDAN.DAT"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    auto before = board.snapshot();

    ProcessResult result = board.runScript(
        kSameProcessFunctions + shortenPausesFunction() + "( exec " + *unprivilegedPrefix() +
            "\"$B\" node1.cfg </dev/null >../holder.out 2>&1 ) & a=$!; sa=$(startOf $a)\n"
            // Node 1 has the lock file open, and so the store, once it pauses.
            "until ls -l /proc/$a/fd 2>/dev/null | grep -q morvidan.lck; do sleep 0.01; done\n"
            "sleep 0.2\n"
            "s=$EPOCHREALTIME\n"
            "( exec \"$B\" node2.cfg </dev/null >../waiter.out 2>&1 ) & b=$!; sb=$(startOf $b)\n" +
            (c.holderDies ? "( sleep 2.5; echo $EPOCHREALTIME >../killed; still $a \"$sa\" && "
                            "kill -KILL $a ) &\n"
                          : "") +
            // Ctrl+C ends node 2's pauses at once; its waits for the store stay.
            "shortenPauses $b \"$sb\"\n"
            "wait $b; r=$?; e=$EPOCHREALTIME\n"
            "still $a \"$sa\" && kill -KILL $a 2>/dev/null; wait\n"
            "echo \"$s $e $(cat ../killed 2>/dev/null || echo 0)\"; exit $r\n",
        60);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream times(result.out);
    double start = 0, end = 0, killed = 0;
    times >> start >> end >> killed;
    const fs::path io = board.dir().parent_path();
    EXPECT_EQ(readFile(io / "waiter.out"), kRunOutput);
    // The stuck node never got past its store step.
    EXPECT_FALSE(fs::exists(board.path("1.err")));
    EXPECT_EQ(board.read("NODE1.POS"), before["NODE1.POS"]);

    if (c.holderDies) {
      // Node 2 waited for the store, and took it once its holder was gone.
      EXPECT_GE(end, killed) << "node 2 did not wait for the store";
      EXPECT_GE(end - start, 2.3);
      EXPECT_LE(end - start, 6.0);
      EXPECT_FALSE(fs::exists(board.path("2.err"))) << board.read("2.err").value_or("");
      std::vector<Caller> expected = nineStoredCallers();
      expected.insert(expected.begin(), second);
      expected.resize(9);
      EXPECT_EQ(parseStore(board.read("MORVIDAN.DAT").value_or("")), expected);
      EXPECT_TRUE(isWholeBulletin(board.read("BULLETIN.BBS")));
    } else {
      // Six waits of about 2 s, the last failure logged; the store is as it was.
      EXPECT_GE(end - start, 10.0);
      EXPECT_LE(end - start, 25.0);
      EXPECT_TRUE(loggedAfter(board.read("2.err"), "", {"file error # 70"}));
      EXPECT_EQ(board.read("MORVIDAN.DAT"), before["MORVIDAN.DAT"]);
      EXPECT_EQ(board.read("BULLETIN.BBS"), before["BULLETIN.BBS"]);
      EXPECT_EQ(board.read("NODE2.POS"), positionText(board.sizeOf("NODE2.LOG")));
    }
  }
}

// ---- No file handle left -----------------------------------------------------------------

TEST(ProcessFaultTest, NoFileHandleLeftForTheStoreIsLoggedAndLosesNothing) {
  if (binaryHasSanitizers()) {
    GTEST_SKIP() << "the sanitizers' runtime in the program needs file handles beyond the limit";
  }
  if (underEmulator()) {
    GTEST_SKIP() << "qemu-user, which runs the program, needs file handles beyond the limit";
  }
  Board board("handles");
  setUpNodeOne(board, kWaiting);
  auto before = board.snapshot();
  // Standard input, output and error and one more: enough for one file at a time, not for the
  // store beside its lock file.
  ProcessResult result =
      board.run(RunOptions()
                    .withSetUp("for fd in $(ls /proc/$BASHPID/fd); do [ \"$fd\" -gt 2 ] && eval "
                               "\"exec $fd>&-\"; done 2>/dev/null; ulimit -n 4")
                    .withShortPauses());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, kRunOutput);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(loggedAfter(board.read("1.err"), "", {"file error # 53"}));
  auto after = board.snapshot();
  EXPECT_EQ(after["NODE1.POS"], positionText(board.sizeOf("NODE1.LOG")));
  for (const char* name : {"MORVIDAN.DAT", "BULLETIN.BBS", "HISTORY1.TXT"}) {
    EXPECT_EQ(after[name], before[name]) << name;
  }
}

// ---- Ctrl+C ------------------------------------------------------------------------------

TEST(ProcessFaultTest, CtrlCAsFastAsItComesDoesNotDisturbARun) {
  Board reference("break-ref");
  setUpNodeOne(reference, kWaiting);
  ASSERT_EQ(reference.run().out, kRunOutput);
  const auto expected = reference.snapshot();
  int interrupted = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Board board("break");
    setUpNodeOne(board, kWaiting);
    // Once the program has its Ctrl+C handler (SigCgt bit 2 in /proc), Ctrl+C after Ctrl+C
    // until it ends. /proc is read by the shell itself: a run takes well under a millisecond
    // after its handler is in place, less than starting a command to read it would.
    ProcessResult result = board.runScript(
        kSameProcessFunctions +
        "\"$B\" node1.cfg </dev/null >../console & p=$!; s=$(startOf $p)\n"
        "while still $p \"$s\"; do\n"
        "  m=; while read -r k v; do [ \"$k\" = SigCgt: ] && m=$v && break; done "
        "2>/dev/null < /proc/$p/status\n"
        "  [ -n \"$m\" ] && (( 0x$m & 2 )) && break\n"
        "done\n"
        "n=0; while still $p \"$s\" && kill -INT $p 2>/dev/null; do n=$((n+1)); done\n"
        "wait $p; r=$?; echo $n; exit $r\n");
    EXPECT_EQ(result.exitCode, 0) << "stopped by Ctrl+C";
    EXPECT_EQ(readFile(board.dir().parent_path() / "console"), kRunOutput);
    EXPECT_EQ(board.snapshot(), expected);
    if (std::atoi(result.out.c_str()) > 0) ++interrupted;
  }
  EXPECT_GT(interrupted, 0) << "no Ctrl+C reached a running program";
}

TEST(ProcessFaultTest, CtrlCEveryHundredMicrosecondsUpToTheLastNeverEndsARun) {
  if (underEmulator()) {
    GTEST_SKIP() << "qemu-user catches every signal from its start, so /proc cannot tell when "
                    "the program's own Ctrl+C handler is in place, before which a break ends it";
  }
  Board board("break-storm");
  setUpNodeOne(board, kWaiting);
  const std::string position = board.read("NODE1.POS").value_or("");
  const fs::path console = board.dir().parent_path() / "console";
  // A break landing after the handler is let go and before the process has ended kills it
  // with 130. Under the sanitizers each run lasts ten times as long and its end (the leak
  // check) is long enough to be hit in far fewer runs, so fewer runs keep the time sensible on
  // two cores.
  const int rounds = binaryHasSanitizers() ? 200 : 1000;
  int caught = 0;
  for (int round = 0; round < rounds; ++round) {
    board.write("NODE1.POS", position);  // every run takes the caller and writes every file
    BreakStormOutcome outcome = runUnderBreaks(binaryPath(), "node1.cfg", board.dir(), console,
                                               std::chrono::microseconds(100), 20);
    ASSERT_TRUE(outcome.exitedNormally && outcome.exitCode == 0)
        << "run " << round << " ended with " << outcome.exitCode << " after " << outcome.breaksSent
        << " breaks";
    ASSERT_EQ(readFile(console), kRunOutput) << "run " << round;
    if (outcome.handlerSeen) ++caught;
  }
  ASSERT_FALSE(board.read("1.err")) << *board.read("1.err");
  // Nearly every run is seen with its handler in place; a run too quick for that got no breaks.
  EXPECT_GT(caught, rounds / 2);
}

// ---- Files the program may not use -------------------------------------------------------

void makeDirectory(const Board& board, const std::string& name) {
  fs::remove(board.path(name));
  fs::create_directory(board.path(name));
  // Something inside, so that a replacement by rename would fail and a removal would show.
  writeFile(board.path(name) / "KEEP", "kept\r\n");
}

void makeNamedPipe(const Board& board, const std::string& name) {
  fs::remove(board.path(name));
  std::string command = "mkfifo " + shellQuote(board.path(name).string());
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
}

void takeAway(const Board& board, const std::string& name, fs::perms left) {
  fs::permissions(board.path(name), left, fs::perm_options::replace);
}

TEST(ProcessFaultTest, FilesThatCannotBeUsedAreLoggedWithTheirCode) {
  constexpr After kept = After::kept, renewed = After::renewed, zero = After::zero;
  const fs::perms none = fs::perms::none;
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms openDirectory =
      readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  auto configure = [](const std::string& log, const std::string& bulletin,
                      const std::string& history, const std::string& position,
                      const std::string& label) {
    return [=](const Board& b) { setConfig(b, log, bulletin, history, position, label); };
  };
  auto directory = [](const std::string& name) {
    return [=](const Board& b) { makeDirectory(b, name); };
  };
  // A named pipe nobody writes to would hold up a run that opened it.
  auto namedPipe = [](const std::string& name) {
    return [=](const Board& b) { makeNamedPipe(b, name); };
  };
  auto removed = [](const std::string& name) {
    return [=](const Board& b) { fs::remove(b.path(name)); };
  };
  auto limited = [](const std::string& name, fs::perms left) {
    return [=](const Board& b) { takeAway(b, name, left); };
  };
  const std::vector<FaultCase> cases{
      // The configuration file: without it the position file's name is empty, so the position
      // save fails too, and the error log is ".err" for the empty node label.
      FaultCase("configuration missing", [](const Board&) {})
          .withArgs("node9.cfg")
          .logsTo(".err")
          .logs({"general error # 53", "general error # 52"}),
      FaultCase("configuration a directory", directory("NODE9.CFG"))
          .withArgs("node9.cfg")
          .logsTo(".err")
          .logs({"general error # 75", "general error # 52"}),
      FaultCase("configuration unreadable", limited("NODE1.CFG", none))
          .asUnprivileged()
          .logsTo(".err")
          .logs({"general error # 75", "general error # 52"}),
      FaultCase("configuration in a missing directory", [](const Board&) {})
          .withArgs("cfg/node1.cfg")
          .logsTo(".err")
          .logs({"general error # 76", "general error # 52"}),
      // The caller log: the run saves the position 0.
      FaultCase("caller log missing", removed("NODE1.LOG"))
          .logs({"general error # 53"})
          .leaves(kept, kept, kept, zero),
      FaultCase("caller log a directory", directory("NODE1.LOG"))
          .logs({"general error # 75"})
          .leaves(kept, kept, kept, zero),
      FaultCase("caller log a named pipe", namedPipe("NODE1.LOG"))
          .logs({"general error # 75"})
          .leaves(kept, kept, kept, zero),
      FaultCase("caller log a link to an endless device",
                [](const Board& b) {
                  fs::remove(b.path("NODE1.LOG"));
                  fs::create_symlink("/dev/zero", b.path("NODE1.LOG"));
                })
          .logs({"general error # 75"})
          .leaves(kept, kept, kept, zero),
      FaultCase("caller log unreadable", limited("NODE1.LOG", none))
          .asUnprivileged()
          .logs({"general error # 75"})
          .leaves(kept, kept, kept, zero),
      FaultCase("caller log in a missing directory",
                configure("LOGS\\NODE1.LOG", "BULLETIN.BBS", "HISTORY1.TXT", "NODE1.POS", "1"))
          .logs({"general error # 76"})
          .leaves(kept, kept, kept, zero),
      FaultCase("caller log behind a file",
                configure("NODE1.POS\\NODE1.LOG", "BULLETIN.BBS", "HISTORY1.TXT", "NODE1.POS", "1"))
          .logs({"general error # 76"})
          .leaves(kept, kept, kept, zero),
      // The position file: read first, written last; a save that fails ends the run.
      FaultCase("position missing", removed("NODE1.POS"))
          .logs({"general error # 53"})
          .leaves(kept, kept, kept, zero),
      FaultCase("position a directory", directory("NODE1.POS"))
          .logs({"general error # 75", "general error # 75"}),
      FaultCase("position unreadable and unwritable", limited("NODE1.POS", none))
          .asUnprivileged()
          .logs({"general error # 75", "general error # 75"}),
      // Readable but not writable: the save fails under the retrying handler, after the store,
      // the bulletin and the history were written.
      FaultCase("position read-only", limited("NODE1.POS", readOnly))
          .asUnprivileged()
          .logs({"file error # 75"})
          .leaves(renewed, renewed, renewed, kept),
      FaultCase("position in a missing directory",
                configure("NODE1.LOG", "BULLETIN.BBS", "HISTORY1.TXT", "POS\\NODE1.POS", "1"))
          .logs({"general error # 76", "general error # 76"}),
      // The store and its lock file, under the retrying handler.
      FaultCase("store missing", removed("MORVIDAN.DAT"))
          .logs({"file error # 53"})
          .leaves(kept, kept, kept, renewed),
      FaultCase("store a directory", directory("MORVIDAN.DAT"))
          .logs({"file error # 75"})
          .leaves(kept, kept, kept, renewed),
      FaultCase("store a named pipe", namedPipe("MORVIDAN.DAT"))
          .logs({"file error # 75"})
          .leaves(kept, kept, kept, renewed),
      FaultCase("store unreadable", limited("MORVIDAN.DAT", none))
          .asUnprivileged()
          .logs({"file error # 75"})
          .leaves(kept, kept, kept, renewed),
      FaultCase("store read-only", limited("MORVIDAN.DAT", readOnly))
          .asUnprivileged()
          .logs({"file error # 75"})
          .leaves(kept, kept, kept, renewed),
      FaultCase("store lock file a directory", directory("morvidan.lck"))
          .logs({"file error # 75"})
          .leaves(kept, kept, kept, renewed),
      // The bulletin, once the store has been rewritten.
      FaultCase("bulletin a directory", directory("BULLETIN.BBS"))
          .logs({"file error # 75"})
          .leaves(renewed, kept, kept, renewed),
      FaultCase("bulletin a named pipe", namedPipe("BULLETIN.BBS"))
          .logs({"file error # 75"})
          .leaves(renewed, kept, kept, renewed),
      FaultCase("bulletin read-only", limited("BULLETIN.BBS", readOnly))
          .asUnprivileged()
          .logs({"file error # 75"})
          .leaves(renewed, kept, kept, renewed),
      FaultCase("bulletin in a missing directory",
                configure("NODE1.LOG", "NEWS\\BULLETIN.BBS", "HISTORY1.TXT", "NODE1.POS", "1"))
          .logs({"file error # 76"})
          .leaves(renewed, kept, kept, renewed),
      FaultCase("bulletin in a directory that may not be written",
                [=](const Board& b) {
                  setConfig(b, "NODE1.LOG", "NEWS\\BULLETIN.BBS", "HISTORY1.TXT", "NODE1.POS", "1");
                  fs::create_directory(b.path("NEWS"));
                  writeFile(b.path("NEWS") / "BULLETIN.BBS", "OLD\r\n");
                  fs::permissions(b.path("NEWS") / "BULLETIN.BBS", fs::perms::all,
                                  fs::perm_options::replace);
                  takeAway(b, "NEWS", openDirectory);
                })
          .asUnprivileged()
          .logs({"file error # 75"})
          .leaves(renewed, kept, kept, renewed),
      // The history file, after the store and the bulletin.
      FaultCase("history a directory", directory("HISTORY1.TXT"))
          .logs({"file error # 75"})
          .leaves(renewed, renewed, kept, renewed),
      FaultCase("history read-only", limited("HISTORY1.TXT", readOnly))
          .asUnprivileged()
          .logs({"file error # 75"})
          .leaves(renewed, renewed, kept, renewed),
      FaultCase("history in a missing directory",
                configure("NODE1.LOG", "BULLETIN.BBS", "OLD\\HISTORY1.TXT", "NODE1.POS", "1"))
          .logs({"file error # 76"})
          .leaves(renewed, renewed, kept, renewed),
      // The error log itself: a missing position file gives the run something to log, and
      // failing to log it stops the run before the position save.
      FaultCase("error log a directory",
                [](const Board& b) {
                  fs::remove(b.path("NODE1.POS"));
                  makeDirectory(b, "1.err");
                })
          .stops("Path/File access error"),
      FaultCase("error log a named pipe",
                [=](const Board& b) {
                  fs::remove(b.path("NODE1.POS"));
                  makeNamedPipe(b, "1.err");
                })
          .stops("Path/File access error"),
      FaultCase("error log read-only",
                [=](const Board& b) {
                  fs::remove(b.path("NODE1.POS"));
                  b.write("1.err", "general error # 62  at 10:00:00  12-01-2026\r\n");
                  takeAway(b, "1.err", readOnly);
                })
          .asUnprivileged()
          .stops("Path/File access error"),
      FaultCase("error log in a missing directory",
                [](const Board& b) {
                  fs::remove(b.path("NODE1.POS"));
                  setConfig(b, "NODE1.LOG", "BULLETIN.BBS", "HISTORY1.TXT", "NODE1.POS", "LOGS\\1");
                })
          .logsTo("LOGS/1.err")
          .stops("Path not found"),
  };

  Board reference("access-ref");
  setUpNodeOne(reference, kWaiting);
  ASSERT_EQ(reference.run().out, kRunOutput);
  ASSERT_FALSE(fs::exists(reference.path("1.err")));

  std::vector<std::string> skipped;
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.options.unprivileged && !unprivilegedPrefix()) {
      skipped.push_back(c.name);
      continue;
    }
    Board board("access");
    setUpNodeOne(board, kWaiting);
    if (c.options.unprivileged) board.handToUnprivilegedUser();
    c.arrange(board);
    auto before = board.snapshot();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(board.dir())) {
      names.push_back(entry.path().filename().string());
    }
    names.push_back(fs::path(c.errorLog).filename().string());
    names.insert(names.end(), kNodeOneWrites.begin(), kNodeOneWrites.end());
    const auto kinds = kindsOf(board);

    bool retries = !c.logged.empty() && c.logged.back().rfind("file error", 0) == 0;
    ProcessResult result = board.run(RunOptions(c.options).withShortPauses(retries));

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    if (c.fatalMessage.empty()) {
      EXPECT_EQ(result.out, kRunOutput);
      EXPECT_TRUE(loggedAfter(board.read(c.errorLog), "", c.logged));
    } else {
      EXPECT_TRUE(isFatalReport(result.out, c.fatalMessage));
      std::string old = before.count(c.errorLog) ? before[c.errorLog] : "";
      EXPECT_EQ(board.read(c.errorLog).value_or(""), old) << "the error log changed";
    }
    expectWrittenFiles(c, board, before, kinds, reference);
    for (const char* directory : {"NODE9.CFG", "NODE1.LOG", "NODE1.POS", "MORVIDAN.DAT",
                                  "morvidan.lck", "BULLETIN.BBS", "HISTORY1.TXT", "1.err"}) {
      if (fs::is_directory(board.path(directory))) {
        EXPECT_EQ(readFile(board.path(directory) / "KEEP"), "kept\r\n") << directory;
      }
    }
    if (fs::exists(board.path("NEWS") / "BULLETIN.BBS")) {
      EXPECT_EQ(readFile(board.path("NEWS") / "BULLETIN.BBS"), "OLD\r\n");
    }
    EXPECT_EQ(board.strayNames(names), std::vector<std::string>{});
  }
  if (!skipped.empty()) {
    std::string list;
    for (const std::string& name : skipped) list += " [" + name + "]";
    GTEST_SKIP() << "permission cases need a user without root's powers (setpriv to "
                 << kUnprivilegedId << " failed):" << list;
  }
}

}  // namespace
}  // namespace morvidan::process
