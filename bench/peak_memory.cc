// peak_memory: runs one program and prints its peak resident memory in KiB and its exit status.
// Linked statically and kept small, because a forked child's peak counts the pages it shared
// with its parent before exec: started from this, the figure is the program's own.
//
//   peak_memory DIRECTORY OUTPUT PROGRAM [ARGUMENT...]

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "bench/process_timer.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("Usage: peak_memory DIRECTORY OUTPUT PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  try {
    morvidan::bench::Launch launch{std::vector<std::string>(argv + 3, argv + argc), argv[1],
                                   argv[2]};
    morvidan::bench::Cost cost = morvidan::bench::runOnce(launch, morvidan::bench::StartBy::fork);
    std::printf("%ld %d\n", cost.peakKiB, cost.exitStatus);
  } catch (const std::exception& failed) {
    std::fprintf(stderr, "peak_memory: %s\n", failed.what());
    return 1;
  }
  return 0;
}
