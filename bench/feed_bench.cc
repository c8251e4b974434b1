// The cost of morvidan-feed, measured from outside (see bench/README.md): a record after a
// typical run against that run, and the json view of a journal of a million calls against one
// of a thousand, in time and in peak memory.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/bulletin.h"
#include "bench/boards.h"
#include "bench/process_timer.h"
#include "feed/journal.h"
#include "feed/recorder.h"

namespace fs = std::filesystem;
using namespace morvidan;
using namespace morvidan::bench;

namespace {

// parse() makes all five paths absolute and refuses to go on without them, because the launched
// programs start in a directory other than the benchmark's. An odd number of rounds lets median()
// give a time that was really measured.
struct Options {
  std::string program;
  std::string feed;
  std::string peakMemory;
  std::string doNothing;
  std::string directory;
  int rounds = 41;
  std::uint64_t bigJournal = 1000000;
};

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

// A journal of `count` calls of another board's history (nine nodes), as a year's record.
void writeJournal(const std::string& path, std::uint64_t count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  feed::JournalEntry entry;
  entry.time = "2026-06-01T14:31:05+02:00";
  for (std::uint64_t seq = 1; seq <= count; ++seq) {
    // Nodes go round with the calls: call 1 is node 2, call 8 is node 9 and call 9 is node 1.
    std::string node = std::to_string(1 + seq % 9);
    entry.seq = seq;
    char id[40];
    // The number is padded to twelve digits, so ids stay 36 characters long and differ from call
    // to call: call 42 ends in 000000000042.
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012llu",
                  static_cast<unsigned long long>(seq));
    entry.id = id;
    entry.caller = CallerRecord{"14:02", "CALLER " + std::to_string(seq % 5000), "14:31",
                                seq % 7 == 0 ? "Uploaded new files!!" : "", node};
    entry.node = node;
    entry.line = callerLine(*entry.caller);
    // The last two numbers of consecutive calls meet: call 1 has 91 and 182, call 2 has 182 and
    // 273.
    entry.source = {"/elsewhere/HISTORY" + node + ".TXT", 1, seq % 9, seq * 91, seq * 91 + 91};
    out << feed::journalLine(entry);
  }
  // Flushing here brings out a failed write, such as a full disk, while it can still be reported;
  // the destructor would swallow it.
  if (!out.flush()) fail("cannot write " + path);
}

// What the file holds from `offset` on (the journal is tens of megabytes: only what a record
// added is read).
std::string tailOf(const std::string& path, std::uintmax_t offset) {
  std::ifstream in(path, std::ios::binary);
  // With the offset at the file's end the tail comes back empty, which recordAfterRun() takes as a
  // failed round.
  in.seekg(static_cast<std::streamoff>(offset));
  std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) fail("cannot read " + path);
  return tail;
}

struct RecordCost {
  double run = 0;
  double record = 0;
  double nothing = 0;  // /bin/true, the shell's own
  double floor = 0;    // a program that does nothing, linked as the programs are
};

// Node 1's typical run, then its record, on a board whose journal already holds 100,000 calls
// and node 1's earlier history; the board and the journal put back before each round.
RecordCost recordAfterRun(const Options& options) {
  Board board(options.directory + "/record", false);
  setUpTypicalNodes(board, 1, 100);
  board.restore();
  std::string journal = board.path(std::string(feed::kJournalName));
  // Written directly and not by put(), since the state to restore is the one after the first
  // record below. The count also stands as text in main()'s table.
  writeJournal(journal, 100000);
  Launch record{{options.feed, "record", configurationName(1)}, board.directory()};
  // The earlier history recorded; that journal is what each round starts from.
  expectDone(record);
  // The journal and its .pos file are kept as a pair from the same moment, so each restore()
  // brings back two files that belong together.
  board.put(std::string(feed::kJournalName), board.read(std::string(feed::kJournalName)));
  board.put(std::string(feed::kJournalName) + ".pos",
            board.read(std::string(feed::kJournalName) + ".pos"));
  Launch run{{options.program, configurationName(1)}, board.directory()};
  Launch nothing{{"/bin/true"}, board.directory()};
  Launch floor{{options.doNothing}, board.directory()};
  std::vector<double> runs;
  std::vector<double> records;
  std::vector<double> nothings;
  std::vector<double> floors;
  for (int round = 0; round < options.rounds; ++round) {
    // All four programs take a turn in each round, so a slow spell of the machine touches them
    // alike instead of one series.
    nothings.push_back(expectDone(nothing).seconds);
    floors.push_back(expectDone(floor).seconds);
    board.restore();
    // Read after restore(), which has just put the journal back to its starting length; an earlier
    // reading would include the previous round's line.
    std::uintmax_t before = fs::file_size(journal);
    runs.push_back(expectDone(run).seconds);
    records.push_back(expectDone(record).seconds);
    std::string added = tailOf(journal, before);
    // The check counts line ends. A record that added nothing would look cheap and one that added
    // two would look dear, so either stops the benchmark.
    if (added.empty() || std::count(added.begin(), added.end(), '\n') != 1)
      fail("the record did not add exactly the run's caller");
  }
  return {median(runs), median(records), median(nothings), median(floors)};
}

