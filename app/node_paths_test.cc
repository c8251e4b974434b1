#include "app/node_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/fake_host.h"
#include "testsupport/temp_dir.h"

namespace morvidan {
namespace {

TEST(NodePathsTest, ADosNameHasItsHostPathWithoutALook) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\BBS\\NODE1.LOG", "/BBS/NODE1.LOG"},
      {"C:\\", "/"},
      {"C:", "/"},
      {"C:\\BBS/LOGS\\1.ERR", "/BBS/LOGS/1.ERR"},
  };
  for (const auto& [dos, host] : cases) {
    EXPECT_EQ(hostPathOfDosName(dos), host) << dos;
  }
}

// Names as a configuration holds them, completed with the current directory the host gives
// (here the scratch directory), found on the disk as a run's open finds them.
TEST(NodePathsTest, ANodesNameLeadsWhereARunsOpenGoes) {
  hosttest::TempDir dir;
  hosttest::writeHostFile(dir.host("NODE1.LOG"), "");
  std::filesystem::create_directory(dir.host("Logs"));
  std::filesystem::create_symlink("NODE1.LOG", dir.host("LINK.LOG"));
  FakeHost host;
  host.currentDirectoryName = dir.dos("");
  if (host.currentDirectoryName.ends_with('\\')) host.currentDirectoryName.pop_back();
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"NODE1.LOG", dir.host("NODE1.LOG")},
      {"node1.log", dir.host("NODE1.LOG")},
      {".\\LOGS\\..\\Node1.Log", dir.host("NODE1.LOG")},
      {"LINK.LOG", dir.host("NODE1.LOG")},
      // A missing file is where it would be created, in the case written.
      {"logs\\New.Txt", dir.host("Logs/New.Txt")},
      {"NOPE\\1.ERR", std::nullopt},
      {"CONS:", std::nullopt},
      {"", std::nullopt},
      {"A|B", std::nullopt},
  };
  for (const auto& [name, path] : cases) {
    EXPECT_EQ(hostPathOfName(host, name), path) << name;
  }
}

}  // namespace
}  // namespace morvidan
