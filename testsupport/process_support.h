#pragma once

// Running the real program, build/morvidan, on boards in scratch directories: the board's files,
// the command lines that start one or several nodes under a time bound, and the checks that a
// file the program wrote is whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef MORVIDAN_BINARY
#error "MORVIDAN_BINARY must name the program under test"
#endif

namespace morvidan::process {

namespace fs = std::filesystem;

/// What the program prints on a run that gets as far as its end.
inline const std::string kRunOutput = "Morvidan 2.0\r\n\r\n\r\n";
/// What it prints for an empty command line.
inline const std::string kUsageOutput =
    "Morvidan 2.0\r\n\r\nNo configuration file specified.\r\n"
    "Use MORVIDAN NODEx.CFG for command line. See the documentation.\r\n\r\n";

/// The user id and group id that runs the program when a test needs permission bits to count.
inline constexpr int kUnprivilegedId = 65534;

inline std::string binaryPath() { return MORVIDAN_BINARY; }
inline fs::path exampleBoard() { return fs::path(MORVIDAN_SOURCE_DIR) / "example" / "board"; }

/// The text as one word for bash, in single quotes.
inline std::string shellQuote(std::string_view text) {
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

inline std::optional<std::string> readFile(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

/// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view tag) {
    std::random_device seed;
    std::mt19937_64 random(
        seed() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[24];
      std::snprintf(suffix, sizeof suffix, "%012llx",
                    static_cast<unsigned long long>(random() & 0xffffffffffffULL));
      fs::path candidate =
          fs::temp_directory_path() / ("morvidan-" + std::string(tag) + "-" + suffix);
      std::error_code error;
      if (fs::create_directory(candidate, error)) {
        path_ = candidate;
        return;
      }
    }
    ADD_FAILURE() << "no scratch directory could be made";
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    if (path_.empty()) return;
    std::error_code error;
    // A test may have taken every permission away; give them back so everything can go.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_symlink(error)) continue;
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path_, error);
  }

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

/// The end of one command run through bash.
struct ProcessResult {
  int exitCode = -1;  // 137 when the time bound killed it
  std::string out;
  std::string err;
  double seconds = 0;
};

/// Runs `script` with bash under a time bound (SIGKILL to the whole process group), standard
/// input from /dev/null, standard output and error into files under `ioDir`.
inline ProcessResult runBash(const fs::path& ioDir, const std::string& script,
                             double timeoutSeconds) {
  static int serial = 0;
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
  if (status != 0) ADD_FAILURE() << "the shell could not be run: " << status;
  result.out = readFile(outFile).value_or("");
  result.err = readFile(errFile).value_or("");
  result.exitCode = std::atoi(readFile(codeFile).value_or("-1").c_str());
  std::error_code error;
  for (const std::string& file : {outFile, errFile, codeFile}) fs::remove(file, error);
  return result;
}

/// Whether the program under test carries a sanitizer's runtime, which needs file handles of its
/// own.
inline bool binaryHasSanitizers() {
  static const bool sanitized =
      std::system(
          ("grep -qa -e __asan_init -e __ubsan_handle " + shellQuote(binaryPath())).c_str()) == 0;
  return sanitized;
}

/// Whether the test runs as root, so that permission bits do not bind it.
inline bool runningAsRoot() {
  static const bool root = std::system("test \"$(id -u)\" -eq 0") == 0;
  return root;
}

/// The command prefix that runs a program without root's powers: empty when the test is not
/// root, setpriv to the unprivileged user when it is; nullopt when that is impossible.
inline std::optional<std::string> unprivilegedPrefix() {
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
    return setpriv + " ";
  }();
  return prefix;
}

/// One caller as the store keeps it.
struct Caller {
  std::string onTime;
  std::string name;
  std::string offTime;
  std::string comment;
  std::string node;

  bool operator==(const Caller&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Caller& caller) {
  return out << "{" << caller.onTime << "|" << caller.name << "|" << caller.offTime << "|"
             << caller.comment << "|" << caller.node << "}";
}

/// The lines of a text made only of CR LF lines; nullopt for a partial last line, a lone CR or
/// a lone LF.
inline std::optional<std::vector<std::string>> crlfLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(0, end);
    if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    lines.emplace_back(line);
    text.remove_prefix(end + 2);
  }
  return lines;
}

