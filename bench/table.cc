// morvidan_bench: measures the program from outside against the line tools that do the same
// reading, each case side by side in one run with the two sides alternating, and prints the
// table of medians and ratios (bench/run.sh builds it and runs it).

#include <fcntl.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/boards.h"
#include "bench/process_timer.h"

namespace morvidan::bench {

namespace {

namespace fs = std::filesystem;

constexpr long kTmpfsMagic = 0x01021994;
// expectNoCallerLost depends on this number: the store holds nine callers, so nine pushes are just
// enough to move every earlier one out.
constexpr int kNodes = 9;

// rounds drives both typical-run cases and, halved, the nine-node case (41 gives 20);
// catchUpRounds drives the long log alone. parseOptions refuses rounds or waiters below 1, because
// a median needs at least one sample.
struct Options {
  std::string program;
  std::string peakMemory;
  std::string tmpfs = "/dev/shm";
  std::string disk;
  std::string label;
  int rounds = 41;
  int catchUpRounds = 9;
  std::uint64_t catchUpBytes = 100'000'000;
  int waiters = 3;
  bool retries = true;
  bool typicalOnly = false;  // the first row alone (the arm64 program under qemu-user)
};

// The cells are finished text, so met has to be decided from the unrounded numbers by whoever
// fills the row. A cell with nothing to compare stays empty.
struct Row {
  std::string what;
  std::string program;
  std::string reference;
  std::string ratio;
  std::string goal;
  bool met = false;
};

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

// The pattern must hold exactly one floating-point conversion, since snprintf is handed one
// double. Text beyond 63 characters is cut, so long wording belongs outside the pattern, as
// measure does with the catch-up row.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string milliseconds(double seconds) { return format("%.2f ms", seconds * 1e3); }
std::string mebibytes(long kib) { return format("%.2f MiB", static_cast<double>(kib) / 1024.0); }

// Tries each directory of PATH in turn and returns the first path this user may execute. With
// "/usr/bin:/bin", start goes 0, 9, 14, and 14 is past the length of 13, which ends the loop. It
// throws when nothing is found; typicalRunSystemCalls catches that, while a missing cat or grep
// ends the benchmark.
std::string toolPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    std::string candidate = directories.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  fail("no " + name + " on PATH");
}

// benchMain compares the result with the exact word "tmpfs", so that text has to stay as it is. A
// directory that cannot be examined gives "unknown", which counts as no tmpfs there.
std::string fileSystemOf(const std::string& directory) {
  struct statfs info {};
  if (statfs(directory.c_str(), &info) != 0) return "unknown";
  if (info.f_type == kTmpfsMagic) return "tmpfs";
  char type[64];
  std::snprintf(type, sizeof type, "disk-backed, type 0x%lx",
                static_cast<unsigned long>(info.f_type));
  return type;
}

// Measures `a` and `b` `rounds` times each, alternating which goes first, so that whatever the
// machine does meanwhile falls on both sides alike.
void alternate(int rounds, const std::function<void()>& a, const std::function<void()>& b) {
  for (int round = 0; round < rounds; ++round) {
    // Three rounds run a b, b a, a b. With an even number of rounds each side goes first equally
    // often.
    if (round % 2 == 0) {
      a();
      b();
    } else {
      b();
      a();
    }
  }
}

void expectStatus(const Cost& cost, const std::string& what) {
  if (cost.exitStatus != 0) fail(what + " ended with status " + std::to_string(cost.exitStatus));
}

// A run that found its caller: exit 0, no error log, one more line in the history file.
void expectCallerTaken(const Board& board, int node, const std::string& historyBefore,
                       const Cost& cost) {
  // The exit status alone proves little: the program also ends with 0 after logging a failure, as
  // waitOutRetries relies on. The error log and the history are therefore looked at too.
  expectStatus(cost, "morvidan " + configurationName(node));
  bool logged = false;
  std::string errors = board.read(errorLogName(node), &logged);
  if (logged) fail("node " + std::to_string(node) + " logged: " + errors);
  std::string history = board.read(historyName(node));
  // The old history must survive as the exact beginning of the new one, so a run that rewrote
  // earlier lines fails here even if the file grew.
  if (history.size() <= historyBefore.size() ||
      history.compare(0, historyBefore.size(), historyBefore) != 0) {
    fail("node " + std::to_string(node) + " appended no caller line to its history");
  }
}

Launch programRun(const Options& options, const Board& board, int node) {
  return {{options.program, configurationName(node)}, board.directory()};
}

// Times are in seconds, one entry a round; peaks are in KiB and start at 0 so that measurePeaks
// can raise them with max.
struct Samples {
  std::vector<double> program;
  std::vector<double> reference;
  long programPeak = 0;
  long referencePeak = 0;
};

// The peak resident memory of `launch`, started by the small static peak_memory program.
long peakOf(const Options& options, const Board& board, const Launch& launch) {
  // The helper gets the directory and the output file of the launch as its own first arguments,
  // followed by the command to measure. Its own output goes to peak.txt, apart from what the
  // measured program prints.
  Launch measured{{options.peakMemory, launch.directory, launch.output},
                  board.directory(),
                  board.path("peak.txt")};
  measured.arguments.insert(measured.arguments.end(), launch.arguments.begin(),
                            launch.arguments.end());
  // Two programs can fail here. This tests the helper's exit status; the second number in
  // peak.txt, read below, is the status of the program it measured.
  expectStatus(runOnce(measured), "peak_memory");
  long kib = 0;
  int status = -1;
  std::ifstream result(board.path("peak.txt"));
  if (!(result >> kib >> status) || status != 0) {
    fail(launch.arguments.front() + " did not end well under peak_memory");
  }
  return kib;
}

// The highest of a few peaks of each side, each run on a restored board.
void measurePeaks(const Options& options, const Board& board, const Launch& program,
                  const Launch& reference, Samples& samples) {
  // The board is restored before every run because a run takes the new call and moves on; a second
  // one on the same files would do less work and show a lower peak.
  constexpr int kPeakRuns = 3;
  for (int run = 0; run < kPeakRuns; ++run) {
    board.restore();
    samples.programPeak = std::max(samples.programPeak, peakOf(options, board, program));
    board.restore();
    samples.referencePeak = std::max(samples.referencePeak, peakOf(options, board, reference));
  }
}

// Node 1's run against `reference`, alternating, each on a restored board; then their peaks.
Samples againstReference(const Options& options, const Board& board, const Launch& reference,
                         int rounds) {
  // The history has to be read before any run. One untimed run is then checked in full, because
  // the timed rounds test only the exit status and would not notice a program that found no new
  // caller.
  std::string history = board.read(historyName(1));
  Launch run = programRun(options, board, 1);
  board.restore();
  expectCallerTaken(board, 1, history, runOnce(run));
  Samples samples;
  // Restoring lies outside the measured time, as the seconds come from the launch alone. A run
  // that ends badly throws before its time is stored.
  auto timed = [&](const Launch& launch, std::vector<double>& times) {
    board.restore();
    Cost cost = runOnce(launch);
    expectStatus(cost, launch.arguments.front());
    times.push_back(cost.seconds);
  };
  alternate(
      rounds, [&] { timed(run, samples.program); }, [&] { timed(reference, samples.reference); });
  measurePeaks(options, board, run, reference, samples);
  return samples;
}

Samples typicalRun(const Options& options, const std::string& directory, bool flush) {
  Board board(directory, flush);
  setUpTypicalNodes(board, 1, 100);
  Launch cat{{toolPath("cat"), "NODE1.CFG", "NODE1.POS", "NODE1.LOG", "morvidan.dat"},
             board.directory()};
  return againstReference(options, board, cat, options.rounds);
}

// The system calls of one typical run as `strace -c -f` counts them (the total of its table),
// on a restored board; -1 where strace is not installed.
long typicalRunSystemCalls(const Options& options, const std::string& directory) {
  // Without strace the case is not an error: the -1 becomes a row that reads "no strace" with its
  // goal not met, and the other cases still run.
  std::string strace;
  try {
    strace = toolPath("strace");
  } catch (const std::runtime_error&) {
    return -1;
  }
  Board board(directory, false);
  setUpTypicalNodes(board, 1, 100);
  std::string history = board.read(historyName(1));
  board.restore();
  Launch traced{
      {strace, "-f", "-c", "-o", board.path("calls.txt"), options.program, configurationName(1)},
      board.directory()};
  // A run that gave up early would make few system calls and pass the limit, so the count is used
  // only after the traced run is shown to have taken its caller.
  expectCallerTaken(board, 1, history, runOnce(traced));
  // The last line: "100.00    0.000123    1    223    5    total".
  std::ifstream table(board.path("calls.txt"));
  std::string line;
  std::string total;
  while (std::getline(table, line)) {
    if (line.find(" total") != std::string::npos) total = line;
  }
  std::vector<std::string> fields;
  std::size_t at = 0;
  // Splits at runs of blanks. After the last field end is npos; substr then takes the rest of the
  // line, and the next search from npos finds nothing and ends the loop.
  while ((at = total.find_first_not_of(' ', at)) != std::string::npos) {
    std::size_t end = total.find(' ', at);
    fields.push_back(total.substr(at, end - at));
    at = end;
  }
  // Percent, seconds, microseconds a call, calls, errors (left out when none), "total".
  if (fields.size() < 5) fail("no total in strace's table: " + total);
  // The calls are the fourth field whether or not the errors column is there: both "100.00
  // 0.000123 1 223 total" and the form with a 5 before "total" give 223. An empty total has no
  // fields and has failed above.
  return std::stol(fields[3]);
}

Samples catchUp(const Options& options, const std::string& directory, std::uint64_t& length) {
  Board board(directory, false);
  length = setUpCatchUp(board, options.catchUpBytes);
  // The count goes to a real file because GNU grep may stop at its first match when it writes to
  // /dev/null. grep also ends with status 1 when nothing matches, so the log must hold at least
  // one such line for the rounds to pass.
  Launch grep{{toolPath("grep"), "-cF", " Time Logged: ", "NODE1.LOG"},
              board.directory(),
              board.path("count.txt")};
  Samples samples = againstReference(options, board, grep, options.catchUpRounds);
  // On a tmpfs the log takes up memory, by default about 100 MB, so it is removed before the later
  // cases run.
  fs::remove(board.path("NODE1.LOG"));
  return samples;
}

// Every node pushed its caller: none of the nine callers stored before is left.
void expectNoCallerLost(const Board& board) {
  // If two nodes had read the same store and one had overwritten the other's push, only eight
  // callers would have moved out and one STORED CALLER would remain.
  if (board.read("morvidan.dat").find("STORED CALLER") != std::string::npos) {
    fail("nodes started together lost a caller");
  }
}

// Both sides are the program itself here: program holds the nine runs started together, reference
// the same nine in sequence.
Samples nineNodes(const Options& options, const std::string& directory, bool flush) {
  Board board(directory, flush);
  setUpTypicalNodes(board, kNodes, 100);
  std::vector<std::string> histories;
  for (int node = 1; node <= kNodes; ++node) histories.push_back(board.read(historyName(node)));
  // The clock covers the first start to the last finish. It is read before the checks, so reading
  // nine histories is not counted. Results are matched by position, node n at index n - 1.
  auto together = [&] {
    double begun = monotonicSeconds();
    std::vector<Started> started;
    for (int node = 1; node <= kNodes; ++node)
      started.push_back(start(programRun(options, board, node)));
    std::vector<Cost> costs;
    for (const Started& one : started) costs.push_back(finish(one));
    double seconds = monotonicSeconds() - begun;
    for (int node = 1; node <= kNodes; ++node) {
      expectCallerTaken(board, node, histories[node - 1], costs[node - 1]);
    }
    expectNoCallerLost(board);
    return seconds;
  };
  auto oneAfterAnother = [&] {
    double begun = monotonicSeconds();
    for (int node = 1; node <= kNodes; ++node) {
      expectStatus(runOnce(programRun(options, board, node)), "morvidan");
    }
    return monotonicSeconds() - begun;
  };
  Samples samples;
  // Halving a single round would give 0 rounds and no samples for the median, so at least one is
  // run. printTable repeats this formula in its heading, and the two must stay the same.
  alternate(
      std::max(1, options.rounds / 2),
      [&] {
        board.restore();
        samples.program.push_back(together());
      },
      [&] {
        board.restore();
        samples.reference.push_back(oneAfterAnother());
      });
  return samples;
}

// Holds the store lock as another node would, for as long as it lives.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) {
    // O_CLOEXEC matters: a lock of this kind belongs to the open file, not to the process, so a
    // launched node that inherited the descriptor would keep the lock alive after this object is
    // gone.
    descriptor_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Zeroing leaves the length at 0, which means up to the end of the file, and the process id at
    // 0, which open-file-description locks require. The request does not wait: a lock held
    // elsewhere fails at once.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (descriptor_ < 0 || fcntl(descriptor_, F_OFD_SETLK, &whole) != 0) {
      fail(path + ": cannot take the lock: " + std::strerror(errno));
    }
  }
  // A copy would close the same descriptor twice and release the lock while the other object still
  // counts on it.
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() { close(descriptor_); }

 private:
  int descriptor_ = -1;
};

