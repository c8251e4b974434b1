#include "check/node_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "testsupport/fake_host.h"

namespace morvidan::check {
namespace {

std::string exampleFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(MORVIDAN_SOURCE_DIR) / "example" / "board" / name,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string lfOnly(std::string text) {
  std::erase(text, '\r');
  return text;
}

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The example board on the fake host in C:\BBS, and what the user may do with its files.
struct Board {
  FakeHost host;
  std::set<std::string> unreadable;
  std::set<std::string> unwritable;
  std::set<std::string> missingDirectories;
  bool directoryWritable = true;

  Board() {
    for (const char* name : {"MORVIDAN.DAT", "NODE1.CFG", "NODE1.LOG", "NODE1.POS", "NODE2.CFG",
                             "NODE2.LOG", "NODE2.POS"}) {
      host.setFile(name, exampleFile(name));
    }
  }

  FileAccess access(const std::string& dosName) const {
    std::string key = host.fullName(dosName);
    FileAccess result;
    result.hostPath = "/" + key.substr(3);
    std::replace(result.hostPath.begin(), result.hostPath.end(), '\\', '/');
    for (const std::string& directory : missingDirectories) {
      if (key.starts_with(host.fullName(directory) + "\\")) {
        result.presence = Presence::noDirectory;
        return result;
      }
    }
    result.directoryWritable = directoryWritable;
    if (!host.file(key)) {
      result.presence = Presence::missing;
      return result;
    }
    result.presence = Presence::file;
    result.inode = std::hash<std::string>{}(key);
    result.readable = !unreadable.contains(host.fullName(key));
    result.writable = !unwritable.contains(host.fullName(key));
    return result;
  }

