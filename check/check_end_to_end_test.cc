// The real morvidan-check on copies of the example board: each set-up mistake with its own
// sentence and exit status 1, the untouched board sound with 0, and no file changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "testsupport/process_support.h"

#ifndef MORVIDAN_CHECK_BINARY
#error "MORVIDAN_CHECK_BINARY must name the checker under test"
#endif

namespace morvidan::process {
namespace {

// Every file and directory under the board, with its bytes and permission bits.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string key = fs::relative(entry.path(), dir).string();
    std::string perms = std::to_string(static_cast<int>(entry.symlink_status().permissions()));
    files[key] = perms + ":" + readFile(entry.path()).value_or("(not a file)");
  }
  return files;
}

std::string withoutCr(std::string text) {
  std::erase(text, '\r');
  return text;
}

ProcessResult runCheck(const fs::path& workDir, const fs::path& ioDir, const std::string& args,
                       bool unprivileged = false) {
  std::string command = "cd " + shellQuote(workDir.string()) + " && ";
  if (unprivileged) command += unprivilegedPrefix().value_or("");
  command += shellQuote(MORVIDAN_CHECK_BINARY) + " " + args;
  return runBash(ioDir, command, 30);
}

struct Fault {
  const char* name;
  std::function<void(const Board&)> make;
  std::string expected;  // the line that tells this fault, as printed
  bool unprivileged = false;
  std::string args = "NODE1.CFG";
  bool fromEmptyDirectory = false;
};

TEST(CheckEndToEndTest, TheUntouchedExampleBoardIsSound) {
  Board board("check-sound");
  board.copyExample();
  const auto before = snapshot(board.dir());
  for (const char* configuration : {"NODE1.CFG", "node2.cfg"}) {
    ProcessResult result = runCheck(board.dir(), board.dir().parent_path(), configuration);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // First the file system the store is on, then the verdict.
    std::string store = fs::canonical(board.dir() / "MORVIDAN.DAT").string();
    EXPECT_EQ(result.out.rfind(store + ": is on ", 0), 0u) << result.out;
    EXPECT_TRUE(result.out.ends_with(std::string(".\n") + configuration + ": the node is sound.\n"))
        << result.out;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2);
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(snapshot(board.dir()), before);
  // What the checker calls sound, a run takes without a failure.
  ProcessResult run = board.run();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(board.read("1.err")) << *board.read("1.err");
  EXPECT_TRUE(board.read("BULLETIN.BBS"));
}

TEST(CheckEndToEndTest, EachSetUpMistakeIsOneSentenceAndExitStatusOne) {
  const Fault faults[] = {
      {"LF-only configuration",
       [](const Board& b) { b.write("NODE1.CFG", withoutCr(*b.read("NODE1.CFG"))); },
       "NODE1.CFG: lines end in LF only; the program needs CR LF. Fix: sed -i 's/$/\\r/' "
       "NODE1.CFG"},
      {"LF-only store",
       [](const Board& b) { b.write("MORVIDAN.DAT", withoutCr(*b.read("MORVIDAN.DAT"))); },
       "morvidan.dat: lines end in LF only; the program needs CR LF. Fix: sed -i 's/$/\\r/' "
       "MORVIDAN.DAT"},
      {"LF-only caller log",
       [](const Board& b) { b.write("NODE1.LOG", withoutCr(*b.read("NODE1.LOG"))); },
       "NODE1.LOG: lines end in LF only; the program needs CR LF. Fix: sed -i 's/$/\\r/' "
       "NODE1.LOG"},
      {"store of 44 lines",
       [](const Board& b) {
         std::string store = *b.read("MORVIDAN.DAT");
         b.write("MORVIDAN.DAT", store.substr(0, store.rfind("\r\n", store.size() - 3) + 2));
       },
       "morvidan.dat: holds 44 of the 45 lines a store needs (nine callers of five lines each); "
       "every run retries for 25 seconds, then logs file error # 62 and loses the call. Fix: "
       "printf '\\r\\n%.0s' $(seq 1) >> MORVIDAN.DAT"},
      {"missing position file", [](const Board& b) { fs::remove(b.path("NODE1.POS")); },
       "NODE1.POS: does not exist; the next run logs general error # 53 and the one after it "
       "general error # 63, and both calls are lost. Fix: printf '1\\r\\n' > NODE1.POS"},
      {"missing store", [](const Board& b) { fs::remove(b.path("MORVIDAN.DAT")); },
       "morvidan.dat: does not exist in the current directory "},
      {"missing caller log", [](const Board& b) { fs::remove(b.path("NODE1.LOG")); },
       "NODE1.LOG: does not exist; every run logs general error # 53 and takes no caller."},
      {"unwritable bulletin",
       [](const Board& b) {
         b.write("BULLETIN.BBS", "@CLS@\r\n");
         b.handToUnprivilegedUser();
         fs::permissions(b.path("BULLETIN.BBS"),
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       "BULLETIN.BBS: cannot be written by this user. Fix: chmod u+w BULLETIN.BBS or run the "
       "node as the file's owner.",
       true},
      {"label naming a missing directory",
       [](const Board& b) {
         std::string configuration = *b.read("NODE1.CFG");
         b.write("NODE1.CFG", configuration.substr(0, configuration.size() - 3) + "LOGS\\1\r\n");
       },
       "NODE1.CFG: the node label \"LOGS\\1\" puts the error log \"LOGS\\1.err\" in a directory "
       "that does not exist;"},
      {"run from a directory that holds no store", [](const Board&) {},
       "morvidan.dat: is not in the current directory ", false, "", true},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    // As root the check runs as an unprivileged user, for whom permission bits count.
    if (fault.unprivileged && !unprivilegedPrefix()) {
      ADD_FAILURE() << "this case needs a user without root's powers (setpriv to "
                    << kUnprivilegedId << ")";
      continue;
    }
    Board board("check-fault");
    board.copyExample();
    fault.make(board);
    const auto before = snapshot(board.dir());
    fs::path workDir = board.dir();
    std::string args = fault.args;
    if (fault.fromEmptyDirectory) {
      workDir = board.dir().parent_path() / "elsewhere";
      fs::create_directory(workDir);
      args = shellQuote((board.dir() / "NODE1.CFG").string());
    }
    ProcessResult result = runCheck(workDir, board.dir().parent_path(), args, fault.unprivileged);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out.find("sound"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(fault.expected), std::string::npos)
        << "wanted: " << fault.expected << "\ngot:\n"
        << result.err;
    // Every problem is one line: the file, a colon, one sentence.
    std::istringstream lines(result.err);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_NE(line.find(": "), std::string::npos) << line;
    }
    EXPECT_EQ(snapshot(board.dir()), before);
  }
}

TEST(CheckEndToEndTest, ExplainsAnErrorLogCodeByCode) {
  Board board("check-explain");
  const int codes[] = {5, 52, 53, 62, 63, 70, 75};
  std::string log;
  for (int code : codes)
    log += "general error # " + std::to_string(code) + "  at 14:31:07  12-22-2026\r\n";
  board.write("1.err", log);
  ProcessResult result = runCheck(board.dir(), board.dir().parent_path(), "--explain 1.err");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  for (int code : codes) {
    std::string line = "general error # " + std::to_string(code) +
                       "  at 14:31:07  12-22-2026\n    " + std::to_string(code) + " ";
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
  }
  EXPECT_EQ(result.out.find("does not write"), std::string::npos) << result.out;
  EXPECT_EQ(*board.read("1.err"), log);
}

}  // namespace
}  // namespace morvidan::process