struct Waits {
  std::vector<double> cpu;
  double wall = 0;
};

Waits waitOutRetries(const Options& options, const std::string& directory) {
  Board board(directory, false);
  setUpTypicalNodes(board, options.waiters, 100);
  board.restore();
  // Taken after the restore and before the first start, so every node finds the store locked from
  // its beginning. It is declared after the board and so released before the board goes.
  HeldLock lock(board.path("morvidan.lck"));
  double begun = monotonicSeconds();
  std::vector<Started> started;
  // The nodes wait at the same time, so the wall time is about that of one wait, however many
  // waiters are asked for.
  for (int node = 1; node <= options.waiters; ++node) {
    started.push_back(start(programRun(options, board, node)));
  }
  Waits waits;
  for (int node = 1; node <= options.waiters; ++node) {
    Cost cost = finish(started[node - 1]);
    expectStatus(cost, "morvidan");
    // The logged error proves that the node really met the lock and gave up; without it a quick
    // run would pass for a cheap wait.
    if (board.read(errorLogName(node)).find("file error # 70") == std::string::npos) {
      fail("a node that waited out its retries logged no file error # 70");
    }
    waits.cpu.push_back(cost.cpuSeconds);
  }
  waits.wall = monotonicSeconds() - begun;
  return waits;
}

