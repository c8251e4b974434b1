/*
 * Turns each test request into bash text, runs it under a time bound and hands back exit status,
 * output and error as strings. Every run passes through runBash, which lets the shell write three
 * files and then reads and deletes them; a Board keeps these in its scratch directory, one level
 * above the board itself, so listings of the board do not show them. Board::run, runScript and
 * runTogether differ only in the script they build. Questions about the machine or the binary are
 * answered once per process and cached in function statics, or fixed at build time.
 */
#include "testsupport/process_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#ifndef MORVIDAN_BINARY
#error "MORVIDAN_BINARY must name the program under test"
#endif

namespace morvidan::process {

std::string binaryPath() { return MORVIDAN_BINARY; }
std::string withoutUnnamedFilesPath() { return MORVIDAN_WITHOUT_UNNAMED_FILES; }
fs::path exampleBoard() { return fs::path(MORVIDAN_SOURCE_DIR) / "example" / "board"; }

// Record 1 is {"09:01", "STORED 1", "09:11", "", "S"}. The times are built by appending one digit,
// so the count cannot pass 9 without spoiling them.
std::vector<Caller> nineStoredCallers() {
  std::vector<Caller> records;
  for (int i = 1; i <= 9; ++i) {
    std::string n = std::to_string(i);
    records.push_back({"09:0" + n, "STORED " + n, "09:1" + n, "", "S"});
  }
  return records;
}

// Nothing can be escaped inside single quotes, so each quote in the text closes the string, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text becomes '', still one
// word.
std::string shellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// A regular file that cannot be opened also gives nullopt, so callers cannot tell it from a
// missing one.
std::optional<std::string> readFile(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

ScratchDir::ScratchDir(std::string_view tag) {
  std::random_device seed;
  std::mt19937_64 random(seed() ^ static_cast<std::uint64_t>(
                                      std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%012llx",
                  static_cast<unsigned long long>(random() & 0xffffffffffffULL));
    fs::path candidate =
        fs::temp_directory_path() / ("morvidan-" + std::string(tag) + "-" + suffix);
    std::error_code error;
    // create_directory returns false for a directory that already exists, so one left by another
    // process is not taken over; the loop draws a new suffix instead.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  ADD_FAILURE() << "no scratch directory could be made";
}

ScratchDir::~ScratchDir() {
  // The path is empty when the constructor found no directory; there is then nothing to remove.
  if (path_.empty()) return;
  std::error_code error;
  // A test may have taken every permission away; give them back so everything can go.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  // The iterator opens a directory only when it is incremented, so giving back an entry's
  // permissions in the loop body comes in time for the descent into it.
  for (auto it = fs::recursive_directory_iterator(path_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // fs::permissions follows links, so without this skip it would change the mode of a link's
    // target, which may lie outside the scratch directory.
    if (it->is_symlink(error)) continue;
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(path_, error);
}

ProcessResult runBash(const fs::path& ioDir, const std::string& script, double timeoutSeconds) {
  static int serial = 0;
  // The serial number gives every run in this process its own file names, even when several share
  // one directory.
  const std::string stem = (ioDir / ("run" + std::to_string(++serial))).string();
  const std::string outFile = stem + ".out", errFile = stem + ".err", codeFile = stem + ".rc";
  char bound[32];
  std::snprintf(bound, sizeof bound, "%.3f", timeoutSeconds);
  const std::string command = "timeout -s KILL " + std::string(bound) + " bash -c " +
                              shellQuote(script) + " </dev/null >" + shellQuote(outFile) + " 2>" +
                              shellQuote(errFile) + "; echo $? >" + shellQuote(codeFile);
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  ProcessResult result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // This is the status of the closing echo, not of the script. A failing or killed script still
  // leaves 0 here, and its own status is in the .rc file.
  if (status != 0) ADD_FAILURE() << "the shell could not be run: " << status;
  result.out = readFile(outFile).value_or("");
  result.err = readFile(errFile).value_or("");
  result.exitCode = std::atoi(readFile(codeFile).value_or("-1").c_str());
  std::error_code error;
  for (const std::string& file : {outFile, errFile, codeFile}) fs::remove(file, error);
  return result;
}

// The -a makes grep search the binary as text, and -q makes it answer by exit status alone. A grep
// that fails counts as no sanitizer.
bool binaryHasSanitizers() {
  static const bool sanitized =
      std::system(
          ("grep -qa -e __asan_init -e __ubsan_handle " + shellQuote(binaryPath())).c_str()) == 0;
  return sanitized;
}

bool underEmulator() {
#ifdef MORVIDAN_UNDER_EMULATOR
  return true;
#else
  return false;
#endif
}

std::string shortenPausesFunction() {
  // The first script tests the SigCgt mask with & 2 because signal n is bit n-1 and SIGINT is 2.
  // If the status file cannot be read, the mask counts as 0. The emulator's script compares the
  // first word of /proc/PID/syscall with ppoll's number; on another machine type that number is
  // "none", which matches no call, so no break is sent.
  if (!underEmulator()) {
    return "shortenPauses() {\n"
           "  until ! still $1 \"$2\" || (( 0x$(sed -n 's/^SigCgt:[[:space:]]*//p' "
           "/proc/$1/status 2>/dev/null || echo 0) & 2 )); do sleep 0.005; done\n"
           "  while still $1 \"$2\"; do sleep 0.05; still $1 \"$2\" && kill -INT $1 "
           "2>/dev/null; done\n"
           "}\n";
  }
  // The emulator makes the host's system calls, so ppoll's number is the host's.
  return "case $(uname -m) in x86_64) ppoll=271 ;; aarch64) ppoll=73 ;; *) ppoll=none ;; esac\n"
         "inPause() { local call; read -r call _ 2>/dev/null < \"/proc/$1/syscall\" && "
         "[ \"$call\" = \"$ppoll\" ]; }\n"
         "shortenPauses() {\n"
         "  while still $1 \"$2\"; do sleep 0.05; still $1 \"$2\" && inPause $1 && "
         "kill -INT $1 2>/dev/null; done\n"
         "}\n";
}

bool runningAsRoot() {
  static const bool root = std::system("test \"$(id -u)\" -eq 0") == 0;
  return root;
}

std::optional<std::string> unprivilegedPrefix() {
  // The probe runs once. An empty string means no prefix is needed, while nullopt means root's
  // powers cannot be dropped, so callers must keep the two apart.
  static const std::optional<std::string> prefix = []() -> std::optional<std::string> {
    if (!runningAsRoot()) return std::string();
    const std::string setpriv = "setpriv --reuid=" + std::to_string(kUnprivilegedId) +
                                " --regid=" + std::to_string(kUnprivilegedId) + " --clear-groups";
    // The unprivileged user must be refused what root would get: a file root reads only.
    if (std::system(("timeout -s KILL 10 " + setpriv +
                     " bash -c 'test \"$(id -u)\" -ne 0 && ! test -r /etc/shadow'"
                     " >/dev/null 2>&1")
                        .c_str()) != 0) {
      return std::nullopt;
    }
    // The trailing space lets callers put the program's name straight behind the prefix.
    return setpriv + " ";
  }();
  return prefix;
}

Board::Board(std::string_view tag) : scratch_(tag) {
  dir_ = scratch_.path() / "board";
  fs::create_directory(dir_);
}

void Board::copyExample() const {
  fs::copy(exampleBoard(), dir_,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Writes the configuration, log and position only; the bulletin and history files are named in the
// configuration but not created.
void Board::addNode(int node) const {
  std::string n = std::to_string(node);
  write("NODE" + n + ".CFG", "NODE" + n + ".LOG\r\nBULLETIN.BBS\r\nHISTORY" + n + ".TXT\r\nNODE" +
                                 n + ".POS\r\n" + n + "\r\n");
  write("NODE" + n + ".LOG", "OLD LINE\r\n");
  // "OLD LINE" and its CR LF are 8 + 2 = 10 bytes, so the position must change together with that
  // line.
  write("NODE" + n + ".POS", positionText(10));
}

void Board::logCall(int node, const Caller& caller) const {
  std::string name = "NODE" + std::to_string(node) + ".LOG";
  std::string log = read(name).value_or("");
  log += "----------------------------------------\r\n" + entryLine(caller) + "\r\n";
  // An empty offTime leaves out the log-off line, as for a caller still on line.
  if (!caller.offTime.empty()) log += caller.offTime + " Time Logged: 12\r\n";
  write(name, log);
}

// A file that cannot be read appears with empty content, and subdirectories are left out.
std::map<std::string, std::string> Board::snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = readFile(entry.path()).value_or("");
    }
  }
  return files;
}

// Unlike snapshot, this also reports subdirectories and other entries that are not regular files.
// Names are compared exactly, including case.
std::vector<std::string> Board::strayNames(const std::vector<std::string>& known) const {
  std::vector<std::string> stray;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    std::string name = entry.path().filename().string();
    if (name == "morvidan.lck" || std::find(known.begin(), known.end(), name) != known.end()) {
      continue;
    }
    stray.push_back(name);
  }
  return stray;
}

// run() does not call this, so a test that starts the program unprivileged must do so itself once
// the board's files are in place.
void Board::handToUnprivilegedUser() const {
  if (!runningAsRoot()) return;
  std::string id = std::to_string(kUnprivilegedId);
  std::string command = "chown -R " + id + ":" + id + " " + shellQuote(dir_.string());
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
}

ProcessResult Board::run(const RunOptions& options) const {
  std::string program;
  // Where no prefix is possible the program keeps the test's own powers, so a test that relies on
  // permission bits has to ask unprivilegedPrefix() first.
  if (options.unprivileged) program += unprivilegedPrefix().value_or("");
  program += shellQuote(binaryPath()) + (options.args.empty() ? "" : " " + options.args);
  // The set-up applies to the program alone, not to the shell that sends it Ctrl+C.
  std::string alone = "(\nexec </dev/null\n" + options.setUp + "\nexec " + program + "\n)";
  // The subshell replaces itself with the program through exec, so $! is the program's own number
  // and its start time stays valid for the signals. The final wait passes on its exit status.
  std::string started = options.shortPauses
                            ? kSameProcessFunctions + shortenPausesFunction() + alone +
                                  " & p=$!; s=$(startOf $p)\nshortenPauses $p \"$s\"\nwait $p\n"
                            : alone + "\n";
  // The program's output goes through pipes, so that a file-size limit set for it does not
  // bind what records its output.
  std::string script = "set -o pipefail\ncd " + shellQuote(dir_.string()) + " || exit 99\n{ (\n" +
                       started + ") 2>&1 >&3 3>&- | cat >&2 3>&- ; } 3>&1 | cat\n";
  // Descriptor 3 leads to the outer pipe: standard error is sent into the inner pipe first, then
  // standard output moves to 3, which keeps the two streams apart. With pipefail the program's
  // failure status survives both cats. Status 99 means the board directory could not be entered.
  return runBash(scratch_.path(), script, options.timeoutSeconds);
}

ProcessResult Board::runScript(const std::string& script, double timeoutSeconds) const {
  return runBash(scratch_.path(),
                 "B=" + shellQuote(binaryPath()) + "\ncd " + shellQuote(dir_.string()) +
                     " || exit 99\n" + script,
                 timeoutSeconds);
}

std::vector<ProcessResult> Board::runTogether(const std::vector<int>& nodes,
                                              double timeoutSeconds) const {
  const fs::path io = scratch_.path();
  const fs::path gate = io / "gate";
  std::error_code error;
  // A gate left by an earlier call on this board would let the first nodes start before the others
  // exist.
  fs::remove(gate, error);
  std::string script = "cd " + shellQuote(dir_.string()) + " || exit 99\n";
  // The nodes spin on the gate without sleeping, so they start close together once it opens. Node
  // numbers must differ, because they name both the output files and the shell variables holding
  // the process numbers.
  for (int node : nodes) {
    std::string n = std::to_string(node);
    std::string file = (io / ("node" + n)).string();
    script += "( until [ -e " + shellQuote(gate.string()) + " ]; do :; done; exec " +
              shellQuote(binaryPath()) + " node" + n + ".cfg </dev/null >" +
              shellQuote(file + ".out") + " 2>" + shellQuote(file + ".err") + " ) & p" + n +
              "=$!\n";
  }
  script += ": >" + shellQuote(gate.string()) + "\n";
  for (int node : nodes) {
    std::string n = std::to_string(node);
    script +=
        "wait $p" + n + "; echo $? >" + shellQuote((io / ("node" + n + ".rc")).string()) + "\n";
  }
  ProcessResult all = runBash(io, script, timeoutSeconds);
  // The script ends with an echo, so a node's own failure does not show here; a timeout gives 137.
  EXPECT_EQ(all.exitCode, 0) << "the nodes did not all end in time";
  std::vector<ProcessResult> results;
  for (int node : nodes) {
    std::string file = (io / ("node" + std::to_string(node))).string();
    ProcessResult result;
    // A node whose wait was cut off by the time bound leaves no .rc file and gets -1. Its seconds
    // stay 0, as only the whole group is timed.
    result.exitCode = std::atoi(readFile(file + ".rc").value_or("-1").c_str());
    result.out = readFile(file + ".out").value_or("");
    result.err = readFile(file + ".err").value_or("");
    for (const char* extension : {".rc", ".out", ".err"}) fs::remove(file + extension, error);
    results.push_back(result);
  }
  return results;
}

LogClock clockEastOfUtc(int offsetSeconds) {
  // Shifting the time before gmtime splits it keeps the test's own time zone out and carries the
  // date: 23:30:00 UTC with an offset of 3600 gives the next day and second 1800.
  std::time_t shifted = std::time(nullptr) + offsetSeconds;
  std::tm time = *std::gmtime(&shifted);
  char date[16];
  std::strftime(date, sizeof date, "%m-%d-%Y", &time);
  return {date, (time.tm_hour * 60 + time.tm_min) * 60 + time.tm_sec};
}

}  // namespace morvidan::process
