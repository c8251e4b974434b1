#include "feed/position_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace morvidan::feed {
namespace {

Positions threeHistories() {
  Positions positions;
  positions.length = 36857106;
  positions.device = 2049;
  positions.inode = 99;
  positions.lastSeq = 100406;
  positions.histories["/bbs/HISTORY1.TXT"] = {
      2049, 1234, 7690, 7781, {12468866066476657154ull, 0, 18446744073709551615ull}};
  positions.histories["/bbs/HISTORY2.TXT"] = {2049, 1235, 0, 91, {}};
  positions.histories["/elsewhere/HISTORY3.TXT"] = {31, 7, 182, 273, {8643999238327545297ull}};
  return positions;
}

// The file as earlier versions of the program wrote it: a record reads it, and writes the
// same, so that a board may go back to one of them.
TEST(PositionFileTest, LayoutIsTheOneEarlierVersionsWrote) {
  const std::string earlier =
      "{\"device\":2049,\"histories\":{\"/bbs/HISTORY1.TXT\":{\"device\":2049,\"end\":7781,"
      "\"inode\":1234,\"recent\":[12468866066476657154,0,18446744073709551615],\"start\":7690},"
      "\"/bbs/HISTORY2.TXT\":{\"device\":2049,\"end\":91,\"inode\":1235,\"recent\":[],"
      "\"start\":0},\"/elsewhere/HISTORY3.TXT\":{\"device\":31,\"end\":273,\"inode\":7,"
      "\"recent\":[8643999238327545297],\"start\":182}},\"inode\":99,\"lastSeq\":100406,"
      "\"length\":36857106}\n";
  EXPECT_EQ(positionsText(threeHistories()), earlier);
  EXPECT_EQ(readPositions(earlier), threeHistories());
  EXPECT_EQ(positionsText(Positions{}),
            "{\"device\":0,\"histories\":{},\"inode\":0,\"lastSeq\":0,\"length\":0}\n");
}

// Whatever the history files' paths, and in whatever JSON form the object is written (by hand,
// by another tool), the positions read back are the ones written.
TEST(PositionFileTest, PositionsComeBackFromTheirTextInAnyJsonForm) {
  std::vector<Positions> cases = {Positions{}, threeHistories()};
  for (std::string name : {"/b b/\"quoted\".txt", "/bbs/back\\slash", "/bbs/HIST\xc3\x96RY.TXT",
                           "/bbs/tab\there", "/bbs/del\x7f"}) {
    Positions positions = threeHistories();
    positions.histories[name] = {1, 2, 3, 4, {5, 6}};
    cases.push_back(positions);
  }
  for (const Positions& positions : cases) {
    std::string text = positionsText(positions);
    SCOPED_TRACE(text);
    EXPECT_EQ(readPositions(text), positions);
    std::string pretty = nlohmann::json::parse(text).dump(2);
    EXPECT_EQ(readPositions(pretty), positions) << pretty;
    std::string reordered = nlohmann::ordered_json::parse(pretty).dump();
    EXPECT_EQ(readPositions(reordered), positions);
  }
}

TEST(PositionFileTest, TornOrForeignTextHoldsNoPositions) {
  std::string text = positionsText(threeHistories());
  for (std::size_t length = 0; length + 1 < text.size(); ++length) {
    EXPECT_FALSE(readPositions(text.substr(0, length)).has_value()) << text.substr(0, length);
  }
  for (std::string foreign : {"", "1234\n", "[]", "{\"device\":2049}",
                              "{\"device\":\"2049\",\"histories\":{},\"inode\":0,\"lastSeq\":0,"
                              "\"length\":0}",
                              "{\"device\":0,\"histories\":{\"/bbs/H\":{}},\"inode\":0,"
                              "\"lastSeq\":0,\"length\":0}"}) {
    EXPECT_FALSE(readPositions(foreign).has_value()) << foreign;
  }
}

// The quick reading of the program's own layout agrees with the JSON parser on the text
// positionsText writes and on every text one byte away from it.
TEST(PositionFileTest, QuickReadingAgreesWithTheJsonParserOnEveryNearbyText) {
  std::string text = positionsText(threeHistories());
  ASSERT_EQ(readPositions(text), readPositionsAsJson(text));
  for (std::size_t at = 0; at <= text.size(); ++at) {
    std::vector<std::string> nearby;
    if (at < text.size()) nearby.push_back(std::string(text).erase(at, 1));
    for (char byte : {' ', '0', '1', '9', '"', '\\', ',', ':', '[', ']', '{', '}', '\n', '\x80'}) {
      nearby.push_back(std::string(text).insert(at, 1, byte));
      if (at < text.size()) nearby.push_back(std::string(text).replace(at, 1, 1, byte));
    }
    for (const std::string& near : nearby) {
      ASSERT_EQ(readPositions(near), readPositionsAsJson(near)) << near;
    }
  }
}

}  // namespace
}  // namespace morvidan::feed