Row comparison(const std::string& what, const Samples& samples, double goal,
               const std::string& goalText) {
  double program = median(samples.program);
  double reference = median(samples.reference);
  // The ratio is of the two medians: 12 ms against 10 ms prints 1.20x, which meets a goal of 1.5
  // and misses 1.0. The goal is held against the unrounded ratio, so 1.004 prints as 1.00x and
  // still misses 1.0. A reference of 0 gives 0 instead of a division by zero.
  double ratio = reference > 0 ? program / reference : 0;
  return {what,     milliseconds(program), milliseconds(reference), format("%.2fx", ratio),
          goalText, ratio <= goal};
}

std::string machine() {
  std::string model;
  std::ifstream cpu("/proc/cpuinfo");
  for (std::string line; std::getline(cpu, line);) {
    // Only the first processor's entry is used. The name starts two characters past the colon's
    // position, after the blank; where the file has no such entry, the model stays empty.
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  utsname system{};
  uname(&system);
  return model + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " processors, Linux " +
         system.release;
}

void printTable(const Options& options, const std::vector<Row>& rows) {
  char date[32];
  std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  std::printf("Morvidan benchmark, %s%s%s\n", date, options.label.empty() ? "" : ", ",
              options.label.c_str());
  std::printf("%s\n", machine().c_str());
  std::printf("tmpfs: %s (%s); disk: %s (%s)\n", options.tmpfs.c_str(),
              fileSystemOf(options.tmpfs).c_str(), options.disk.c_str(),
              fileSystemOf(options.disk).c_str());
  std::printf("medians of %d alternating rounds (catch-up %d, nine nodes %d)\n\n", options.rounds,
              options.catchUpRounds, std::max(1, options.rounds / 2));
  std::printf("| case | morvidan | reference | ratio | goal | met |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const Row& row : rows) {
    std::printf("| %s | %s | %s | %s | %s | %s |\n", row.what.c_str(), row.program.c_str(),
                row.reference.c_str(), row.ratio.c_str(), row.goal.c_str(), row.met ? "yes" : "no");
  }
}

std::string scratchIn(const std::string& parent, const std::string& tag) {
  std::string pattern = parent + "/morvidan-bench-" + tag + "-XXXXXX";
  // mkdtemp writes the chosen name over the six X's, so it needs a writable, null-terminated
  // buffer and the X's at the very end. The unique name is what lets benchMain delete the whole
  // directory afterwards.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) fail(pattern + ": " + std::strerror(errno));
  return name.data();
}

std::vector<Row> measure(const Options& options, const std::string& tmpfs,
                         const std::string& disk) {
  std::vector<Row> rows;
  // Progress goes to stderr, so that stdout carries nothing but the table.
  std::fprintf(stderr, "typical run, tmpfs...\n");
  Samples fast = typicalRun(options, tmpfs + "/typical", false);
  rows.push_back(comparison("typical run (one new call, tmpfs) vs `cat` of its input files", fast,
                            1.0, "<= 1.0x"));
  if (options.typicalOnly) return rows;
  std::fprintf(stderr, "typical run, disk...\n");
  Samples slow = typicalRun(options, disk + "/typical", true);
  rows.push_back(
      comparison("typical run on a disk-backed directory vs `cat` there", slow, 1.5, "<= 1.5x"));
  std::fprintf(stderr, "system calls of a typical run...\n");
  constexpr long kMostSystemCalls = 185;
  long calls = typicalRunSystemCalls(options, tmpfs + "/calls");
  rows.push_back({"system calls of a typical run (`strace -c -f`, tmpfs)",
                  calls < 0 ? "no strace" : std::to_string(calls), "", "",
                  "<= " + std::to_string(kMostSystemCalls),
                  calls >= 0 && calls <= kMostSystemCalls});
  std::fprintf(stderr, "catch-up...\n");
  // catchUp fills this in while setting up its board, so it must be read only after that call.
  // Megabytes are decimal: 100,000,000 bytes in 0.05 s show as 2000 MB/s.
  std::uint64_t length = 0;
  Samples big = catchUp(options, tmpfs + "/catch-up", length);
  double megabytes = static_cast<double>(length) / 1e6;
  Row catchUpRow = comparison(
      format("%.0f MB", megabytes) + " catch-up vs `grep -cF ' Time Logged: '` (output to a file)",
      big, 1.0, "<= 1.0x");
  catchUpRow.program += format(" (%.0f MB/s)", megabytes / median(big.program));
  catchUpRow.reference += format(" (%.0f MB/s)", megabytes / median(big.reference));
  rows.push_back(catchUpRow);
  // Flat: the catch-up may hold no more than a few pages beyond what a typical run holds.
  constexpr long kFlatSlackKiB = 64;
  // Three conditions must hold together. With a typical peak of 1,500 KiB the catch-up may reach
  // 1,564; 1,600 fails as not flat although it is below 2,048.
  rows.push_back({"peak resident memory, typical run / catch-up (`cat` / `grep`)",
                  mebibytes(fast.programPeak) + " / " + mebibytes(big.programPeak),
                  mebibytes(fast.referencePeak) + " / " + mebibytes(big.referencePeak), "",
                  "< 2 MiB, flat in the log's size",
                  fast.programPeak < 2048 && big.programPeak < 2048 &&
                      big.programPeak <= fast.programPeak + kFlatSlackKiB});
  std::fprintf(stderr, "nine nodes, tmpfs...\n");
  rows.push_back(
      comparison("nine nodes started together vs the same nine runs one after another "
                 "(tmpfs)",
                 nineNodes(options, tmpfs + "/nine", false), 0.5, "<= 0.5x"));
  std::fprintf(stderr, "nine nodes, disk...\n");
  rows.push_back(
      comparison("nine nodes started together vs the same nine runs one after another "
                 "(disk-backed)",
                 nineNodes(options, disk + "/nine", true), 0.5, "<= 0.5x"));
  if (options.retries) {
    std::fprintf(stderr, "a run that waits out its retries (about 40 s)...\n");
    Waits waits = waitOutRetries(options, tmpfs + "/retries");
    // Only processor time is judged, against 10 ms; the wall time is shown for information.
    double cpu = median(waits.cpu);
    rows.push_back({"a run that waits out its five retries (processor time)",
                    milliseconds(cpu) + " CPU", format("%.1f s wall", waits.wall), "", "< 10 ms",
                    cpu < 0.010});
  }
  return rows;
}

const char* kUsage =
    "Usage: morvidan_bench --program PATH --peak-memory PATH --disk DIR [--tmpfs DIR]\n"
    "                      [--rounds N] [--catch-up-rounds N] [--catch-up-bytes N]\n"
    "                      [--waiters N]"
    " [--no-retries] [--typical-only] [--label TEXT]\n"
    "Runs the program at PATH on boards made in DIR (disk-backed) and the tmpfs directory\n"
    "(default /dev/shm) against cat and grep, and prints the table of medians and ratios;\n"
    "peak memory is measured through the peak_memory program at its PATH.\n";

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    // Moves i on to the value, so the loop does not take it for the next option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(option + " needs a value");
      return argv[++i];
    };
    if (option == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (option == "--program") {
      // Made absolute because every launch runs in a board's directory.
      options.program = fs::absolute(value()).string();
    } else if (option == "--peak-memory") {
      options.peakMemory = fs::absolute(value()).string();
    } else if (option == "--tmpfs") {
      options.tmpfs = fs::absolute(value()).string();
    } else if (option == "--disk") {
      options.disk = fs::absolute(value()).string();
    } else if (option == "--label") {
      options.label = value();
    } else if (option == "--rounds") {
      options.rounds = std::stoi(value());
    } else if (option == "--catch-up-rounds") {
      options.catchUpRounds = std::stoi(value());
    } else if (option == "--catch-up-bytes") {
      options.catchUpBytes = std::stoull(value());
    } else if (option == "--waiters") {
      options.waiters = std::stoi(value());
    } else if (option == "--no-retries") {
      options.retries = false;
    } else if (option == "--typical-only") {
      options.typicalOnly = true;
    } else {
      fail("unknown option " + option);
    }
  }
  if (options.program.empty() || options.disk.empty() || options.peakMemory.empty()) {
    fail("--program, --peak-memory and --disk are needed");
  }
  if (options.rounds < 1 || options.catchUpRounds < 1 || options.waiters < 1) {
    fail("counts must be 1 or more");
  }
  return options;
}

}  // namespace

