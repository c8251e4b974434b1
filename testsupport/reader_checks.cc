/*
 * Turns a fuzz input into a plan and a file, then reads that file through Channels over a FakeHost
 * several times. readToFailure repeats the planned statement, field by field or as one call, and
 * every value, end test and failure goes into the pass's record. A value or failure that breaks a
 * rule by itself sets the pass's finding; rules about seeking are checked by comparing whole
 * records. Such a comparison means something only between passes of the same plan.
 */
#include "testsupport/reader_checks.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/fake_host.h"
#include "testsupport/fuzz_input.h"
#include "textfile/channels.h"
#include "textfile/failure_code.h"
#include "textfile/reader.h"

namespace morvidan::reader_checks {

namespace {

constexpr int kChannel = 1;
constexpr const char* kFileName = "FIELDS.TXT";
struct Plan {
  int variables = 1;
  unsigned numberMask = 0;
  bool fieldByField = false;
  bool endTests = false;
  std::uint8_t seekStep = 0;
  std::string file;
};

// Byte 0 describes the statement and byte 1 the passes; missing bytes count as 0. For example,
// 0x46 gives (0x46 & 3) + 1 = 3 variables, number mask 1 (only the first is a number),
// field-by-field reading and no end tests.
Plan planOf(std::string_view input) {
  Plan plan;
  std::uint8_t statement = input.size() > 0 ? static_cast<std::uint8_t>(input[0]) : 0;
  std::uint8_t passes = input.size() > 1 ? static_cast<std::uint8_t>(input[1]) : 0;
  plan.variables = (statement & 3) + 1;
  plan.numberMask = (statement >> 2) & 0xf;
  plan.fieldByField = (statement & 0x40) != 0;
  plan.endTests = (statement & 0x80) != 0;
  plan.seekStep = passes & 0x0f;
  std::string_view body = input.size() > 2 ? input.substr(2) : std::string_view();
  plan.file = std::string(body);
  // The long file is built only from a body shorter than half an input block. The low four bits of
  // the second byte then serve twice, as the seek step and in shaping that file.
  if ((passes & 0xf0) == 0xf0 && body.size() < kInputBlockSize / 2) {
    plan.file = longFuzzFile(body, plan.seekStep);
  }
  return plan;
}

bool isNumber(const Plan& plan, int variable) { return ((plan.numberMask >> variable) & 1) != 0; }

// Comparing bit patterns shows differences that rounded decimal text could hide, such as 0 against
// -0; 1.0 becomes 3f800000.
std::string hexBits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "%08x", bits);
  return text;
}

// What one pass read: every variable's value after every statement, then the failure code.
struct Pass {
  std::vector<std::string> record;
  std::string finding;

  void fail(const std::string& what) {
    // The first broken rule is kept, as later ones may only follow from it.
    if (finding.empty()) finding = what;
  }
};

// quoted is 1, 0 or -1 for unknown; with -1 only the length, NUL and 0x1A rules apply, because the
// others depend on the kind of field.
void checkText(Pass& pass, const std::string& value, int quoted) {
  if (value.size() > kMaxTextLength) pass.fail("text field longer than 32,767 bytes");
  if (value.find('\0') != std::string::npos) pass.fail("NUL in a text field");
  if (value.find(kEndOfData) != std::string::npos) pass.fail("0x1A in a text field");
  if (quoted == 1 && value.find('"') != std::string::npos) pass.fail("quote in a quoted field");
  if (quoted != 0 || value.empty()) return;
  if (value.front() == ' ' || value.front() == '\t') pass.fail("unquoted field starts blank");
  // Only a space is barred at the end, while at the start a tab is barred as well.
  if (value.back() == ' ') pass.fail("unquoted field ends with a blank");
  if (value.find_first_of("\r\n") != std::string::npos) pass.fail("CR or LF in unquoted field");
}

void checkNumber(Pass& pass, float value) {
  if (!std::isfinite(value)) pass.fail("number field not finite");
  if (value == 0.0f && std::signbit(value)) pass.fail("number field is -0");
}

