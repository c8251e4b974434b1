// The cost of morvidan-stats, measured from outside (see bench/README.md): a year of a busy
// board (500,000 calls in the journal) summarised as the bulletin, the web page and a graph, in
// time and in peak memory, against a journal of a thousand calls.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/bulletin.h"
#include "bench/process_timer.h"
#include "feed/journal.h"

namespace fs = std::filesystem;
using namespace morvidan;
using namespace morvidan::bench;

namespace {

// The three paths start empty and parse refuses a run that leaves one so; the other two have
// usable defaults. The paths are stored absolute because the measured program is launched in the
// journal's directory, where a relative name would point elsewhere.
struct Options {
  std::string stats;
  std::string peakMemory;
  std::string directory;
  int rounds = 11;
  std::uint64_t calls = 500000;
};

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

std::string twoDigits(std::uint64_t value) {
  return std::string(value < 10 ? "0" : "") + std::to_string(value);
}

// A journal of `calls` calls spread over the year 2026 on eight nodes: 3,000 callers, the hours
// of the day uneven, every tenth a new user and every seventh an upload.
void writeJournal(const std::string& path, std::uint64_t calls) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  static const int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  feed::JournalEntry entry;
  for (std::uint64_t seq = 1; seq <= calls; ++seq) {
    // Integer division spreads the calls evenly, so day runs from 0 to 364 and never goes back: of
    // 1,000 calls the fourth gives 3 * 365 / 1000 = 1 and the last 999 * 365 / 1000 = 364. The
    // table's closing 365 is above every day and stops the loop below at month 11. Day 59 gives
    // month 2, the first of March.
    std::uint64_t day = (seq - 1) * 365 / calls;
    int month = 0;
    while (kDaysBefore[month + 1] <= static_cast<int>(day)) ++month;
    // Squares leave only the remainders 0, 1, 4, 9, 12 and 16 when divided by 24, so the calls
    // fall in six hours of the day, in unequal numbers.
    std::uint64_t hour = (seq * seq) % 24;
    std::uint64_t minute = seq % 60;
    std::string on = twoDigits(hour) + ":" + twoDigits(minute);
    // The cap keeps the end of a call within its own hour: one begun at minute 55 ends at 59, not
    // at 64.
    std::string off = twoDigits(hour) + ":" + twoDigits(std::min<std::uint64_t>(59, minute + 9));
    std::string node = std::to_string(1 + seq % 8);
    std::string comment = seq % 10 == 0  ? "Welcome new user"
                          : seq % 7 == 0 ? "Uploaded new files!!"
                                         : "";
    entry.seq = seq;
    entry.id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + seq);
    entry.time = "2026-" + twoDigits(month + 1) + "-" + twoDigits(day - kDaysBefore[month] + 1) +
                 "T" + off + ":05+01:00";
    // 7919 shares no factor with 3000, so 3,000 calls in a row have 3,000 different callers, and a
    // journal of 1,000 calls has 1,000.
    entry.caller =
        CallerRecord{on, "CALLER " + std::to_string(seq * 7919 % 3000), off, comment, node};
    entry.node = node;
    entry.line = callerLine(*entry.caller);
    entry.source = {"/bbs/HISTORY" + node + ".TXT", 2049, 77, seq * 91, seq * 91 + 91};
    out << feed::journalLine(entry);
  }
  // Writes are buffered and a failed stream keeps its error, so this one test catches a path that
  // did not open as well as a disk that filled on the way.
  if (!out.flush()) fail("cannot write " + path);
}

struct Row {
  std::string what;
  double seconds = 0;
  long peakKiB = 0;
};

// The times come from plain runs and the peaks from three further runs under the peak-memory
// helper, so the helper adds nothing to the seconds. The median keeps one slow round from moving
// the time; the peak is the highest seen.
Row costOf(const Options& options, const std::string& directory, const std::string& what,
           std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {options.stats, "--date", "2026-12-31", "--days", "365"});
  Launch launch{arguments, directory};
  std::vector<double> times;
  for (int round = 0; round < options.rounds; ++round) times.push_back(expectDone(launch).seconds);
  long peak = 0;
  for (int run = 0; run < 3; ++run) peak = std::max(peak, peakOf(options.peakMemory, launch));
  return {what, median(times), peak};
}

std::vector<Row> boardCosts(const Options& options, std::uint64_t calls) {
  std::string directory = options.directory + "/stats" + std::to_string(calls);
  fs::create_directories(directory);
  writeJournal(directory + "/" + std::string(feed::kJournalName), calls);
  std::vector<Row> rows = {
      costOf(options, directory, "bulletin", {"--hide", "CALLER 17"}),
      costOf(options, directory, "web page (--html)", {"--html"}),
      costOf(options, directory, "graph of hours (--svg hours)", {"--svg", "hours"}),
  };
  fs::remove_all(directory);
  return rows;
}

Options parse(int argc, char** argv) {
  Options options;
  for (int at = 1; at < argc; ++at) {
    std::string option = argv[at];
    auto value = [&]() -> std::string {
      if (at + 1 >= argc) fail(option + " needs a value");
      return argv[++at];
    };
    if (option == "--stats")
      options.stats = fs::absolute(value()).string();
    else if (option == "--peak-memory")
      options.peakMemory = fs::absolute(value()).string();
    else if (option == "--dir")
      options.directory = fs::absolute(value()).string();
    else if (option == "--rounds")
      options.rounds = std::stoi(value());
    else if (option == "--calls")
      options.calls = std::stoull(value());
    else
      fail("unknown option " + option);
  }
  if (options.stats.empty() || options.peakMemory.empty() || options.directory.empty())
    fail("usage: stats_bench --stats PATH --peak-memory PATH --dir DIR [--rounds N] [--calls N]");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options options = parse(argc, argv);
    fs::create_directories(options.directory);
    std::vector<Row> big = boardCosts(options, options.calls);
    std::vector<Row> small = boardCosts(options, 1000);
    std::printf("| case | time | peak memory | goal | met |\n");
    std::printf("|---|---|---|---|---|\n");
    // A goal is met only below both limits: exactly 1 s or 20,480 KiB misses it. A miss prints no
    // and leaves the exit status at 0, which only an exception turns into 1.
    for (std::size_t i = 0; i < big.size(); ++i) {
      bool met = big[i].seconds < 1.0 && big[i].peakKiB < 20 * 1024;
      std::printf("| %s, %llu calls | %.0f ms | %.2f MiB | < 1 s, < 20 MiB | %s |\n",
                  big[i].what.c_str(), static_cast<unsigned long long>(options.calls),
                  big[i].seconds * 1e3, big[i].peakKiB / 1024.0, met ? "yes" : "no");
    }
    for (const Row& row : small) {
      std::printf("| %s, 1,000 calls | %.1f ms | %.2f MiB |  |  |\n", row.what.c_str(),
                  row.seconds * 1e3, row.peakKiB / 1024.0);
    }
  } catch (const std::exception& failed) {
    std::cerr << "stats_bench: " << failed.what() << "\n";
    return 1;
  }
  return 0;
}