int benchMain(int argc, char** argv) {
  // Declared outside the try block so that the cleanup sees them after an exception. Each stays
  // empty until its directory exists, and an empty one is passed over below.
  std::string tmpfs;
  std::string disk;
  int status = 0;
  try {
    Options options = parseOptions(argc, argv);
    if (fileSystemOf(options.tmpfs) != "tmpfs") {
      std::fprintf(stderr, "morvidan_bench: warning: %s is no tmpfs\n", options.tmpfs.c_str());
    }
    // The directory must exist before it is examined, or its file system would read "unknown" and
    // the warning could not appear. Both warnings let the run go on.
    fs::create_directories(options.disk);
    if (fileSystemOf(options.disk) == "tmpfs") {
      std::fprintf(stderr, "morvidan_bench: warning: %s is a tmpfs\n", options.disk.c_str());
    }
    tmpfs = scratchIn(options.tmpfs, "tmpfs");
    disk = scratchIn(options.disk, "disk");
    std::vector<Row> rows = measure(options, tmpfs, disk);
    printTable(options, rows);
  } catch (const std::exception& failed) {
    std::fprintf(stderr, "morvidan_bench: %s\n", failed.what());
    status = 1;
  }
  // The error-code form keeps a failed cleanup from throwing outside the try block and hiding the
  // status.
  std::error_code ignored;
  if (!tmpfs.empty()) fs::remove_all(tmpfs, ignored);
  if (!disk.empty()) fs::remove_all(disk, ignored);
  return status;
}

}  // namespace morvidan::bench

int main(int argc, char** argv) { return morvidan::bench::benchMain(argc, argv); }