/// A field as reading gives it back: leading blanks and tabs and trailing blanks removed.
inline std::string readBack(std::string_view field) {
  std::size_t start = field.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  std::size_t end = field.find_last_not_of(' ');
  return std::string(field.substr(start, end + 1 - start));
}

/// The records of a store text of 45 whole lines, fields as a run reads them back.
inline std::optional<std::vector<Caller>> parseStore(std::string_view text) {
  auto lines = crlfLines(text);
  if (!lines || lines->size() != 45) return std::nullopt;
  std::vector<Caller> records;
  for (std::size_t i = 0; i < 45; i += 5) {
    const auto& l = *lines;
    records.push_back({readBack(l[i]), readBack(l[i + 1]), readBack(l[i + 2]), readBack(l[i + 3]),
                       readBack(l[i + 4])});
  }
  return records;
}

/// The store text of nine records, one field a line.
inline std::string storeText(const std::vector<Caller>& records) {
  std::string text;
  for (const Caller& caller : records) {
    for (const std::string* field :
         {&caller.onTime, &caller.name, &caller.offTime, &caller.comment, &caller.node}) {
      text += *field + "\r\n";
    }
  }
  return text;
}

/// The caller as the run that finds it has it: the name keeps the blank before " [" from the
/// caller log (it is gone once the record has been read back from the store).
inline Caller asFound(Caller caller) {
  caller.name += " ";
  return caller;
}

/// Nine stored callers of node "S", newest first.
inline std::vector<Caller> nineStoredCallers() {
  std::vector<Caller> records;
  for (int i = 1; i <= 9; ++i) {
    std::string n = std::to_string(i);
    records.push_back({"09:0" + n, "STORED " + n, "09:1" + n, "", "S"});
  }
  return records;
}

/// A caller line of the bulletin and the history.
inline std::string callerLine(const Caller& caller) {
  auto pad = [](const std::string& text, std::size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
  };
  return "@0E@" + caller.onTime + " @0F@" + pad(caller.name, 30) + "@0E@" + caller.offTime +
         " @0A@" + pad(caller.comment, 20) + "@0C@ node " + caller.node;
}

/// The bulletin's lines before and after the ten caller lines.
inline std::vector<std::string> bulletinHead() {
  const std::string rule(70, '\xc4');
  return {"@CLS@@0E@            Welcome @0C@@USER@@0E@ !!!",
          "",
          "@0B@     Why not make a friend? @0F@@PREVON@@0B@ was the",
          "      last caller. Write them a note and say Hi !!!",
          "",
          std::string(27, ' ') + "@4E@MORVIDAN@0C@",
          rule,
          "  ON              NAME               OFF         COMMENTS",
          rule};
}
inline std::vector<std::string> bulletinTail() { return {"", "@PAUSE@"}; }

/// The whole bulletin showing the ten callers, newest first.
inline std::string bulletinText(const std::vector<Caller>& ten) {
  std::string text;
  for (const std::string& line : bulletinHead()) text += line + "\r\n";
  for (const Caller& caller : ten) text += callerLine(caller) + "\r\n";
  for (const std::string& line : bulletinTail()) text += line + "\r\n";
  return text;
}

/// A caller line as the bulletin and the history hold it.
inline const std::regex& callerLinePattern() {
  static const std::regex pattern(
      "@0E@[^@]{0,5} @0F@[^@]{0,30} *@0E@[^@]{0,5} @0A@[^@]{0,20} *@0C@ node [^\r\n]*");
  return pattern;
}

/// An error-log line.
inline const std::regex& errorLinePattern() {
  static const std::regex pattern(
      "(general|file) error # [0-9]+  at [0-2][0-9]:[0-5][0-9]:[0-5][0-9]  "
      "[01][0-9]-[0-3][0-9]-[0-9]{4}");
  return pattern;
}

inline testing::AssertionResult isWholeStore(const std::optional<std::string>& text) {
  if (!text) return testing::AssertionFailure() << "no store";
  if (!parseStore(*text))
    return testing::AssertionFailure() << "store not 45 whole lines:\n" << *text;
  return testing::AssertionSuccess();
}

