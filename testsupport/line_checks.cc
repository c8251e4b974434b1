/*
 * Checks line reading on a channel against rules that hold for any file, and returns the first
 * broken one as text, or an empty string. The input's first byte steers the run and the rest
 * becomes the file. One channel reads the file to its failure, then again from a chosen position,
 * then from the start. The second reading must equal that of a fresh channel given only the
 * remaining bytes, and the third must equal the first.
 */
#include "testsupport/line_checks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/fake_host.h"
#include "testsupport/fuzz_input.h"
#include "textfile/channels.h"
#include "textfile/failure_code.h"
#include "textfile/reader.h"

namespace morvidan::line_checks {

namespace {

constexpr int kChannel = 3;
constexpr const char* kFileName = "CALLERS.LOG";
struct Plan {
  std::uint8_t seekStep = 0;
  bool endTests = false;
  std::string file;
};

Plan planOf(std::string_view input) {
  Plan plan;
  // The low three bits give the seek step, bit 3 turns on the end tests, and four set high bits
  // ask for the long file. 0xFA thus means step 2, end tests, and a long file whose filler is
  // tabs, since the step also picks the filler. An empty input acts as control byte 0 with an
  // empty file.
  std::uint8_t control = input.empty() ? 0 : static_cast<std::uint8_t>(input[0]);
  plan.seekStep = control & 0x07;
  plan.endTests = (control & 0x08) != 0;
  std::string_view body = input.empty() ? std::string_view() : input.substr(1);
  plan.file = std::string(body);
  if ((control & 0xf0) == 0xf0 && body.size() < kInputBlockSize / 2) {
    plan.file = longFuzzFile(body, plan.seekStep);
  }
  return plan;
}

// What one pass read: the lines, then the failure code.
struct Pass {
  std::vector<std::string> lines;
  std::uint16_t code = 0;
  std::string finding;

  // Keeps the first finding, so a later one in the same pass does not hide where the trouble
  // began.
  void fail(const std::string& what) {
    if (finding.empty()) finding = what;
  }
};

void checkLine(Pass& pass, const std::string& line) {
  if (line.size() > kMaxTextLength) pass.fail("line longer than 32,767 bytes");
  if (line.find('\0') != std::string::npos) pass.fail("NUL in a line");
  if (line.find(kEndOfData) != std::string::npos) pass.fail("0x1A in a line");
  // Only a CR right behind an LF stays in a line; any other CR ends it.
  for (std::size_t at = line.find('\r'); at != std::string::npos; at = line.find('\r', at + 1)) {
    if (at == 0 || line[at - 1] != '\n') pass.fail("CR inside a line without an LF before it");
  }
}

// Reads lines from where the channel stands until a read fails; `bytesLeft` is how many bytes
// of the file lie from there on.
Pass readToFailure(const Plan& plan, Channels& channels, std::size_t bytesLeft) {
  Pass pass;
  std::size_t returned = 0;
  // Every line read takes at least one byte.
  for (std::size_t reads = 0; reads <= bytesLeft + 1; ++reads) {
    // The end test has to come before the read, which moves the channel on.
    bool atEnd = plan.endTests && channels.atEnd(kChannel);
    try {
      std::string line = readLine(channels, kChannel);
      checkLine(pass, line);
      returned += line.size();
      pass.lines.push_back(std::move(line));
    } catch (const FailureCode& failed) {
      pass.code = failed.code();
      if (pass.code != failure::kInputPastEnd && pass.code != failure::kIllegalFunctionCall) {
        pass.fail("unexpected failure code " + std::to_string(pass.code));
      }
    }
    // The test must agree both ways: true has to be followed by code 62, and false by a line or
    // another code.
    if (plan.endTests && atEnd != (pass.code == failure::kInputPastEnd)) {
      pass.fail(atEnd ? "a read after a true end test did not fail with 62"
                      : "a read after a false end test failed with 62");
    }
    // Line ends are not part of the returned lines, so the sum may fall short of the file's bytes
    // but never exceed them.
    if (returned > bytesLeft) pass.fail("lines hold more bytes than the file");
    if (pass.code != 0 || !pass.finding.empty()) return pass;
  }
  pass.fail("line reads go on past the file's size");
  return pass;
}

// Reads `file` on a host and channel of its own, so that no buffer or position left in the channel
// under test can affect the result.
Pass freshPass(const Plan& plan, const std::string& file) {
  FakeHost host;
  host.setFile(kFileName, file);
  Channels channels(host);
  channels.openChannel(kFileName, kChannel, OpenMode::input);
  return readToFailure(plan, channels, file.size());
}

}  // namespace

std::string findings(std::string_view input) {
  Plan plan = planOf(input);
  FakeHost host;
  host.setFile(kFileName, plan.file);
  Channels channels(host);
  channels.openChannel(kFileName, kChannel, OpenMode::input);

  Pass first = readToFailure(plan, channels, plan.file.size());
  if (!first.finding.empty()) return first.finding;

  // Steps 0 to 7 spread the 1-based position from the first byte to beyond the end. For 12 bytes
  // the span is 14 and the positions are 1, 3, 5 and so on up to 15, whose offset 14 lies past the
  // file.
  std::size_t span = plan.file.size() + 2;
  auto position = static_cast<std::int32_t>(1 + span * plan.seekStep / 7);
  channels.seekTo(kChannel, position);
  std::size_t offset = static_cast<std::size_t>(position - 1);
  // substr() throws for an offset beyond the size, so a position past the end is given an empty
  // rest here.
  std::string rest = offset < plan.file.size() ? plan.file.substr(offset) : std::string();
  Pass resumed = readToFailure(plan, channels, rest.size());
  if (!resumed.finding.empty()) return resumed.finding;
  Pass fresh = freshPass(plan, rest);
  if (fresh.lines != resumed.lines || fresh.code != resumed.code) {
    return "reading after seekTo differs from reading the same bytes afresh";
  }

  // The channel has run into a failure by now, and going back to position 1 must bring back the
  // same lines and the same final code.
  channels.seekTo(kChannel, 1);
  Pass again = readToFailure(plan, channels, plan.file.size());
  if (again.lines != first.lines || again.code != first.code) {
    return "reading after seekTo(1) differs from the first reading";
  }
  // The handle count is taken after the close; freshPass() used another host, so only this
  // channel's handle can show up in it.
  channels.closeChannel(kChannel);
  if (host.openHandles() != 0) return "a host handle stays open after close";
  return {};
}

}  // namespace morvidan::line_checks