  std::vector<Problem> check(const std::string& configuration = "node1.cfg") {
    return checkNode(
        host, [this](const std::string& name) { return access(name); }, configuration);
  }
};

struct FaultCase {
  const char* fault;
  std::function<void(Board&)> make;
  std::string file;      // the file the problem is told about
  std::string sentence;  // a part of the sentence that tells this fault from the others
  std::string configuration = "node1.cfg";
};

std::string configurationWith(int value, const std::string& text) {
  std::vector<std::string> lines{"NODE1.LOG", "BULLETIN.BBS", "HISTORY1.TXT", "NODE1.POS", "1"};
  lines[static_cast<std::size_t>(value - 1)] = text;
  return crlfLines(lines);
}

std::string storeLines(int count) {
  return crlfLines(std::vector<std::string>(static_cast<std::size_t>(count)));
}

std::string logWith(const std::vector<std::string>& lines) { return crlfLines(lines); }

const std::string kSeparator(30, '-');

TEST(NodeCheckTest, TheExampleBoardIsSound) {
  Board board;
  EXPECT_EQ(board.check("node1.cfg"), std::vector<Problem>{});
  EXPECT_EQ(board.check("NODE2.CFG"), std::vector<Problem>{});
}

TEST(NodeCheckTest, EachFaultIsOneSentenceAboutItsFile) {
  const FaultCase cases[] = {
      {"LF-only configuration",
       [](Board& b) { b.host.setFile("NODE1.CFG", lfOnly(exampleFile("NODE1.CFG"))); }, "node1.cfg",
       "lines end in LF only; the program needs CR LF. Fix: sed -i 's/$/\\r/' "},
      {"some LF-only lines",
       [](Board& b) {
         b.host.setFile("NODE1.CFG",
                        "NODE1.LOG\r\nBULLETIN.BBS\nHISTORY1.TXT\r\nNODE1.POS\r\n1\r\n");
       },
       "node1.cfg", "1 of its lines end in LF only"},
      {"four values",
       [](Board& b) {
         b.host.setFile("NODE1.CFG", crlfLines({"NODE1.LOG", "B", "H", "NODE1.POS"}));
       },
       "node1.cfg", "holds only 4 of the five values"},
      {"an empty value", [](Board& b) { b.host.setFile("NODE1.CFG", configurationWith(3, "")); },
       "node1.cfg", "value 3, the history file, is empty"},
      {"LF-only store", [](Board& b) { b.host.setFile("MORVIDAN.DAT", std::string(45, '\n')); },
       "morvidan.dat", "lines end in LF only"},
      {"store of 44 lines", [](Board& b) { b.host.setFile("MORVIDAN.DAT", storeLines(44)); },
       "morvidan.dat", "holds 44 of the 45 lines"},
      {"store of 46 lines", [](Board& b) { b.host.setFile("MORVIDAN.DAT", storeLines(46)); },
       "morvidan.dat", "holds more than its 45 lines"},
      {"stored name too long",
       [](Board& b) {
         std::vector<std::string> lines(45);
         lines[6] = std::string(31, 'N');
         b.host.setFile("MORVIDAN.DAT", crlfLines(lines));
       },
       "morvidan.dat", "record 2 holds a name longer than 30"},
      {"missing store", [](Board& b) { b.host.removeFile("MORVIDAN.DAT"); }, "morvidan.dat",
       "does not exist in the current directory /BBS"},
      {"a run from elsewhere",
       [](Board& b) {
         b.host.currentDirectoryName = "C:\\HOME";
         b.host.makeDirectory("C:\\HOME");
       },
       "morvidan.dat", "is not in the current directory /HOME, but it is beside \\BBS\\NODE1.CFG",
       "\\BBS\\NODE1.CFG"},
      {"missing position file", [](Board& b) { b.host.removeFile("NODE1.POS"); }, "NODE1.POS",
       "does not exist; the next run logs general error # 53"},
      {"empty position file", [](Board& b) { b.host.setFile("NODE1.POS", ""); }, "NODE1.POS",
       "is empty"},
      {"position 0", [](Board& b) { b.host.setFile("NODE1.POS", " 0 \r\n"); }, "NODE1.POS",
       "holds 0; the next run logs general error # 63"},
      {"position out of range", [](Board& b) { b.host.setFile("NODE1.POS", "1E999\r\n"); },
       "NODE1.POS", "holds no usable number (Overflow)"},
      {"position beyond the log", [](Board& b) { b.host.setFile("NODE1.POS", " 5000 \r\n"); },
       "NODE1.POS", "says 5000 bytes of the caller log were read, but NODE1.LOG is only 286"},
      {"missing caller log", [](Board& b) { b.host.removeFile("NODE1.LOG"); }, "NODE1.LOG",
       "does not exist; every run logs general error # 53"},
      {"LF-only caller log",
       [](Board& b) { b.host.setFile("NODE1.LOG", lfOnly(exampleFile("NODE1.LOG"))); }, "NODE1.LOG",
       "lines end in LF only"},
      {"caller line without a bracket",
       [](Board& b) {
         b.host.setFile("NODE1.LOG", logWith({kSeparator, "14:02 JOHN DOE 2400 bps"}));
       },
       "NODE1.LOG", "has no \" [\" after the name; the run logs general error # 5"},
      {"caller line on the first of a pair",
       [](Board& b) {
         b.host.setFile("NODE1.LOG", logWith({kSeparator, "13:00 NODE 1 EVENT X",
                                              "14:02 JOHN DOE [1]", "14:31 Time Logged: 29"}));
       },
       "NODE1.LOG", "falls on the first line of a pair"},
      {"entry line of six blanks",
       [](Board& b) {
         b.host.setFile("NODE1.LOG",
                        logWith({kSeparator, "      uploaded X", "14:02 JOHN DOE [1]"}));
       },
       "NODE1.LOG", "starts with six blanks"},
      {"caller name too long",
       [](Board& b) {
         b.host.setFile("NODE1.LOG",
                        logWith({kSeparator, "14:02 " + std::string(30, 'J') + " [1]"}));
       },
       "NODE1.LOG", "is 30 characters long; the bulletin has room for 29"},
      {"name with a refused character",
       [](Board& b) { b.host.setFile("NODE1.CFG", configurationWith(2, "BULL+ETIN.BBS")); },
       "node1.cfg",
       "the name of the bulletin, \"BULL+ETIN.BBS\", holds a character the program refuses"},
      {"name too long",
       [](Board& b) { b.host.setFile("NODE1.CFG", configurationWith(3, std::string(130, 'H'))); },
       "node1.cfg", "is longer than the 129 characters"},
      {"name of a device",
       [](Board& b) { b.host.setFile("NODE1.CFG", configurationWith(2, "CONS:")); }, "node1.cfg",
       "names a device, not a file"},
      {"position file naming the caller log",
       [](Board& b) { b.host.setFile("NODE1.CFG", configurationWith(4, "node1.log")); },
       "node1.cfg",
       "the caller log and the position file are one file (\"NODE1.LOG\" and \"node1.log\"); the "
       "position save would replace the log"},
      {"bulletin naming the error log",
       [](Board& b) { b.host.setFile("NODE1.CFG", configurationWith(2, "1.ERR")); }, "node1.cfg",
       "the bulletin and the error log are one file"},
      {"label in a missing directory",
       [](Board& b) {
         b.host.setFile("NODE1.CFG", configurationWith(5, "LOGS\\1"));
         b.missingDirectories.insert("LOGS");
       },
       "node1.cfg",
       "the node label \"LOGS\\1\" puts the error log \"LOGS\\1.err\" in a directory that does not "
       "exist"},
      {"history in a missing directory",
       [](Board& b) {
         b.host.setFile("NODE1.CFG", configurationWith(3, "OLD\\H.TXT"));
         b.missingDirectories.insert("OLD");
       },
       "OLD\\H.TXT", "is in a directory that does not exist"},
      {"unwritable bulletin",
       [](Board& b) {
         b.host.setFile("BULLETIN.BBS", "x");
         b.unwritable.insert(b.host.fullName("BULLETIN.BBS"));
       },
       "BULLETIN.BBS", "cannot be written by this user"},
      {"unreadable caller log", [](Board& b) { b.unreadable.insert(b.host.fullName("NODE1.LOG")); },
       "NODE1.LOG", "cannot be read by this user"},
      {"directory closed to new files", [](Board& b) { b.directoryWritable = false; },
       "BULLETIN.BBS", "does not exist and cannot be created"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.fault);
    Board board;
    c.make(board);
    std::vector<Problem> problems = board.check(c.configuration);
    ASSERT_FALSE(problems.empty());
    bool found = false;
    for (const Problem& problem : problems) {
      if (problem.file == c.file && problem.sentence.find(c.sentence) != std::string::npos) {
        found = true;
      }
      // One sentence each: no line breaks inside, a file named, an end.
      EXPECT_EQ(problem.sentence.find('\n'), std::string::npos) << problem.sentence;
      EXPECT_FALSE(problem.file.empty());
    }
    std::string all;
    for (const Problem& problem : problems) all += problem.file + ": " + problem.sentence + "\n";
    EXPECT_TRUE(found) << all;
  }
}

TEST(NodeCheckTest, ChecksWithoutWritingAnything) {
  Board board;
  board.host.removeFile("NODE1.POS");
  board.host.setFile("MORVIDAN.DAT", storeLines(44));
  const auto before = board.host.files();
  board.check();
  EXPECT_EQ(board.host.files(), before);
  EXPECT_EQ(board.host.openHandles(), 0u);
  for (const std::string& event : board.host.events) {
    EXPECT_EQ(event.find("output"), std::string::npos) << event;
    EXPECT_EQ(event.find("append"), std::string::npos) << event;
  }
}

TEST(NodeCheckTest, ALogWithNothingNewIsNoProblem) {
  Board board;
  board.host.setFile("NODE1.POS", " 286 \r\n");
  EXPECT_EQ(board.check(), std::vector<Problem>{});
}

TEST(NodeCheckTest, BoardEventsBeforeTheCallerArePassedOverInPairs) {
  Board board;
  board.host.setFile("NODE1.LOG", logWith({kSeparator, "13:00 NODE 1 EVENT NIGHTLY", kSeparator,
                                           "13:05 NODE 1 READY FOR CALLS", kSeparator,
                                           "14:02 JOHN DOE [1]", "14:31 Time Logged: 29"}));
  EXPECT_EQ(board.check(), std::vector<Problem>{});
}

TEST(NodeCheckTest, AnLfOnlyConfigurationStopsTheCheckAtThatSentence) {
  Board board;
  board.host.setFile("NODE1.CFG", lfOnly(exampleFile("NODE1.CFG")));
  board.host.removeFile("MORVIDAN.DAT");
  std::vector<Problem> problems = board.check();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].sentence,
            "lines end in LF only; the program needs CR LF. Fix: sed -i 's/$/\\r/' NODE1.CFG");
}

TEST(NodeCheckTest, AMissingConfigurationIsTheOnlyProblemTold) {
  Board board;
  std::vector<Problem> problems = board.check("node9.cfg");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].file, "node9.cfg");
  EXPECT_NE(problems[0].sentence.find("does not exist"), std::string::npos);
}

}  // namespace
}  // namespace morvidan::check
