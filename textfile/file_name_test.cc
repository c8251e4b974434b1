/*
 * Checks name completion and command tails, mostly through tables of inputs and expected results.
 * The fixture gives each test a new fake host whose current directory is C:\BBS until a test sets
 * another, and compares either the completed name or the failure code. Changing that directory, or
 * making it unreadable, separates relative names, which depend on it, from rooted names and
 * devices, which do not. Command tails need no host and are tested without the fixture.
 */
#include "textfile/file_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/failure_of.h"
#include "testsupport/fake_host.h"
#include "textfile/failure_code.h"

namespace morvidan {
namespace {

class FileNameTest : public ::testing::Test {
 protected:
  // Discards the completed name and keeps the code, 0 when the name is accepted.
  int failureOfName(const std::string& name) {
    return failureOf([&] { completeName(name, host); });
  }

  FakeHost host;
};

TEST_F(FileNameTest, NamesAreCompletedWithDriveAndDirectory) {
  struct Case {
    std::string name;
    std::string written;
  };
  // Letter case is kept except in the drive, so c:Node1.Cfg becomes C:\BBS\Node1.Cfg. Blanks stay
  // part of the name even at its ends, and doubled or trailing separators add no component.
  const std::vector<Case> cases{
      {"node1.cfg", "C:\\BBS\\node1.cfg"},
      {"C:node1.cfg", "C:\\BBS\\node1.cfg"},
      {"c:Node1.Cfg", "C:\\BBS\\Node1.Cfg"},
      {"sub\\x.txt", "C:\\BBS\\sub\\x.txt"},
      {"sub/x.txt", "C:\\BBS\\sub\\x.txt"},
      {"\\temp\\x", "C:\\temp\\x"},
      {"/temp/x", "C:\\temp\\x"},
      {"c:\\temp\\x", "C:\\temp\\x"},
      {"D:\\data\\x", "D:\\data\\x"},
      {"sub\\\\x", "C:\\BBS\\sub\\x"},
      {"sub\\", "C:\\BBS\\sub"},
      {" spaced name ", "C:\\BBS\\ spaced name "},
      {"caf\x82.txt", "C:\\BBS\\caf\x82.txt"},
      {"a!#$%&'()-@^_`{}~.txt", "C:\\BBS\\a!#$%&'()-@^_`{}~.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompletedName completed = completeName(c.name, host);
    EXPECT_EQ(completed.written, c.written);
    EXPECT_EQ(completed.device, Device::none);
  }
}

TEST_F(FileNameTest, AFileNameIsCompletedUnlessItIsEmptyRefusedOrADevice) {
  struct Case {
    const char* name;
    const char* written;  // nothing expected when null
  };
  // B:AD is refused as a relative name on a drive other than C:, NODE*.LOG for its wildcard; the
  // caller sees no difference between them.
  const std::vector<Case> cases{
      {"node1.log", "C:\\BBS\\node1.log"},
      {"..\\HISTORY.TXT", "C:\\HISTORY.TXT"},
      {"", nullptr},
      {"CONS:", nullptr},
      {"B:AD", nullptr},
      {"NODE*.LOG", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<CompletedName> name = completedFileName(c.name, host);
    // Has to stop the test on a mismatch: a name where none is expected would be compared with a
    // null pointer below.
    ASSERT_EQ(name.has_value(), c.written != nullptr);
    if (name) {
      EXPECT_EQ(name->written, c.written);
    }
  }
}

TEST_F(FileNameTest, UpperFormChangesOnlyTheLettersAToZ) {
  // The escape \x82 ends before the x, which is no hex digit, so the name holds that byte followed
  // by a letter to upper-case.
  CompletedName completed = completeName("Node1 \x82x.cfg", host);
  EXPECT_EQ(completed.written, "C:\\BBS\\Node1 \x82x.cfg");
  EXPECT_EQ(completed.upper, "C:\\BBS\\NODE1 \x82X.CFG");
}

TEST_F(FileNameTest, DotAndDotDotAreResolved) {
  host.currentDirectoryName = "C:\\home\\sysop\\bbs";
  struct Case {
    std::string name;
    std::string written;
  };
  // Three ".." use up home, sysop and bbs exactly, leaving the root; a fourth would fail. Three
  // dots are an ordinary name.
  const std::vector<Case> cases{
      {".", "C:\\home\\sysop\\bbs"},
      {"..", "C:\\home\\sysop"},
      {".\\x", "C:\\home\\sysop\\bbs\\x"},
      {"..\\x", "C:\\home\\sysop\\x"},
      {"..\\..\\..\\x", "C:\\x"},
      {"..\\..\\..", "C:\\"},
      {"a\\.\\b\\..\\c", "C:\\home\\sysop\\bbs\\a\\c"},
      {"\\a\\..\\b", "C:\\b"},
      {"\\.", "C:\\"},
      {"...", "C:\\home\\sysop\\bbs\\..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(completeName(c.name, host).written, c.written);
  }
}

TEST_F(FileNameTest, ClimbingAboveTheRootFails) {
  // From C:\BBS the first ".." reaches the root and the second fails. D:\.. is rooted, so it gets
  // past the drive test and gives 64, not 68.
  for (const std::string name : {"..\\..\\x", "\\..\\x", "C:\\a\\..\\..\\b", "\\..", "D:\\.."}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failureOfName(name), 64);
  }
}

TEST_F(FileNameTest, EachForbiddenCharacterFails) {
  std::string forbidden = "\"+,:;<=>[]|*?";
  for (int c = 1; c < 0x20; ++c) forbidden += static_cast<char>(c);
  forbidden += '\0';
  for (char c : forbidden) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
    // With ':' both names have the colon in fifth place and go through the device lookup first;
    // NODE and \DIR match no device, so the colon is then refused as a character.
    EXPECT_EQ(failureOfName(std::string("NODE") + c + ".CFG"), 64);
    EXPECT_EQ(failureOfName(std::string("\\DIR") + c + "\\NODE.CFG"), 64);
  }
}

TEST_F(FileNameTest, ForbiddenCharacterInTheCurrentDirectoryFailsARelativeName) {
  host.currentDirectoryName = "C:\\A+B";
  // Directory and name are checked as one joined path, so the + counts against node.cfg; the
  // rooted name never reads the directory.
  EXPECT_EQ(failureOfName("node.cfg"), 64);
  EXPECT_EQ(failureOfName("\\node.cfg"), 0);
}

TEST_F(FileNameTest, CompletedNameMayHave129Characters) {
  struct Case {
    std::string name;
    int expected;
  };
  const std::vector<Case> cases{
      {"\\" + std::string(126, 'a'), 0},              // C:\ and 126: 129
      {"\\" + std::string(127, 'a'), 64},             // 130
      {std::string(122, 'b'), 0},                     // C:\BBS\ and 122: 129
      {std::string(123, 'b'), 64},                    // 130
      {"\\d\\" + std::string(125, 'c'), 64},          // 130
      {"\\" + std::string(200, 'e') + "\\..\\f", 0},  // resolved: C:\f
      {"\\x\\..\\" + std::string(126, 'g'), 0},       // resolved: 129
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    EXPECT_EQ(failureOfName(c.name), c.expected);
  }
  EXPECT_EQ(completeName(std::string(122, 'b'), host).written.size(), 129u);
}

TEST_F(FileNameTest, RelativeNameOnAnotherDriveIsUnavailable) {
  // D: alone is relative too, since no separator follows the drive.
  for (const std::string name : {"D:x.txt", "d:x.txt", "D:", "Z:sub\\x"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failureOfName(name), 68);
  }
  EXPECT_EQ(failureOfName("D:\\x.txt"), 0);
}

TEST_F(FileNameTest, UnreadableCurrentDirectoryFailsOnlyRelativeNames) {
  host.currentDirectoryFails = true;
  for (const std::string name : {"x.txt", "C:x.txt", ".", ".."}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failureOfName(name), 68);
  }
  EXPECT_EQ(completeName("\\bbs\\x.txt", host).written, "C:\\bbs\\x.txt");
  EXPECT_EQ(completeName("C:/x.txt", host).written, "C:\\x.txt");
}

TEST_F(FileNameTest, RootCurrentDirectory) {
  // Joining gives a doubled backslash here, which adds no component. For "." nothing is left and
  // the root is written out, while ".." has nothing to remove.
  host.currentDirectoryName = "C:\\";
  EXPECT_EQ(completeName("x.txt", host).written, "C:\\x.txt");
  EXPECT_EQ(completeName(".", host).written, "C:\\");
  EXPECT_EQ(failureOfName(".."), 64);
}

TEST_F(FileNameTest, DeviceNames) {
  struct Case {
    std::string name;
    Device device;
  };
  const std::vector<Case> cases{
      {"CONS:", Device::console},     {"SCRN:", Device::console},
      {"scrn:", Device::console},     {"KYBD:", Device::keyboard},
      {"Kybd:", Device::keyboard},    {"COM1:", Device::unavailable},
      {"COM2:", Device::unavailable}, {"LPT1:", Device::unavailable},
      {"LPT2:", Device::unavailable}, {"LPT3:", Device::unavailable},
      {"PIPE:", Device::unavailable}, {"CONSX", Device::none},
      {"CONS", Device::none},         {"KYBD.TXT", Device::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(completeName(c.name, host).device, c.device);
  }
  // Other names with a colon in fifth place are no devices, and the colon is forbidden.
  for (const std::string name : {"COM3:", "LPT4:", "CON:", "NULL:", "AUX1:"}) {
    // CON: is shorter than five characters, so it is turned down as a device before its letters
    // are compared.
    SCOPED_TRACE(name);
    EXPECT_EQ(failureOfName(name), 64);
  }
}

TEST_F(FileNameTest, DeviceNamesNeedNoCurrentDirectory) {
  // The device is returned before the directory is asked for, so this failure is never met.
  host.currentDirectoryFails = true;
  EXPECT_EQ(completeName("CONS:", host).device, Device::console);
  EXPECT_EQ(completeName("kybd:", host).upper, "KYBD:");
}

TEST(CommandTailTest, LeadingBlanksGoLettersAreUpperCasedAndCrOrNulEndsIt) {
  struct Case {
    std::string raw;
    std::string tail;
  };
  // Blanks alone are skipped in front, so a leading tab stays and so do trailing blanks. The cut
  // comes after the skipping: two blanks and a CR leave nothing, whatever follows. The lengths 14
  // and 10 carry the NUL into the string, which would otherwise end there.
  const std::vector<Case> cases{
      {"", ""},
      {"     ", ""},
      {"node1.cfg", "NODE1.CFG"},
      {"   node1.cfg", "NODE1.CFG"},
      {"node1.cfg   ", "NODE1.CFG   "},
      {"\tnode1.cfg", "\tNODE1.CFG"},
      {"  \tnode1.cfg\t", "\tNODE1.CFG\t"},
      {"c:\\bbs\\Node 1.cfg", "C:\\BBS\\NODE 1.CFG"},
      {"node1.cfg\rrest", "NODE1.CFG"},
      {std::string("node1.cfg\0rest", 14), "NODE1.CFG"},
      {"  \r  node1.cfg", ""},
      {std::string("\0node1.cfg", 10), ""},
      {"a\nb", "A\nB"},
      {"\x82x\xC4y", "\x82X\xC4Y"},
      {"[{az AZ}]", "[{AZ AZ}]"},
  };
  for (const Case& c : cases) {
    // Prints control bytes as escapes, so that a CR or NUL in the input stays readable in the
    // trace.
    SCOPED_TRACE(testing::PrintToString(c.raw));
    EXPECT_EQ(commandTail(c.raw), c.tail);
  }
}

}  // namespace
}  // namespace morvidan
