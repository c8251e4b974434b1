/*
 * Checks what a channel leaves behind when placing an append fails, when it is destroyed open and
 * when it is closed. The first test injects faults between Channels and the fake host; the other
 * two build Channel directly on a handle they opened. Each one compares the file's content and
 * expects no handle to stay open.
 */
#include "textfile/channel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "testsupport/failure_of.h"
#include "testsupport/fake_host.h"
#include "testsupport/faulty_host.h"
#include "textfile/channels.h"

namespace morvidan {
namespace {

TEST(ChannelTest, AnAppendWhoseEndCannotBeFoundGivesUpItsFile) {
  for (FileOp op : {FileOp::size, FileOp::read}) {
    for (auto [result, expected] :
         {std::pair{SystemResult::other, 75}, std::pair{SystemResult::sharingViolation, 70}}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(op)) + ", " + std::to_string(expected));
      FakeHost host;
      FaultyHost faults(host);
      host.setFile("APP.TXT", "old\x1a");
      Channels channels(faults);
      // The open itself succeeds; the fault strikes sizeOf or readAt inside placeAppend, where
      // failSystem turns a sharing violation into 70 and other into 75.
      faults.addFault({op, "", 1, 1, result});
      EXPECT_EQ(failureOf([&] { channels.openChannel("APP.TXT", 1, OpenMode::append); }), expected);
      EXPECT_EQ(host.openHandles(), 0u);
      EXPECT_EQ(host.file("APP.TXT"), "old\x1a");
      // The channel number stays free.
      channels.openChannel("APP.TXT", 1, OpenMode::append);
      channels.closeChannel(1);
    }
  }
}

TEST(ChannelTest, AChannelDestroyedOpenKeepsNothingWrittenOnIt) {
  FakeHost host;
  host.setFile("OUT.TXT", "old");
  host.setFile("APP.TXT", "old\x1a");
  {
    CompletedName out = completeName("OUT.TXT", host);
    CompletedName app = completeName("APP.TXT", host);
    Channel output(host, OpenMode::output, out, host.openOutput(out.written));
    Channel append(host, OpenMode::append, app, host.openAppend(app.written));
    // More than one buffer, so part of it has reached the files.
    output.put(std::string(600, 'n'));
    // 512 of the 600 bytes are written from offset 3, over the 0x1A, and 88 stay buffered.
    // Abandoning must therefore put the mark back as well as cut the file.
    append.put(std::string(600, 'n'));
  }
  EXPECT_EQ(host.file("OUT.TXT"), "old");
  EXPECT_EQ(host.file("APP.TXT"), "old\x1a");
  EXPECT_EQ(host.openHandles(), 0u);
}

TEST(ChannelTest, AClosedChannelKeepsWhatWasWritten) {
  FakeHost host;
  host.setFile("APP.TXT", "old\x1a");
  {
    CompletedName app = completeName("APP.TXT", host);
    Channel append(host, OpenMode::append, app, host.openAppend(app.written));
    append.put("new");
    append.close();
  }
  EXPECT_EQ(host.file("APP.TXT"), "oldnew");
  EXPECT_EQ(host.openHandles(), 0u);
}

}  // namespace
}  // namespace morvidan
