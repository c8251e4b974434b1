// Several nodes of one board running the real program over and over, all at once, from one
// directory: no caller may be lost or recorded twice, and no file may be left part-written.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "testsupport/process_support.h"

namespace morvidan::process {
namespace {

constexpr int kNodes = 5;

Caller callerOf(int round, int node) {
  char onTime[8], offTime[8];
  std::snprintf(onTime, sizeof onTime, "%02d:%02d", round / 60 % 24, round % 60);
  std::snprintf(offTime, sizeof offTime, "%02d:%02d", (round / 60 + 1) % 24, round % 60);
  return {onTime, "SOAK R" + std::to_string(round) + " N" + std::to_string(node), offTime,
          node == 1 ? "Welcome new user" : "", std::to_string(node)};
}

bool byName(const Caller& a, const Caller& b) { return a.name < b.name; }

TEST(SoakTest, NodesRunningTogetherRoundAfterRoundKeepEveryCallerOnce) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  Board board("soak");
  std::vector<int> nodes;
  for (int node = 1; node <= kNodes; ++node) {
    board.addNode(node);
    nodes.push_back(node);
  }
  board.write("MORVIDAN.DAT", storeText(nineStoredCallers()));
  std::vector<Caller> previous = nineStoredCallers();
  std::vector<std::string> history(kNodes + 1);

  // At least 20 rounds however loaded the machine is, then more while the time lasts.
  constexpr int kLeastRounds = 20;
  int round = 1;
  for (; round <= kLeastRounds || (round <= 2000 && Clock::now() < deadline); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<Caller> callers;
    for (int node = 1; node <= kNodes; ++node) {
      callers.push_back(callerOf(round, node));
      board.logCall(node, callers.back());
    }

    std::vector<ProcessResult> results = board.runTogether(nodes);
    for (int node = 1; node <= kNodes; ++node) {
      const ProcessResult& result = results[node - 1];
      ASSERT_EQ(result.exitCode, 0) << "node " << node;
      ASSERT_EQ(result.out, kRunOutput) << "node " << node;
      ASSERT_EQ(result.err, "") << "node " << node;
      // First, as a failure logged here tells why a later check fails.
      std::string n = std::to_string(node);
      ASSERT_FALSE(fs::exists(board.path(n + ".err")))
          << "node " << n << " logged: " << board.read(n + ".err").value_or("");
    }

    // Newest first: this round's callers in the order the nodes got the store, then the
    // store as the previous round left it.
    auto store = parseStore(board.read("MORVIDAN.DAT").value_or(""));
    ASSERT_TRUE(store.has_value()) << "the store is not 45 whole lines";
    std::vector<Caller> newest(store->begin(), store->begin() + kNodes);
    std::sort(newest.begin(), newest.end(), byName);
    std::vector<Caller> expectedNewest = callers;
    std::sort(expectedNewest.begin(), expectedNewest.end(), byName);
    ASSERT_EQ(newest, expectedNewest) << "a caller of this round is missing or doubled";
    ASSERT_EQ(std::vector<Caller>(store->begin() + kNodes, store->end()),
              std::vector<Caller>(previous.begin(), previous.begin() + (9 - kNodes)))
        << "the older records are not the previous round's";
    previous = *store;

    // The bulletin is whoever wrote last; it must be whole and show a caller of this round.
    auto bulletin = board.read("BULLETIN.BBS");
    ASSERT_TRUE(isWholeBulletin(bulletin));
    bool showsThisRound = false;
    for (const Caller& caller : callers) {
      showsThisRound |= bulletin->find(callerLine(asFound(caller))) != std::string::npos;
    }
    ASSERT_TRUE(showsThisRound) << *bulletin;

    for (int node = 1; node <= kNodes; ++node) {
      std::string n = std::to_string(node);
      history[node] += callerLine(asFound(callers[node - 1])) + "\r\n";
      ASSERT_EQ(board.read("HISTORY" + n + ".TXT"), history[node]) << "node " << n;
      ASSERT_EQ(board.read("NODE" + n + ".POS"), positionText(board.sizeOf("NODE" + n + ".LOG")))
          << "node " << n;
    }
  }
  std::vector<std::string> known;
  for (int node = 1; node <= kNodes; ++node) {
    std::string n = std::to_string(node);
    for (const std::string& name :
         {"NODE" + n + ".CFG", "NODE" + n + ".LOG", "NODE" + n + ".POS", "HISTORY" + n + ".TXT"}) {
      known.push_back(name);
    }
  }
  known.push_back("MORVIDAN.DAT");
  known.push_back("BULLETIN.BBS");
  EXPECT_EQ(board.strayNames(known), std::vector<std::string>{});
  std::printf("[ stats    ] %d rounds of %d nodes\n", round - 1, kNodes);
}

}  // namespace
}  // namespace morvidan::process
