/*
 * Turns an argument list into help or version text, an explained error log, a node check or a
 * usage error, and gives back the exit status. Options and names are sorted out first; a file is
 * looked at only once exactly one name that is not blank remains. The node check gathers the
 * problems of the node, then looks at the file system of its store, and either can make the status
 * kProblemFound.
 */
#include "check/command_line.h"

#include "app/run.h"
#include "app/store.h"
#include "check/log_explain.h"
#include "textfile/failure_code.h"

namespace morvidan::check {

namespace {

constexpr std::string_view kUsageLines =
    "Usage: morvidan-check NODE.CFG\n"
    "       morvidan-check --explain ERROR.LOG\n";

constexpr std::string_view kHelp =
    "Checks a Morvidan node before its callers are lost: runs morvidan's own run twice without\n"
    "writing (the next run on the node's files as they stand, then a run after one more call)\n"
    "and tells what those runs would log and whether they would record the call, with a fix\n"
    "for the file a run fails at; also what no run shows yet (the caller log's line ends and\n"
    "length, over-long store lines, refused names, the store's file system). Changes no\n"
    "file. Run it in the board's directory, as the user who runs the node.\n"
    "\n"
    "  NODE.CFG             check the node of this configuration file\n"
    "  --explain ERROR.LOG  print each line of an error log with its code's meaning\n"
    "  --help               print this help and exit\n"
    "  --version            print the version and exit\n"
    "\n"
    "Each problem is one line on standard error: the file, what is wrong, what to do.\n"
    "Exit status: 0 the node is sound, 1 a problem was found (or the log could not be read),\n"
    "2 bad usage. See morvidan-check(1), morvidan(1) and morvidan(5).\n";

int badUsage(std::ostream& err, const std::string& why) {
  err << "morvidan-check: " << why << "\n" << kUsageLines;
  return kBadUsage;
}

// explainLog hands back its whole text before anything is printed, so a log that cannot be read
// leaves nothing on `out`. The message shows the name as typed, while commandTail(name) is what is
// looked up.
int explain(const std::string& name, Host& host, std::ostream& out, std::ostream& err) {
  try {
    out << explainLog(host, commandTail(name));
    return kSound;
  } catch (const FailureCode& failed) {
    err << name << ": cannot be read: " << failed.message() << ".\n";
    return kProblemFound;
  }
}

int checkConfiguration(const std::string& name, Host& host, const CheckPlatform& platform,
                       std::ostream& out, std::ostream& err, const FileSystemProbe& fileSystem) {
  std::vector<Problem> problems = checkNode(host, platform, name);
  for (const Problem& problem : problems) err << problem.file << ": " << problem.sentence << "\n";
  FileAccess store = platform.access(std::string(kStoreName));
  // Without a store file there is no path of its own to probe, so the current directory stands in.
  std::string storePath = store.presence == Presence::file ? store.hostPath : ".";
  // Comes before the test of `problems`, so that a node with problems still has its file system
  // reported.
  if (!reportFileSystem(fileSystem, storePath, out, err)) return kProblemFound;
  if (!problems.empty()) return kProblemFound;
  out << name << ": the node is sound.\n";
  return kSound;
}

}  // namespace

std::string checkVersion() {
  std::string_view banner = kBanner;
  // Takes the banner's last word. With no space in the banner, rfind gives npos, npos + 1 wraps to
  // 0 and the whole banner is returned.
  return std::string(banner.substr(banner.rfind(' ') + 1));
}

// Options act in the order given: `--help -x` prints the help, `-x --help` is a usage error.
// --explain only sets a flag, so it may stand before or after the log's name.
int runCheck(const std::vector<std::string>& arguments, Host& host, const CheckPlatform& platform,
             std::ostream& out, std::ostream& err, const FileSystemProbe& fileSystem) {
  std::vector<std::string> names;
  bool explaining = false;
  bool optionsEnd = false;
  for (const std::string& argument : arguments) {
    // A lone dash and an empty argument count as names, and so does whatever follows `--`, even a
    // second `--`.
    if (optionsEnd || argument.empty() || argument[0] != '-' || argument == "-") {
      names.push_back(argument);
    } else if (argument == "--") {
      optionsEnd = true;
    } else if (argument == "--help" || argument == "-h") {
      out << kUsageLines << "\n" << kHelp;
      return kSound;
    } else if (argument == "--version") {
      out << "morvidan-check " << checkVersion() << "\n";
      return kSound;
    } else if (argument == "--explain") {
      explaining = true;
    } else {
      return badUsage(err, "unknown option " + argument);
    }
  }
  if (names.size() != 1) {
    return badUsage(err, names.empty() ? "no file named" : "more than one file named");
  }
  if (commandTail(names[0]).empty()) return badUsage(err, "the name is blank");
  return explaining ? explain(names[0], host, out, err)
                    : checkConfiguration(names[0], host, platform, out, err, fileSystem);
}

}  // namespace morvidan::check