// 1 when the next text field is quoted, 0 when not, -1 when the buffered bytes do not tell.
int nextFieldQuoted(Channel& input) {
  std::string_view ahead = input.bufferedData();
  std::size_t first = ahead.find_first_not_of(' ');
  // An empty buffer, or one holding nothing but spaces, leaves the question open; the field may
  // begin in the next block.
  if (first == std::string_view::npos) return -1;
  return ahead[first] == '"' ? 1 : 0;
}

bool allowedReadFailure(std::uint16_t code) {
  return code == failure::kInputPastEnd || code == failure::kIllegalFunctionCall ||
         code == failure::kOverflow;
}

// How a statement ended: read through, or failed with `code` at variable `failedAt`.
struct Outcome {
  bool read = true;
  std::uint16_t code = 0;
  int failedAt = -1;
};

// Both ways of reading report here. readStatement passes -1 because it learns the failing variable
// only afterwards, from the count of assigned ones.
void noteFailure(Pass& pass, Outcome& outcome, const FailureCode& failed, int variable) {
  outcome = Outcome{false, failed.code(), variable};
  pass.record.push_back("F" + std::to_string(failed.code()) + " at " + std::to_string(variable));
  if (!allowedReadFailure(failed.code())) {
    pass.fail("unexpected failure code " + std::to_string(failed.code()));
  }
}

// One statement of the plan, field by field.
Outcome readOneByOne(const Plan& plan, Channels& channels, Pass& pass) {
  Outcome outcome;
  Channel& input = channels.inputChannel(kChannel);
  for (int v = 0; v < plan.variables; ++v) {
    try {
      if (isNumber(plan, v)) {
        float value = readNumberField(input);
        checkNumber(pass, value);
        pass.record.push_back("N" + hexBits(value));
      } else {
        // This must be asked before the read, which moves past the opening quote.
        int quoted = nextFieldQuoted(input);
        std::string value = readTextField(input);
        checkText(pass, value, quoted);
        pass.record.push_back("T" + value);
      }
    } catch (const FailureCode& failed) {
      noteFailure(pass, outcome, failed, v);
      break;
    }
  }
  return outcome;
}

// One statement of the plan as one read statement. Variables start out holding what no field
// can give (a NUL, a NaN), which shows how far the statement assigned them.
Outcome readStatement(const Plan& plan, Channels& channels, Pass& pass) {
  const std::string unsetText(1, '\0');
  std::string texts[4] = {unsetText, unsetText, unsetText, unsetText};
  float numbers[4];
  FieldTarget targets[4];
  for (int v = 0; v < 4; ++v) {
    numbers[v] = std::nanf("");
    targets[v] = isNumber(plan, v) ? FieldTarget(&numbers[v]) : FieldTarget(&texts[v]);
  }
  Outcome outcome;
  try {
    // The length of a braced list is fixed where it is written, so each number of variables has
    // its own call. planOf yields 1 to 4, so the default case is 4.
    switch (plan.variables) {
      case 1:
        readFields(channels, kChannel, {targets[0]});
        break;
      case 2:
        readFields(channels, kChannel, {targets[0], targets[1]});
        break;
      case 3:
        readFields(channels, kChannel, {targets[0], targets[1], targets[2]});
        break;
      default:
        readFields(channels, kChannel, {targets[0], targets[1], targets[2], targets[3]});
        break;
    }
  } catch (const FailureCode& failed) {
    noteFailure(pass, outcome, failed, -1);
  }
  int assigned = 0;
  for (int v = 0; v < plan.variables; ++v) {
    bool set = isNumber(plan, v) ? !std::isnan(numbers[v]) : texts[v] != unsetText;
    // Assignment must run from the first variable on without a gap. If only variables 0 and 2 were
    // set, assigned would be 1 at v = 2, and 1 < 2 is a finding.
    if (set && assigned < v) pass.fail("a variable assigned behind one left unassigned");
    if (!set) continue;
    ++assigned;
    if (isNumber(plan, v)) {
      checkNumber(pass, numbers[v]);
      pass.record.push_back("N" + hexBits(numbers[v]));
    } else {
      checkText(pass, texts[v], -1);
      pass.record.push_back("T" + texts[v]);
    }
  }
  if (outcome.read && assigned != plan.variables) pass.fail("a statement left a variable unset");
  // As assigned variables form an unbroken run from 0, their count is the index of the first one
  // not assigned.
  if (!outcome.read) outcome.failedAt = assigned;
  return outcome;
}