inline testing::AssertionResult isWholeBulletin(const std::optional<std::string>& text) {
  if (!text) return testing::AssertionFailure() << "no bulletin";
  auto lines = crlfLines(*text);
  if (!lines || lines->size() != 21) {
    return testing::AssertionFailure() << "bulletin not 21 whole lines:\n" << *text;
  }
  std::vector<std::string> head = bulletinHead(), tail = bulletinTail();
  for (std::size_t i = 0; i < head.size(); ++i) {
    if ((*lines)[i] != head[i]) return testing::AssertionFailure() << "bulletin line " << i + 1;
  }
  for (std::size_t i = 9; i < 19; ++i) {
    if (!std::regex_match((*lines)[i], callerLinePattern())) {
      return testing::AssertionFailure() << "bulletin caller line " << i + 1 << ": " << (*lines)[i];
    }
  }
  if ((*lines)[19] != tail[0] || (*lines)[20] != tail[1]) {
    return testing::AssertionFailure() << "bulletin tail";
  }
  return testing::AssertionSuccess();
}

/// Missing, or whole CR LF lines that all match `pattern`.
inline testing::AssertionResult holdsWholeLines(const std::optional<std::string>& text,
                                                const std::regex& pattern) {
  if (!text) return testing::AssertionSuccess();
  auto lines = crlfLines(*text);
  if (!lines) return testing::AssertionFailure() << "partial line in:\n" << *text;
  for (const std::string& line : *lines) {
    if (!std::regex_match(line, pattern)) return testing::AssertionFailure() << "line: " << line;
  }
  return testing::AssertionSuccess();
}

/// The position file's text for a caller log of `length` bytes (below 10,000,000).
inline std::string positionText(std::uintmax_t length) {
  return " " + std::to_string(length) + " \r\n";
}

/// A caller's entry line in the caller log.
inline std::string entryLine(const Caller& caller) {
  return caller.onTime + " " + caller.name + " [" + caller.node + "] 2400 bps" +
         (caller.comment == "Welcome new user" ? " [NEWUSER]" : "");
}

/// The names of the temporaries that the program writes a replacement into.
inline bool isTemporaryName(const std::string& name) {
  static const std::regex pattern("\\..+\\.[0-9]+\\.[0-9]+\\.tmp");
  return std::regex_match(name, pattern);
}

/// How the program is started.
struct RunOptions {
  std::string args = "node1.cfg";
  /// Shell commands run before it, in the subshell that starts it (ulimit, trap).
  std::string setUp;
  /// Without root's powers, so that permission bits count.
  bool unprivileged = false;
  /// Sends Ctrl+C to it every 50 ms, which ends each retry pause at once.
  bool shortPauses = false;
  double timeoutSeconds = 30;

  RunOptions& withArgs(std::string text) {
    args = std::move(text);
    return *this;
  }
  RunOptions& withSetUp(std::string commands) {
    setUp = std::move(commands);
    return *this;
  }
  RunOptions& asUnprivileged(bool on = true) {
    unprivileged = on;
    return *this;
  }
  RunOptions& withShortPauses(bool on = true) {
    shortPauses = on;
    return *this;
  }
  RunOptions& withTimeout(double seconds) {
    timeoutSeconds = seconds;
    return *this;
  }
};

/// A board directory: the board's files in `dir()`, the program's console output beside it.
class Board {
 public:
  explicit Board(std::string_view tag) : scratch_(tag) {
    dir_ = scratch_.path() / "board";
    fs::create_directory(dir_);
  }

  const fs::path& dir() const { return dir_; }
  fs::path path(const std::string& name) const { return dir_ / name; }
  std::optional<std::string> read(const std::string& name) const { return readFile(path(name)); }
  void write(const std::string& name, std::string_view text) const { writeFile(path(name), text); }

