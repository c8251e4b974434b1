/*
 * Runs checkNode against an in-memory copy of the example board, and CheckContext::add by itself,
 * and compares the sentences they give. Board supplies both sides of the check: the fake host with
 * the files, and a platform whose answers come from its unwritable set and its owner. A test
 * changes these fields first and then calls check(), which builds the platform anew and lets its
 * probes read the fields as they stand.
 */
#include "check/node_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "check/node_file.h"
#include "testsupport/fake_host.h"

namespace morvidan::check {
namespace {

// Binary mode keeps the CR LF line ends that the check looks at. A file that cannot be opened
// gives an empty string here, not an error.
std::string exampleFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(MORVIDAN_SOURCE_DIR) / "example" / "board" / name,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The example board on the fake host in C:\BBS, the files this user may not write, and who
// owns them.
struct Board {
  FakeHost host;
  std::set<std::string> unwritable;
  // The one answer for whatever path is asked about, file or directory.
  FileOwner owner{"sysop", "bbs", true, true};

  Board() {
    for (const char* name : {"MORVIDAN.DAT", "NODE1.CFG", "NODE1.LOG", "NODE1.POS"}) {
      host.setFile(name, exampleFile(name));
    }
  }

  FileAccess access(const std::string& dosName) const {
    // The full name is the key for the lookups below, so names put into unwritable must go through
    // fullName too. Dropping its first three characters turns C:\BBS\NODE1.LOG into /BBS/NODE1.LOG
    // once the backslashes are replaced.
    std::string key = host.fullName(dosName);
    FileAccess result;
    result.hostPath = "/" + key.substr(3);
    std::replace(result.hostPath.begin(), result.hostPath.end(), '\\', '/');
    result.directoryWritable = true;
    result.presence = host.file(key) ? Presence::file : Presence::missing;
    result.readable = true;
    result.writable = !unwritable.contains(key);
    result.inode = std::hash<std::string>{}(key);
    return result;
  }

  std::vector<Problem> check() {
    CheckPlatform platform;
    platform.access = [this](const std::string& name) { return access(name); };
    // Refuses the same names that access() reports as not writable, so the rights check and the
    // dry run agree on what is blocked.
    platform.writeOpen = [this](const std::string& name, WriteOpen, WriteTarget) {
      if (unwritable.contains(host.fullName(name))) {
        throw HostError{SystemResult::accessDenied, "open"};
      }
    };
    platform.owner = [this](const std::string&) { return owner; };
    platform.userName = "sysop";
    return checkNode(host, platform, "node1.cfg");
  }

  // One ordinary call not yet read, as the board leaves the log after a call.
  void addCall() {
    std::string log = *host.file("NODE1.LOG");
    // The position is the log's length before the new lines go in, so the added call is what a run
    // finds unread.
    host.setFile("NODE1.POS", " " + std::to_string(log.size()) + " \r\n");
    host.setFile("NODE1.LOG", log + "----\r\n15:00 NEW CALLER [1] 2400 bps\r\n15:05 off\r\n");
  }
};

// Gives the first problem of the file; later ones are not seen. The empty string means there is
// none.
std::string sentenceAbout(const std::vector<Problem>& problems, const std::string& file) {
  for (const Problem& problem : problems) {
    if (problem.file == file) return problem.sentence;
  }
  return "";
}

TEST(NodeCheckTest, TheExampleBoardIsSoundAndTheCheckWritesNothing) {
  Board board;
  const auto before = board.host.files();
  EXPECT_EQ(board.check(), std::vector<Problem>{});
  EXPECT_EQ(board.host.files(), before);
  // An empty list shows that the check asked the host for no pause.
  EXPECT_EQ(board.host.pausesAsked, std::vector<int>{});
}

TEST(NodeCheckTest, AnUnreadCallIsRecordedByTheDryRunOnly) {
  Board board;
  board.addCall();
  const auto before = board.host.files();
  EXPECT_EQ(board.check(), std::vector<Problem>{});
  EXPECT_EQ(board.host.files(), before);
}

TEST(NodeCheckTest, APermissionFixFollowsTheFilesOwner) {
  const struct {
    const char* owner;
    FileOwner who;
    std::string fix;
  } cases[] = {
      {"this user",
       {"sysop", "bbs", true, true},
       "it belongs to this user, sysop. Fix: chmod u+w BULLETIN.BBS."},
      {"another user of this user's group",
       {"root", "bbs", false, true},
       // The replacement a run makes is this user's and keeps the bits: the owner's bit too.
       "it belongs to root. Fix: chown sysop BULLETIN.BBS (as root), so that it belongs to the "
       "node's user, or chmod ug+w BULLETIN.BBS as its owner (its group bbs; a run's replacement "
       "belongs to the node's user and keeps these bits)."},
      {"another user of another group",
       {"root", "root", false, false},
       "it belongs to root. Fix: chown sysop BULLETIN.BBS (as root), so that it belongs to the "
       "node's user."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owner);
    Board board;
    board.addCall();
    board.host.setFile("BULLETIN.BBS", "@CLS@\r\n");
    board.unwritable.insert(board.host.fullName("BULLETIN.BBS"));
    board.owner = c.who;
    std::vector<Problem> problems = board.check();
    EXPECT_EQ(sentenceAbout(problems, "BULLETIN.BBS"), "cannot be written by this user; " + c.fix);
    // The run's own failure, from the dry run: five retries of 91 ticks.
    EXPECT_NE(sentenceAbout(problems, "node1.cfg")
                  .find("logs file error # 75 (the run may not read or write a file) at "
                        "BULLETIN.BBS, after retries that wait 25 seconds, and still records"),
              std::string::npos)
        << sentenceAbout(problems, "node1.cfg");
  }
}

TEST(CheckContextTest, AFixOutsideTheBoardDirectoryIsSaidToBeSo) {
  FakeHost host;
  CheckPlatform platform;
  // The context keeps references to host and platform, so both must outlive it.
  CheckContext context{host, platform, "NODE1.CFG", "/srv/bbs", {}};
  // The third case names /srv/bbsx/A twice and expects it once; it also shows that beginning with
  // the letters of /srv/bbs does not put a path inside that directory.
  const struct {
    const char* sentence;
    const char* added;  // what the check adds to it
  } cases[] = {
      {"does not exist. Fix: printf '1\\r\\n' > /NODE1.POS",
       " (/NODE1.POS is outside the board directory /srv/bbs)"},
      {"it belongs to root. Fix: chown sysop / (as root), so that it belongs to the node's user.",
       " (/ is outside the board directory /srv/bbs)"},
      {"Fix: chmod u+w /srv/bbsx/A and /etc/B, or /srv/bbsx/A.",
       " (/srv/bbsx/A, /etc/B are outside the board directory /srv/bbs)"},
      {"Fix: chmod u+w /srv/bbs/LOGS/1.err", ""},
      {"Fix: chmod u+w /srv/bbs.", ""},
      {"Fix: cd /srv/other before starting the node.", ""},
      // Only the fix counts: where the file is may be said anywhere before it.
      {"is /NODE1.LOG on this machine. Fix: in NODE1.CFG write NODE1.LOG instead.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    // The cases share one context, and the size check below expects this case's problem alone.
    context.problems.clear();
    context.add("F", c.sentence);
    ASSERT_EQ(context.problems.size(), 1u);
    EXPECT_EQ(context.problems[0].sentence, std::string(c.sentence) + c.added);
  }
}

}  // namespace
}  // namespace morvidan::check
