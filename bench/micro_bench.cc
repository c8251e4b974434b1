// micro_bench: Google Benchmark timings of the text-file layer's inner work on the real host:
// reading a caller log line by line and looking for its markers, reading the fields of the
// configuration, store and position files, writing and reading numbers, and the cost of
// opening and replacing a small file. They guide the work; the table of bench/run.sh judges it.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/caller_log_maker.h"
#include "platform/linux_host.h"
#include "textfile/channels.h"
#include "textfile/number_text.h"
#include "textfile/reader.h"
#include "textfile/writer.h"

namespace morvidan::bench {

namespace {

constexpr int kChannel = 3;
constexpr std::uint64_t kLogBytes = 4'000'000;

std::uint64_t logLength = 0;

void writeText(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
}

// The files every benchmark reads, in the current directory.
void makeFiles() {
  logLength = writeCallerLog("NODE1.LOG", kLogBytes, 1, 1);
  writeText("NODE1.CFG", "NODE1.LOG\r\nBULLETIN.BBS\r\nHISTORY1.TXT\r\nNODE1.POS\r\n1\r\n");
  writeText("NODE1.POS", " 4000123 \r\n");
  std::string store;
  for (int i = 0; i < 9; ++i) {
    store += "12:3" + std::to_string(i) + "\r\nCALLER NUMBER " + std::to_string(i) + " \r\n12:5" +
             std::to_string(i) + "\r\n" + (i % 3 ? "" : "Welcome new user") + "\r\n" +
             std::to_string(i + 1) + "\r\n";
  }
  writeText("morvidan.dat", store);
}

void readLines(benchmark::State& state) {
  LinuxHost host;
  Channels channels(host);
  for (auto _ : state) {
    channels.openChannel("NODE1.LOG", kChannel, OpenMode::input);
    while (!channels.atEnd(kChannel)) benchmark::DoNotOptimize(readLine(channels, kChannel));
    channels.closeChannel(kChannel);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * logLength));
}
BENCHMARK(readLines);

// What a catch-up does with every line behind the caller's entry.
void readLinesForMarkers(benchmark::State& state) {
  LinuxHost host;
  Channels channels(host);
  std::size_t found = 0;
  for (auto _ : state) {
    channels.openChannel("NODE1.LOG", kChannel, OpenMode::input);
    while (!channels.atEnd(kChannel)) {
      std::string line = readLine(channels, kChannel);
      if (line.find(" UPLOAD") != std::string::npos) ++found;
      if (line.find(" Time Logged: ") != std::string::npos) ++found;
    }
    channels.closeChannel(kChannel);
  }
  benchmark::DoNotOptimize(found);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * logLength));
}
BENCHMARK(readLinesForMarkers);

// The same, as the program does it: the lines holding a text are found in the read-ahead block.
void scanForMarkers(benchmark::State& state) {
  static constexpr std::string_view kMarks[] = {" UPLOAD", " Time Logged: "};
  LinuxHost host;
  Channels channels(host);
  std::size_t found = 0;
  for (auto _ : state) {
    channels.openChannel("NODE1.LOG", kChannel, OpenMode::input);
    scanMarkedLines(channels, kChannel, kMarks,
                    [&](std::string_view, unsigned marks) { found += marks; });
    channels.closeChannel(kChannel);
  }
  benchmark::DoNotOptimize(found);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * logLength));
}
BENCHMARK(scanForMarkers);

// One read statement of five text fields per record, as the configuration and the store have.
void readFiveFieldRecords(benchmark::State& state, const char* name, int records) {
  LinuxHost host;
  Channels channels(host);
  std::string values[5];
  for (auto _ : state) {
    channels.openChannel(name, 1, OpenMode::input);
    for (int record = 0; record < records; ++record) {
      readFields(channels, 1, {&values[0], &values[1], &values[2], &values[3], &values[4]});
    }
    channels.closeChannel(1);
  }
  benchmark::DoNotOptimize(values);
}
BENCHMARK_CAPTURE(readFiveFieldRecords, configuration, "NODE1.CFG", 1);
BENCHMARK_CAPTURE(readFiveFieldRecords, store, "morvidan.dat", 9);

void readPositionField(benchmark::State& state) {
  LinuxHost host;
  Channels channels(host);
  float position = 0;
  for (auto _ : state) {
    channels.openChannel("NODE1.POS", 2, OpenMode::input);
    readFields(channels, 2, {&position});
    channels.closeChannel(2);
  }
  benchmark::DoNotOptimize(position);
}
BENCHMARK(readPositionField);

// Positions as a catch-up saves them, fractions and exponents as other numbers have them.
const std::vector<float> kNumbers{1,         4096, 9999999,    10000000, 12345678, 16777216,
                                  104857600, 0.5f, 0.0001234f, 1e-8f,    -5,       123456.7f};

void formatSingles(benchmark::State& state) {
  for (auto _ : state) {
    for (float value : kNumbers) benchmark::DoNotOptimize(formatSingle(value));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kNumbers.size()));
}
BENCHMARK(formatSingles);

void formatIntegers(benchmark::State& state) {
  for (auto _ : state) {
    for (std::int16_t value : {0, 5, 53, 62, 70, -5, 32767, -32768}) {
      benchmark::DoNotOptimize(formatInteger(value));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 8));
}
BENCHMARK(formatIntegers);

void parseNumbers(benchmark::State& state) {
  const std::vector<std::string> texts{" 1 ",    "4000123", "1.234568E+07", ".5",
                                       "&HFFFF", "12abc",   "-1E-08",       "1.048576E+08"};
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(parseNumber(text));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(parseNumbers);

// Opening an input names the file through the host: completion, lookup, open, close.
void openAndClose(benchmark::State& state) {
  LinuxHost host;
  Channels channels(host);
  for (auto _ : state) {
    channels.openChannel("NODE1.CFG", 1, OpenMode::input);
    channels.closeChannel(1);
  }
}
BENCHMARK(openAndClose);

// The position save: a small file replaced whole, flushed and renamed into place.
void replacePositionFile(benchmark::State& state) {
  LinuxHost host;
  Channels channels(host);
  Writer writer(channels);
  for (auto _ : state) {
    channels.openChannel("NODE1.OUT", 6, OpenMode::output);
    writer.selectOutput(6);
    writer.writeSingle(4000123, LineEnd::yes);
    channels.closeChannel(6);
  }
}
BENCHMARK(replacePositionFile);

}  // namespace

}  // namespace morvidan::bench

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const char* parent = std::getenv("BENCH_TMPFS");
  std::string pattern = std::string(parent ? parent : "/dev/shm") + "/morvidan-micro-XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
    std::perror(pattern.c_str());
    return 1;
  }
  morvidan::bench::makeFiles();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
  return 0;
}
