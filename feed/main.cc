#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "feed/command_line.h"
#include "feed/feed_program.h"

namespace {

// Through C's streams rather than C++'s: a record runs after every call, and the standard
// streams' locale costs more to set up than a record's own work.
void writeTo(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// The status, or a failure when what went to standard output did not all reach it (a full
// disk), as for any other file the program cannot write.
int afterOutput(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::string error = std::strerror(errno);
  writeTo(stderr, "morvidan-feed: cannot write standard output: " + error + "\n");
  return morvidan::feed::kFailed;
}

}  // namespace

// morvidan-feed: the board's callers in a dated journal, and its views for the web.
int main(int argc, char** argv) {
  using namespace morvidan::feed;
  std::string error;
  std::optional<FeedOptions> options =
      parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    writeTo(stderr, "morvidan-feed: " + error + "\nTry 'morvidan-feed --help'.\n");
    return kBadUsage;
  }
  if (options->command == Command::help) {
    writeTo(stdout, usageText());
    return afterOutput(kDone);
  }
  if (options->command == Command::version) {
    writeTo(stdout, "morvidan-feed " MORVIDAN_VERSION "\n");
    return afterOutput(kDone);
  }
  int status = runFeed(
      *options, [](std::string_view text) { writeTo(stdout, text); },
      [](std::string_view text) { writeTo(stderr, text); });
  return afterOutput(status);
}
