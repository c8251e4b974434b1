#include "testsupport/run_checks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "app/store.h"
#include "testsupport/fake_host.h"
#include "testsupport/faulty_host.h"
#include "textfile/channels.h"
#include "textfile/failure_code.h"
#include "textfile/file_name.h"
#include "textfile/number_text.h"
#include "textfile/reader.h"
#include "textfile/writer.h"

namespace morvidan::run_checks {

namespace {

constexpr const char* kStoreFile = "MORVIDAN.DAT";
constexpr int kStoreLines = 45;

// The upper-cased completed name of a plain file, or nothing for a device or a bad name.
std::optional<std::string> fileKey(const std::string& path, FakeHost& host) {
  std::optional<CompletedName> name = completedFileName(path, host);
  if (!name) return std::nullopt;
  return name->upper;
}

// The files a run is about to touch, as its configuration names them.
struct Targets {
  std::optional<std::string> callerLog, bulletin, history, position, errorLog, store;
};

Targets targetsOf(const FakeHost& board, const std::string& configurationPath) {
  // Read on a copy, so the run sees no trace of it, and without faults (they are planned over
  // the board, not in it): a run that meets one takes only the first of these values.
  FakeHost host = board;
  std::string fields[5];
  try {
    Channels channels(host);
    channels.openChannel(configurationPath, 1, OpenMode::input);
    readFields(channels, 1, {&fields[0], &fields[1], &fields[2], &fields[3], &fields[4]});
  } catch (const FailureCode&) {
    // The run reads as many values as this did; the others stay empty.
  }
  Targets targets;
  targets.callerLog = fileKey(fields[0], host);
  targets.bulletin = fileKey(fields[1], host);
  targets.history = fileKey(fields[2], host);
  targets.position = fileKey(fields[3], host);
  targets.errorLog = fileKey(fields[4] + ".err", host);
  targets.store = fileKey(kStoreFile, host);
  return targets;
}

bool sameFile(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a && b && *a == *b;
}

std::optional<std::string> content(const FakeHost& host, const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  return host.file(*key);
}

// The fields of a store as the run reads them, five a statement; nothing when a read fails.
std::optional<std::vector<std::string>> storeFields(const std::string& store, int records) {
  FakeHost host;
  host.setFile(kStoreFile, store);
  Channels channels(host);
  std::vector<std::string> fields(static_cast<std::size_t>(records) * 5);
  try {
    channels.openChannel(kStoreFile, 4, OpenMode::input);
    for (std::size_t at = 0; at < fields.size(); at += 5) {
      readFields(channels, 4,
                 {&fields[at], &fields[at + 1], &fields[at + 2], &fields[at + 3], &fields[at + 4]});
    }
    if (!channels.atEnd(4)) fields.emplace_back();
  } catch (const FailureCode&) {
    return std::nullopt;
  }
  return fields;
}

// A field as it comes back after the store has been written with it.
std::string storedAndReadBack(const std::string& field) {
  FakeHost host;
  host.setFile(kStoreFile, fieldLine(field) + "\r\n");
  Channels channels(host);
  channels.openChannel(kStoreFile, 4, OpenMode::input);
  return readTextField(channels.inputChannel(4));
}

// A rewritten store the next run can read: ending with CR LF, read back as exactly 45 fields,
// the old store's first eight records behind the new one (when `before` is given). The CR LF
// pairs are not counted: a field written plain may hold an LF, CR LF that reads back as nothing.
std::string storeFinding(const std::string& store, const std::optional<std::string>& before) {
  if (store.size() < 2 || store.compare(store.size() - 2, 2, "\r\n") != 0) {
    return "store does not end with CR LF";
  }
  std::optional<std::vector<std::string>> fields = storeFields(store, kStoredRecords);
  if (!fields) return "store does not read back as 45 fields";
  if (fields->size() != kStoreLines) return "store holds more than 45 fields";
  // The old store read as the run reads it, when there was one to compare with.
  std::optional<std::vector<std::string>> old;
  if (before) old = storeFields(*before, kStoredRecords);
  if (!old) return {};
  for (int field = 5; field < kStoreLines; ++field) {
    if ((*fields)[field] != storedAndReadBack((*old)[field - 5])) {
      return "store record fields moved: field " + std::to_string(field + 1);
    }
  }
  return {};
}

std::string positionFinding(const std::string& position, std::optional<std::size_t> logSize) {
  std::string zero = formatSingle(0) + "\r\n";
  if (position == zero) return {};
  if (logSize && position == formatSingle(static_cast<float>(*logSize)) + "\r\n") return {};
  // An empty log is saved as 1, where the next run reads its first call from.
  if (logSize == 0u && position == formatSingle(1) + "\r\n") return {};
  return "position file is neither 0 nor the caller log's length (1 for an empty log)";
}

std::string bulletinFinding(const std::string& bulletin) {
  constexpr std::string_view kStart = "@CLS@";
  constexpr std::string_view kEnd = "\r\n@PAUSE@\r\n";
  if (bulletin.compare(0, kStart.size(), kStart) != 0 || bulletin.size() < kEnd.size() ||
      bulletin.compare(bulletin.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
    return "bulletin is not whole";
  }
  return {};
}

// Up to four fault rules, four bytes each: the service; the first failing call (1-64); how many
// fail (1-7, 0 for every one from there on); the error (0-6) or, from 7 on, a write the disk
// takes only in part, keeping (byte - 7) mod 32 bytes.
std::vector<FaultRule> faultPlan(std::string_view bytes) {
  constexpr FileOp kOps[] = {FileOp::any,  FileOp::open,   FileOp::read, FileOp::write,
                             FileOp::size, FileOp::commit, FileOp::lock};
  std::vector<FaultRule> rules;
  for (std::size_t at = 0; at + 4 <= bytes.size() && rules.size() < 4; at += 4) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
    FaultRule rule;
    rule.op = kOps[byte(0) % 7];
    rule.first = 1 + byte(1) % 64;
    rule.count = byte(2) % 8 == 0 ? -1 : byte(2) % 8;
    if (byte(3) < 7) {
      rule.result = static_cast<SystemResult>(byte(3));
    } else {
      rule.result = std::nullopt;
      rule.accepted = (byte(3) - 7) % 32;
    }
    rules.push_back(rule);
  }
  return rules;
}

// One run and the checks that follow it.
std::string runAndCheck(FakeHost& host, Host& runHost, const std::string& commandTail, int run) {
  const std::string label = "run " + std::to_string(run) + ": ";
  Targets targets = targetsOf(host, morvidan::commandTail(commandTail));
  std::optional<std::string> storeBefore = content(host, targets.store);
  std::optional<std::string> positionBefore = content(host, targets.position);
  std::optional<std::string> bulletinBefore = content(host, targets.bulletin);
  std::optional<std::size_t> logSize;
  if (auto log = content(host, targets.callerLog)) logSize = log->size();

  host.console.clear();
  runMorvidan(runHost, commandTail);

  if (host.openHandles() != 0) return label + "a host handle stays open";
  if (host.lockHeld) return label + "the store lock stays held";
  if (host.console.find("Unprintable error in run") != std::string::npos) {
    return label + "an unexpected exception stopped the run";
  }

  // A file the run writes for another purpose too is not checked for its own form.
  const std::optional<std::string>* written[] = {
      &targets.bulletin, &targets.history, &targets.position, &targets.errorLog, &targets.store};
  auto sharedWithOther = [&](const std::optional<std::string>& key) {
    for (const auto* other : written) {
      if (other != &key && sameFile(*other, key)) return true;
    }
    return false;
  };

  if (!sharedWithOther(targets.store)) {
    std::optional<std::string> store = content(host, targets.store);
    if (store != storeBefore) {
      if (!store) return label + "the store is gone";
      // A retried load reads the store again from its first byte, so no record ever moves.
      std::string finding = storeFinding(*store, storeBefore);
      if (!finding.empty()) return label + finding;
    }
  }
  if (!sameFile(targets.position, targets.errorLog)) {
    std::optional<std::string> position = content(host, targets.position);
    if (position && position != positionBefore) {
      std::string finding = positionFinding(*position, logSize);
      if (!finding.empty()) return label + finding;
    }
  }
  if (!sharedWithOther(targets.bulletin)) {
    std::optional<std::string> bulletin = content(host, targets.bulletin);
    if (bulletin && bulletin != bulletinBefore) {
      std::string finding = bulletinFinding(*bulletin);
      if (!finding.empty()) return label + finding;
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> splitParts(std::string_view input) {
  std::vector<std::string> parts;
  for (;;) {
    std::size_t cut = input.find(kSeparator);
    parts.emplace_back(input.substr(0, cut));
    if (cut == std::string_view::npos) return parts;
    input.remove_prefix(cut + kSeparator.size());
  }
}

std::string findings(std::string_view input) {
  std::vector<std::string> parts = splitParts(input);
  FakeHost host;
  FaultyHost faults(host);
  const char* names[] = {"NODE1.CFG", "NODE1.POS", "CALLERS.LOG", kStoreFile};
  for (std::size_t i = 0; i < 4 && i < parts.size(); ++i) host.setFile(names[i], parts[i]);
  std::string commandTail = parts.size() > 4 ? parts[4] : "node1.cfg";
  if (parts.size() > 5) {
    for (const FaultRule& rule : faultPlan(parts[5])) faults.addFault(rule);
  }
  for (int run = 1; run <= 2; ++run) {
    std::string finding = runAndCheck(host, faults, commandTail, run);
    if (!finding.empty()) return finding;
  }
  return {};
}

}  // namespace morvidan::run_checks