  /// A copy of the example board.
  void copyExample() const {
    fs::copy(exampleBoard(), dir_,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  /// Node n with NODEn.CFG, a caller log of one old line NODEn.LOG, its position NODEn.POS
  /// behind that line, the shared BULLETIN.BBS and its own HISTORYn.TXT.
  void addNode(int node) const {
    std::string n = std::to_string(node);
    write("NODE" + n + ".CFG", "NODE" + n + ".LOG\r\nBULLETIN.BBS\r\nHISTORY" + n + ".TXT\r\nNODE" +
                                   n + ".POS\r\n" + n + "\r\n");
    write("NODE" + n + ".LOG", "OLD LINE\r\n");
    write("NODE" + n + ".POS", positionText(10));
  }

  /// Appends a call to node n's caller log: a separator, the entry and the log-off line.
  void logCall(int node, const Caller& caller) const {
    std::string name = "NODE" + std::to_string(node) + ".LOG";
    std::string log = read(name).value_or("");
    log += "----------------------------------------\r\n" + entryLine(caller) + "\r\n";
    if (!caller.offTime.empty()) log += caller.offTime + " Time Logged: 12\r\n";
    write(name, log);
  }

  /// The length of a file, for the position the program saves.
  std::uintmax_t sizeOf(const std::string& name) const { return fs::file_size(path(name)); }

  /// Every regular file of the board directory by name, with its content.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.is_regular_file()) {
        files[entry.path().filename().string()] = readFile(entry.path()).value_or("");
      }
    }
    return files;
  }

  /// Names in the board directory that are neither listed nor the store's lock file.
  std::vector<std::string> strayNames(const std::vector<std::string>& known) const {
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

  /// Hands the board directory and everything in it to the unprivileged user.
  void handToUnprivilegedUser() const {
    if (!runningAsRoot()) return;
    std::string id = std::to_string(kUnprivilegedId);
    std::string command = "chown -R " + id + ":" + id + " " + shellQuote(dir_.string());
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
  }

  /// The program started in the board directory.
  ProcessResult run(const RunOptions& options = {}) const {
    std::string program;
    if (options.unprivileged) program += unprivilegedPrefix().value_or("");
    program += shellQuote(binaryPath()) + (options.args.empty() ? "" : " " + options.args);
    // The set-up applies to the program alone, not to the shell that sends it Ctrl+C.
    std::string alone = "(\nexec </dev/null\n" + options.setUp + "\nexec " + program + "\n)";
    std::string started =
        options.shortPauses
            ? alone +
                  " & p=$!\n"
                  "until [ ! -e /proc/$p ] || (( 0x$(sed -n 's/^SigCgt:[[:space:]]*//p' "
                  "/proc/$p/status 2>/dev/null || echo 0) & 2 )); do sleep 0.005; done\n"
                  "while kill -0 $p 2>/dev/null; do sleep 0.05; kill -INT $p 2>/dev/null; "
                  "done\nwait $p\n"
            : alone + "\n";
    // The program's output goes through pipes, so that a file-size limit set for it does not
    // bind what records its output.
    std::string script = "set -o pipefail\ncd " + shellQuote(dir_.string()) + " || exit 99\n{ (\n" +
                         started + ") 2>&1 >&3 3>&- | cat >&2 3>&- ; } 3>&1 | cat\n";
    return runBash(scratch_.path(), script, options.timeoutSeconds);
  }

  /// A bash script run in the board directory, with the program's path in $B.
  ProcessResult runScript(const std::string& script, double timeoutSeconds = 30) const {
    return runBash(scratch_.path(),
                   "B=" + shellQuote(binaryPath()) + "\ncd " + shellQuote(dir_.string()) +
                       " || exit 99\n" + script,
                   timeoutSeconds);
  }

  /// Nodes started at the same moment: each waits at a gate that opens once all are started.
  /// Each node's console output goes to its own file; the exit codes are returned in order.
  std::vector<ProcessResult> runTogether(const std::vector<int>& nodes,
                                         double timeoutSeconds = 30) const {
    const fs::path io = scratch_.path();
    const fs::path gate = io / "gate";
    std::error_code error;
    fs::remove(gate, error);
    std::string script = "cd " + shellQuote(dir_.string()) + " || exit 99\n";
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
    EXPECT_EQ(all.exitCode, 0) << "the nodes did not all end in time";
    std::vector<ProcessResult> results;
    for (int node : nodes) {
      std::string file = (io / ("node" + std::to_string(node))).string();
      ProcessResult result;
      result.exitCode = std::atoi(readFile(file + ".rc").value_or("-1").c_str());
      result.out = readFile(file + ".out").value_or("");
      result.err = readFile(file + ".err").value_or("");
      for (const char* extension : {".rc", ".out", ".err"}) fs::remove(file + extension, error);
      results.push_back(result);
    }
    return results;
  }

 private:
  ScratchDir scratch_;
  fs::path dir_;
};

/// The date and time of day the error log would show now in a zone `offsetSeconds` east of UTC.
struct LogClock {
  std::string date;  // mm-dd-yyyy
  int secondOfDay = 0;
};
inline LogClock clockEastOfUtc(int offsetSeconds) {
  std::time_t shifted = std::time(nullptr) + offsetSeconds;
  std::tm time = *std::gmtime(&shifted);
  char date[16];
  std::strftime(date, sizeof date, "%m-%d-%Y", &time);
  return {date, (time.tm_hour * 60 + time.tm_min) * 60 + time.tm_sec};
}

}  // namespace morvidan::process