// Reads statements from where the channel stands until one fails.
Pass readToFailure(const Plan& plan, Channels& channels, std::size_t fileSize) {
  Pass pass;
  // Every statement that reads through takes at least one byte.
  for (std::size_t statements = 0; statements <= fileSize + 1; ++statements) {
    bool atEnd = false;
    if (plan.endTests) {
      atEnd = channels.atEnd(kChannel);
      pass.record.push_back(atEnd ? "E" : "-");
    }
    Outcome outcome = plan.fieldByField ? readOneByOne(plan, channels, pass)
                                        : readStatement(plan, channels, pass);
    if (atEnd &&
        (outcome.read || outcome.code != failure::kInputPastEnd || outcome.failedAt != 0)) {
      pass.fail("a read after a true end test did not fail with 62 at its first field");
    }
    // A failed statement is the normal end of a pass; callers tell it from a broken rule by an
    // empty finding.
    if (!outcome.read || !pass.finding.empty()) return pass;
  }
  pass.fail("read statements go on past the file's size");
  return pass;
}

std::int32_t seekPosition(const Plan& plan) {
  // Positions 1 to two bytes past the end, in 16 steps.
  std::size_t span = plan.file.size() + 2;
  // The division drops the remainder. For a 28-byte file the span is 30: step 0 gives position 1,
  // step 5 gives 11 and step 15 gives 31.
  return static_cast<std::int32_t>(1 + span * plan.seekStep / 15);
}

// A host and channels of its own keep this pass free of any state left by earlier reading or
// seeking.
Pass freshPass(const Plan& plan, const std::string& file) {
  FakeHost host;
  host.setFile(kFileName, file);
  Channels channels(host);
  channels.openChannel(kFileName, kChannel, OpenMode::input);
  return readToFailure(plan, channels, file.size());
}

}  // namespace

// The steps share one open channel, so their order matters: the first pass leaves it at a failure,
// and each seekTo must recover from there.
std::string findings(std::string_view input) {
  Plan plan = planOf(input);
  FakeHost host;
  host.setFile(kFileName, plan.file);
  Channels channels(host);
  channels.openChannel(kFileName, kChannel, OpenMode::input);
  if (channels.lengthOf(kChannel) != static_cast<std::int32_t>(plan.file.size())) {
    return "lengthOf is not the file's size";
  }

  Pass first = readToFailure(plan, channels, plan.file.size());
  if (!first.finding.empty()) return first.finding;

  std::int32_t position = seekPosition(plan);
  channels.seekTo(kChannel, position);
  Pass resumed = readToFailure(plan, channels, plan.file.size());
  if (!resumed.finding.empty()) return resumed.finding;
  std::size_t offset = static_cast<std::size_t>(position - 1);
  // Positions count from 1, so position 11 is offset 10. Offsets past the end must not reach
  // substr, which throws for them; they stand for an empty rest.
  std::string rest = offset < plan.file.size() ? plan.file.substr(offset) : std::string();
  // The records also hold end tests and failure codes, so the resumed pass must end in the same
  // way as the fresh one, not just give equal values.
  if (freshPass(plan, rest).record != resumed.record) {
    return "reading after seekTo differs from reading the same bytes afresh";
  }

  channels.seekTo(kChannel, 1);
  if (readToFailure(plan, channels, plan.file.size()).record != first.record) {
    return "reading after seekTo(1) differs from the first reading";
  }
  channels.closeChannel(kChannel);
  // The count is taken only after closeChannel, since the channel may hold its handle until then.
  if (host.openHandles() != 0) return "a host handle stays open after close";
  return {};
}

}  // namespace morvidan::reader_checks
