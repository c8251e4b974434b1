/*
 * Puts a plan of failures in front of another host. Each overridden service but abandon() first
 * asks dueFault(), which counts the operation against the plan and returns the rule that fails it,
 * if there is one; checkFault() turns that rule into a thrown HostError. Reads, writes, sizes and
 * commits get only a handle, so the opens record each handle's name for the rules to match. That
 * record lasts until the handle is committed or abandoned.
 */
#include "testsupport/faulty_host.h"

#include <algorithm>

#include "platform/ascii_case.h"

namespace morvidan {
namespace {

// The name as the rules' suffixes are compared with it: upper case, "\\" between components.
std::string upperCase(std::string_view text) {
  std::string upper = upperCased(text);
  std::ranges::replace(upper, '/', '\\');
  return upper;
}

// Whether `name` ends with the whole components `last`.
bool endsWithComponents(const std::string& name, const std::string& last) {
  if (!name.ends_with(last)) return false;
  std::size_t before = name.size() - last.size();
  // "1.LOG" at the end of "NODE11.LOG" follows a "1", not a separator, so it is no match. The test
  // for 0 must come before the look at the preceding character; `last` must not be empty, which
  // dueFault() sees to.
  return before == 0 || last.front() == '\\' || name[before - 1] == '\\' || name[before - 1] == ':';
}

bool fileService(FileOp op) { return op != FileOp::identify && op != FileOp::directory; }

}  // namespace

std::optional<FaultRule> FaultyHost::dueFault(FileOp op, const std::string& name) {
  if (fileService(op)) ++fileOperations_;
  ++operationCounts_[op];
  std::string key = upperCase(name);
  // Every matching rule counts the operation, also when an earlier rule already fails it.
  std::optional<FaultRule> due;
  for (FaultRule& rule : faults_) {
    if (rule.op != op && !(rule.op == FileOp::any && fileService(op))) continue;
    if (!rule.nameSuffix.empty() && !endsWithComponents(key, upperCase(rule.nameSuffix))) continue;
    ++rule.seen;
    // `seen` already includes this operation. With first 2 and count 3, matches 2, 3 and 4 fail
    // and the fifth passes; a count of 0 never fails anything.
    if (rule.seen < rule.first) continue;
    if (rule.count >= 0 && rule.seen >= rule.first + rule.count) continue;
    // When several rules are due, the one added first decides the error.
    if (!due) due = rule;
  }
  return due;
}

void FaultyHost::checkFault(FileOp op, const std::string& name) {
  auto fault = dueFault(op, name);
  if (!fault) return;
  // A planned partial write only makes sense for writes; elsewhere it is a plain failure.
  throw HostError{fault->result.value_or(SystemResult::other), "fault"};
}

// Called only after the host below has opened the file, so a failed open leaves no name behind.
FileHandle FaultyHost::opened(FileHandle file, const std::string& name) {
  names_[file] = name;
  return file;
}

std::string FaultyHost::nameOf(FileHandle file) const {
  auto found = names_.find(file);
  // An unknown handle has an empty name, which only rules without a suffix match.
  return found == names_.end() ? std::string() : found->second;
}

std::string FaultyHost::currentDirectory() {
  checkFault(FileOp::directory, "");
  return ForwardingHost::currentDirectory();
}

std::optional<FileIdentity> FaultyHost::identify(const std::string& name) {
  checkFault(FileOp::identify, name);
  return ForwardingHost::identify(name);
}

std::vector<NameIdentity> FaultyHost::identifyAll(const std::vector<std::string>& names) {
  std::vector<std::optional<FaultRule>> faults;
  // Each name counts as one identify operation, in the order given.
  for (const std::string& name : names) faults.push_back(dueFault(FileOp::identify, name));
  // Failing names are asked for below too, so that entry i still belongs to name i when the faults
  // are written over the answers.
  std::vector<NameIdentity> found = ForwardingHost::identifyAll(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (faults[i]) found[i] = {std::nullopt, faults[i]->result.value_or(SystemResult::other), {}};
  }
  return found;
}

FileHandle FaultyHost::openInput(const std::string& name) {
  checkFault(FileOp::open, name);
  return opened(ForwardingHost::openInput(name), name);
}

FileHandle FaultyHost::openOutput(const std::string& name) {
  checkFault(FileOp::open, name);
  return opened(ForwardingHost::openOutput(name), name);
}

FileHandle FaultyHost::openAppend(const std::string& name) {
  checkFault(FileOp::open, name);
  return opened(ForwardingHost::openAppend(name), name);
}

std::size_t FaultyHost::readAt(FileHandle file, std::uint64_t offset, char* data,
                               std::size_t size) {
  checkFault(FileOp::read, nameOf(file));
  return ForwardingHost::readAt(file, offset, data, size);
}

std::size_t FaultyHost::writeAt(FileHandle file, std::uint64_t offset, const char* data,
                                std::size_t size) {
  auto fault = dueFault(FileOp::write, nameOf(file));
  // A rule with a result fails the whole write; one without lets through the first `accepted`
  // bytes, never more than were offered.
  if (fault && fault->result) throw HostError{*fault->result, "write"};
  std::size_t accepted = fault ? std::min(fault->accepted, size) : size;
  // Nothing accepted means the host below is not called at all.
  if (accepted == 0) return 0;
  return ForwardingHost::writeAt(file, offset, data, accepted);
}

std::uint64_t FaultyHost::sizeOf(FileHandle file) {
  checkFault(FileOp::size, nameOf(file));
  return ForwardingHost::sizeOf(file);
}

void FaultyHost::commit(FileHandle file) {
  checkFault(FileOp::commit, nameOf(file));
  ForwardingHost::commit(file);
  // The name goes only after the commit has succeeded. After a failed one the handle is still
  // open, and rules must still find its name at the next try.
  names_.erase(file);
}

void FaultyHost::abandon(FileHandle file) noexcept {
  // No rule is consulted and nothing is counted: this function may not throw.
  names_.erase(file);
  ForwardingHost::abandon(file);
}

bool FaultyHost::tryLock(const std::string& name) {
  // A planned failure throws, unlike the false that tells of a lock held by someone else.
  checkFault(FileOp::lock, name);
  return ForwardingHost::tryLock(name);
}

}  // namespace morvidan
