#include "watch/log_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/run.h"
#include "app/store.h"
#include "testsupport/fake_board.h"
#include "testsupport/fake_host.h"
#include "watch/call_end.h"
#include "watch/node_files.h"

namespace morvidan::watch {
namespace {

using namespace std::chrono_literals;

std::string lines(const std::vector<std::string>& texts) {
  std::string text;
  for (const std::string& line : texts) text += line + "\r\n";
  return text;
}

const std::string kReady = lines({"----------", "15:00 NODE 1 READY FOR CALLS"});

// A call as the board writes it: the separator, the caller's line, what the caller did, the
// log-off line, then (unless `closed` is false) the separator and the ready line.
std::string call(const std::string& name, const std::string& logOff = "14:59",
                 const std::vector<std::string>& middle = {}, bool closed = true) {
  std::vector<std::string> texts{"----------", "14:50 " + name + " [1] 9600 bps"};
  texts.insert(texts.end(), middle.begin(), middle.end());
  texts.push_back(logOff + " Time Logged: 9");
  return lines(texts) + (closed ? kReady : "");
}

// A board of one node on the fake host, with a store of nine callers and an empty log.
struct Board {
  FakeHost host;
  explicit Board(const std::string& directory = "C:\\BBS") {
    host.currentDirectoryName = directory;
    host.setFile("NODE1.CFG",
                 lines({"NODE1.LOG", "BULLETIN.BBS", "HISTORY1.TXT", "NODE1.POS", "1"}));
    host.setFile("NODE1.LOG", "");
    host.setFile("NODE1.POS", " 1 \r\n");
    host.setFile("MORVIDAN.DAT", process::storeText(nineStoredCallers()));
  }
  void append(const std::string& bytes) {
    host.setFile("NODE1.LOG", host.file("NODE1.LOG").value_or("") + bytes);
  }
  std::string file(const std::string& name) const { return host.file(name).value_or("<none>"); }
};

TEST(LogViewTest, HoldsTheLogsBytesAtTheirOffsetsAndTheNodesValues) {
  Board board;
  // A value that must be quoted to read back: the view's configuration keeps it.
  board.host.setFile("NODE1.CFG", lines({"NODE1.LOG", "BULLETIN.BBS", "HISTORY1.TXT", "NODE1.POS",
                                         "\"NODE, ONE\""}));
  const std::string log = call("JOHN DOE") + call("ANN LEE");
  board.append(log);
  WatchedNode node = readNode(board.host, "NODE1.CFG");
  const ViewNames names = viewNamesFor("/srv/bbs/NODE1.CFG");
  const std::size_t from = call("JOHN DOE").size() - 1;
  const std::size_t end = log.size() - kReady.size();
  std::string why;
  ASSERT_TRUE(writeView(board.host, node, names, from, end, why)) << why;
  const std::string view = board.file(names.log);
  ASSERT_EQ(view.size(), end);
  EXPECT_EQ(view.substr(from), log.substr(from, end - from));
  EXPECT_EQ(view.substr(0, from), std::string(from, '\0'));
  WatchedNode viewed = readNode(board.host, names.configuration);
  EXPECT_EQ(viewed.config.callerLogPath, names.log);
  EXPECT_EQ(viewed.config.bulletinPath, "BULLETIN.BBS");
  EXPECT_EQ(viewed.config.historyPath, "HISTORY1.TXT");
  EXPECT_EQ(viewed.config.positionPath, "NODE1.POS");
  EXPECT_EQ(viewed.config.nodeLabel, "NODE, ONE");
  EXPECT_EQ(board.host.openHandles(), 0u);
}

TEST(LogViewTest, NamesNoBoardFileAndKeepsNodesApart) {
  const ViewNames one = viewNamesFor("/srv/bbs/NODE1.CFG");
  const ViewNames two = viewNamesFor("/srv/bbs/NODE2.CFG");
  // No DOS program makes a name that starts with a dot.
  EXPECT_EQ(one.configuration.rfind('.', 0), 0u);
  EXPECT_EQ(one.log.rfind('.', 0), 0u);
  EXPECT_NE(one.log, one.configuration);
  EXPECT_NE(one.log, two.log);
  EXPECT_EQ(one.log, viewNamesFor("/srv/bbs/NODE1.CFG").log);
}

TEST(LogViewTest, RefusesALogThatNoLongerHoldsTheCall) {
  Board board;
  board.append(call("JOHN DOE"));
  WatchedNode node = readNode(board.host, "NODE1.CFG");
  const ViewNames names = viewNamesFor("NODE1.CFG");
  std::string why;
  EXPECT_FALSE(writeView(board.host, node, names, 0, call("JOHN DOE").size() + 10, why));
  EXPECT_FALSE(why.empty());
  board.host.removeFile("NODE1.LOG");
  EXPECT_FALSE(writeView(board.host, node, names, 0, 10, why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(board.host.openHandles(), 0u);
}

// A piece of a board's log: its bytes, whether a call ends with it (the board by hand then
// runs the node), and whether the watcher looks at the log after it.
struct Piece {
  std::string bytes;
  bool callEnds = true;
  bool watcherLooks = false;
};

struct BacklogCase {
  std::string name;
  std::vector<Piece> pieces;
  long recorded;  // callers the runs by hand record
};

void PrintTo(const BacklogCase& c, std::ostream* out) { *out << c.name; }

// Looks at the node's log and runs every call the watch finds ended, each through a view that
// ends where the call ends, as the watcher does. Each look is two seconds after the last:
// longer than the settling period, far shorter than the quiet period.
void catchUp(Board& board, NodeWatch& watch, Clock::time_point& now) {
  const WatchedNode node = readNode(board.host, "NODE1.CFG");
  const ViewNames names = viewNamesFor("NODE1.CFG");
  for (int runs = 0; runs < 100; ++runs) {
    watch.looked(lookAtLog(board.host, node.config), now);
    now += 2s;
    const Decision decision = watch.decide(now);
    if (decision.verdict != Verdict::run) return;
    std::string why;
    ASSERT_TRUE(writeView(board.host, node, names, watch.lastLook()->readFrom, decision.runTo, why))
        << why;
    watch.runStarted();
    runMorvidan(board.host, names.configuration);
    watch.runEnded();
  }
  FAIL() << "the node was run over and over";
}

class BacklogTest : public ::testing::TestWithParam<BacklogCase> {};

// The oracle: the board's files are what running the node by hand after each call makes.
TEST_P(BacklogTest, RecordsEachCallAsRunningTheNodeAfterItDoes) {
  const BacklogCase& c = GetParam();
  Board byHand;
  Board watched;
  NodeWatch watch(30s, 1s);
  Clock::time_point now{};
  for (const Piece& piece : c.pieces) {
    byHand.append(piece.bytes);
    if (piece.callEnds) runMorvidan(byHand.host, "NODE1.CFG");
    watched.append(piece.bytes);
    if (piece.watcherLooks) catchUp(watched, watch, now);
  }
  catchUp(watched, watch, now);
  const std::string history = byHand.file("HISTORY1.TXT");
  ASSERT_EQ(std::count(history.begin(), history.end(), '\n'), c.recorded) << history;
  for (const char* name : {"HISTORY1.TXT", "MORVIDAN.DAT", "BULLETIN.BBS", "1.err"}) {
    EXPECT_EQ(watched.file(name), byHand.file(name)) << c.name << ": " << name;
  }
}

// A board directory as deep as the store's completed name allows (C:\...\MORVIDAN.DAT, 129
// characters): the run by hand records there, and so must the runs through the view.
TEST(BacklogTest, RecordsEachCallWhereverARunFindsTheStore) {
  const std::string deepest = "C:\\" + std::string(129 - 4 - kStoreName.size(), 'D');
  Board byHand(deepest);
  Board watched(deepest);
  for (const std::string& bytes : {call("CALLER ONE", "14:51"), call("CALLER TWO", "14:52")}) {
    byHand.append(bytes);
    runMorvidan(byHand.host, "NODE1.CFG");
    watched.append(bytes);
  }
  NodeWatch watch(30s, 1s);
  Clock::time_point now{};
  catchUp(watched, watch, now);
  const std::string history = byHand.file("HISTORY1.TXT");
  ASSERT_EQ(std::count(history.begin(), history.end(), '\n'), 2) << history;
  EXPECT_EQ(watched.file("HISTORY1.TXT"), history);
  EXPECT_EQ(watched.file("1.err"), "<none>");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BacklogTest,
    ::testing::Values(
        BacklogCase{"five calls that ended while the watcher was stopped",
                    {{call("CALLER ONE", "14:51")},
                     {call("CALLER TWO", "14:52")},
                     {call("CALLER THREE", "14:53")},
                     {call("CALLER FOUR", "14:54")},
                     {call("CALLER FIVE", "14:55")}},
                    5},
        BacklogCase{"calls without the board's closing lines",
                    {{call("CALLER ONE", "14:51", {}, false)},
                     {call("CALLER TWO", "14:52", {"14:52 CALLER TWO read mail"}, false)},
                     {call("CALLER THREE", "14:53", {}, false)}},
                    3},
        BacklogCase{"new users, uploads, an illegal log-in, a board event and a dropped call",
                    {{call("NEW ONE [NEWUSER]", "14:51")},
                     {lines({"----------", "14:51 A LINE WITHOUT A NAME'S END"}) + kReady},
                     {call("UPLOADER", "14:52", {"14:52 UPLOADER UPLOAD GAME.ZIP"})},
                     {lines({"----------", "14:53 ILLEGAL LOGIN ATTEMPT BY X"}) + kReady},
                     {lines({"----------", "14:54 NIGHTLY EVENT RAN"}), false},
                     {lines({"----------", "14:55 DROPPED [1] 2400 bps"}) + kReady},
                     {call("LAST ONE", "14:59")}},
                    4},
        BacklogCase{"a 0x1A mark written with a call's end: the next call is lost by hand too",
                    {{call("CALLER ONE", "14:51", {}, false) + "\x1a"},
                     {call("CALLER TWO", "14:52")},
                     {call("CALLER THREE", "14:53")},
                     {call("CALLER FOUR", "14:54")}},
                    3},
        BacklogCase{"a 0x1A mark inside a call, watched as it comes",
                    {{call("CALLER ONE", "14:51"), true, true},
                     {lines({"----------", "14:52 CALLER TWO [1] 9600 bps"}) + "\x1a" +
                          lines({"14:52 Time Logged: 9"}) + kReady,
                      true, true},
                     {call("CALLER THREE", "14:53"), true, true},
                     {call("CALLER FOUR", "14:54"), true, true}},
                    4},
        BacklogCase{"an ended call and a call under way at start: the call under way waits",
                    {{call("CALLER ONE", "14:51")},
                     {call("CALLER TWO", "14:52")},
                     {lines({"----------", "14:53 CALLER THREE [1] 9600 bps"}), false, true},
                     {lines({"14:53 CALLER THREE read mail"}), false, true},
                     {lines({"14:58 Time Logged: 5"}) + kReady}},
                    3},
        BacklogCase{"the log-off line in pieces, the separator and ready line apart",
                    {{call("CALLER ONE", "14:51"), true, true},
                     {lines({"----------", "14:52 CALLER TWO [1] 9600 bps"}) + "14:52 Time Lo",
                      false, true},
                     {"gged: 9\r", false, true},
                     {"\n----------\r", false, true},
                     {"\n15:00 NODE 1 READY FOR CALLS\r\n", true, true},
                     {call("CALLER THREE", "14:53"), true, true}},
                    3},
        BacklogCase{"a backlog ending in a call under way, then more calls",
                    {{call("CALLER ONE", "14:51")},
                     {lines({"----------", "14:52 CALLER TWO [1] 9600 bps"}), false, true},
                     {lines({"14:52 Time Logged: 3"}) + kReady},
                     {call("CALLER THREE", "14:53")},
                     {call("CALLER FOUR", "14:54"), true, true}},
                    4}),
    [](const ::testing::TestParamInfo<BacklogCase>& info) {
      return "Case" + std::to_string(info.index);
    });

}  // namespace
}  // namespace morvidan::watch