struct ViewCost {
  double seconds = 0;
  long peakKiB = 0;
};

// Times the view with the default start, then takes the peak in separate runs through the helper,
// since a spawned child's peak can include this process's own.
ViewCost jsonOf(const Options& options, std::uint64_t calls) {
  std::string directory = options.directory + "/json" + std::to_string(calls);
  fs::create_directories(directory);
  writeJournal(directory + "/" + std::string(feed::kJournalName), calls);
  // CALLER 17 occurs in both journals: once in 1,000 calls and 200 times in a million.
  Launch json{{options.feed, "json", "--hide", "CALLER 17"}, directory};
  std::vector<double> times;
  for (int round = 0; round < options.rounds; ++round) times.push_back(expectDone(json).seconds);
  long peak = 0;
  for (int run = 0; run < 3; ++run) peak = std::max(peak, peakOf(options.peakMemory, json));
  fs::remove_all(directory);
  return {median(times), peak};
}

Options parse(int argc, char** argv) {
  Options options;
  for (int at = 1; at < argc; ++at) {
    std::string option = argv[at];
    // Moves `at` on to the value, so the loop's own step then lands on the next option.
    auto value = [&]() -> std::string {
      if (at + 1 >= argc) fail(option + " needs a value");
      return argv[++at];
    };
    if (option == "--program")
      options.program = fs::absolute(value()).string();
    else if (option == "--feed")
      options.feed = fs::absolute(value()).string();
    else if (option == "--peak-memory")
      options.peakMemory = fs::absolute(value()).string();
    else if (option == "--do-nothing")
      options.doNothing = fs::absolute(value()).string();
    else if (option == "--dir")
      options.directory = fs::absolute(value()).string();
    else if (option == "--rounds")
      options.rounds = std::stoi(value());
    else if (option == "--calls")
      options.bigJournal = std::stoull(value());
    else
      fail("unknown option " + option);
  }
  if (options.program.empty() || options.feed.empty() || options.peakMemory.empty() ||
      options.doNothing.empty() || options.directory.empty())
    fail(
        "usage: feed_bench --program PATH --feed PATH --peak-memory PATH --do-nothing PATH "
        "--dir DIR [--rounds N] [--calls N]");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options options = parse(argc, argv);
    fs::create_directories(options.directory);
    // All measuring comes before the first printf, so a failed run leaves standard output without
    // a partial table.
    RecordCost record = recordAfterRun(options);
    // The count 1,000 is repeated as text in the last two rows.
    ViewCost small = jsonOf(options, 1000);
    ViewCost big = jsonOf(options, options.bigJournal);
    double ratio = record.record / record.run;
    // Growth of 256 KiB still counts as flat: against 4,096 KiB, a peak of 4,352 passes and 4,353
    // does not.
    bool flat = big.peakKiB <= small.peakKiB + 256;
    std::printf("| case | morvidan-feed | reference | ratio | goal | met |\n");
    std::printf("|---|---|---|---|---|---|\n");
    std::printf(
        "| record after a typical run (journal of 100,000 calls) vs the run | %.2f ms | "
        "%.2f ms | %.2fx | <= 0.5x | %s |\n",
        record.record * 1e3, record.run * 1e3, ratio, ratio <= 0.5 ? "yes" : "no");
    std::printf(
        "| starting a program that does nothing (`/bin/true`) |  | %.2f ms | %.2fx of the "
        "run |  |  |\n",
        record.nothing * 1e3, record.nothing / record.run);
    std::printf(
        "| starting a program that does nothing, linked as the programs are (`do_nothing`) |  | "
        "%.2f ms | %.2fx of the run |  |  |\n",
        record.floor * 1e3, record.floor / record.run);
    // Takes the bare start out of both sides: with a record of 1 ms, a run of 3 ms and a floor of
    // 0.5 ms, the ratio becomes 0.5 / 2.5 = 0.20 instead of 0.33.
    double ownRecord = record.record - record.floor;
    double ownRun = record.run - record.floor;
    std::printf(
        "| what the record does beyond that start vs what the run does beyond it | %.2f ms | "
        "%.2f ms | %.2fx |  |  |\n",
        ownRecord * 1e3, ownRun * 1e3, ownRecord / ownRun);
    std::printf(
        "| json, journal of %llu calls (10 shown, one name hidden) | %.2f ms |  |  | "
        "< 300 ms | %s |\n",
        static_cast<unsigned long long>(options.bigJournal), big.seconds * 1e3,
        big.seconds < 0.3 ? "yes" : "no");
    std::printf(
        "| peak resident memory of json, %llu calls / 1,000 calls | %.2f MiB | %.2f MiB "
        "|  | flat in the journal's size | %s |\n",
        static_cast<unsigned long long>(options.bigJournal), big.peakKiB / 1024.0,
        small.peakKiB / 1024.0, flat ? "yes" : "no");
    std::printf("| json, journal of 1,000 calls | %.2f ms |  |  |  |  |\n", small.seconds * 1e3);
  } catch (const std::exception& failed) {
    std::cerr << "feed_bench: " << failed.what() << "\n";
    return 1;
  }
  return 0;
}
