#include "check/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testsupport/fake_host.h"

namespace morvidan::check {
namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome run(const std::vector<std::string>& arguments, FakeHost& host) {
  std::ostringstream out;
  std::ostringstream err;
  AccessProbe probe = [&host](const std::string& name) {
    FileAccess access;
    access.presence = host.file(name) ? Presence::file : Presence::missing;
    access.readable = access.writable = access.directoryWritable = true;
    return access;
  };
  int status = runCheck(arguments, host, probe, out, err);
  return {status, out.str(), err.str()};
}

TEST(CommandLineTest, UsageErrorsGoToStandardErrorWithStatusTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--frobnicate"}, {"A.CFG", "B.CFG"}, {"--explain"}, {"   "}, {"-x", "A.CFG"}};
  for (const auto& arguments : cases) {
    FakeHost host;
    Outcome outcome = run(arguments, host);
    EXPECT_EQ(outcome.status, kBadUsage);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("Usage: morvidan-check NODE.CFG"), std::string::npos);
  }
}

TEST(CommandLineTest, HelpAndVersionGoToStandardOutput) {
  FakeHost host;
  Outcome help = run({"--help"}, host);
  EXPECT_EQ(help.status, kSound);
  EXPECT_NE(help.out.find("--explain ERROR.LOG"), std::string::npos);
  EXPECT_EQ(help.err, "");
  Outcome version = run({"--version"}, host);
  EXPECT_EQ(version.status, kSound);
  EXPECT_EQ(version.out, "morvidan-check " MORVIDAN_VERSION "\n");
}

TEST(CommandLineTest, TheVersionIsTheProgramsAndThePackagesOwn) {
  EXPECT_EQ(checkVersion(), MORVIDAN_VERSION);
}

TEST(CommandLineTest, ProblemsGoToStandardErrorWithStatusOne) {
  FakeHost host;
  Outcome outcome = run({"node1.cfg"}, host);
  EXPECT_EQ(outcome.status, kProblemFound);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err.rfind("node1.cfg: does not exist", 0), 0u) << outcome.err;
}

TEST(CommandLineTest, ANameAfterDoubleDashIsAFileEvenWithADash) {
  FakeHost host;
  Outcome outcome = run({"--", "-N.CFG"}, host);
  EXPECT_EQ(outcome.status, kProblemFound);
  EXPECT_EQ(outcome.err.rfind("-N.CFG: does not exist", 0), 0u) << outcome.err;
}

TEST(CommandLineTest, ExplainPrintsTheLogAndAMissingLogIsStatusOne) {
  FakeHost host;
  host.setFile("1.err", "general error # 62  at 14:31:07  12-22-2026\r\n");
  Outcome explained = run({"--explain", "1.err"}, host);
  EXPECT_EQ(explained.status, kSound);
  EXPECT_EQ(
      explained.out.rfind("general error # 62  at 14:31:07  12-22-2026\n    62 Input past", 0), 0u)
      << explained.out;
  Outcome missing = run({"--explain", "2.err"}, host);
  EXPECT_EQ(missing.status, kProblemFound);
  EXPECT_EQ(missing.err, "2.err: cannot be read: File not found.\n");
}

}  // namespace
}  // namespace morvidan::check
