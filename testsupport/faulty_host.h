#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/forwarding_host.h"

namespace morvidan {

/// The services a fault rule can pick out: `any` is every file service (open to lock); finding
/// files (identify, and each name of identifyAll) and reading the current directory fail only
/// where a rule names them.
enum class FileOp { any, open, read, write, size, commit, lock, identify, directory };

/// One planned failure: the `first`-th matching operation fails, and so do the `count` - 1
/// after it (`count` < 0: every one from there on, for good).
struct FaultRule {
  FileOp op = FileOp::any;
  /// Only operations on files whose upper-cased full name ends with these whole components
  /// ("1.LOG" picks out C:\BBS\1.LOG, not C:\BBS\NODE11.LOG); empty: any file. The current
  /// directory has no name: only a rule without one picks it out.
  std::string nameSuffix;
  int first = 1;
  int count = 1;
  /// The error a failing operation throws; a failing write without one instead accepts only
  /// `accepted` bytes, as a full disk does.
  std::optional<SystemResult> result = SystemResult::other;
  std::size_t accepted = 0;
  int seen = 0;
};

/// A host that makes chosen file services of another host fail, by a plan of fault rules, and
/// passes everything else on: over the in-memory host or the Linux host alike. A failing
/// service throws before the host below sees it (a failing write passes on only the bytes it
/// accepts), so the host below stays as the failure found it.
class FaultyHost : public ForwardingHost {
 public:
  using ForwardingHost::ForwardingHost;

  /// Adds a fault to the plan.
  void addFault(FaultRule rule) { faults_.push_back(std::move(rule)); }
  /// Empties the fault plan.
  void clearFaults() { faults_.clear(); }
  /// How many file services (those `any` picks out) were used so far.
  int fileOperations() const { return fileOperations_; }
  /// How many operations of one kind were made so far.
  int operationsOf(FileOp op) const {
    auto found = operationCounts_.find(op);
    return found == operationCounts_.end() ? 0 : found->second;
  }

  std::string currentDirectory() override;
  std::optional<FileIdentity> identify(const std::string& name) override;
  /// The names a rule fails have that failure in their entry; the rest are found below.
  std::vector<NameIdentity> identifyAll(const std::vector<std::string>& names) override;
  FileHandle openInput(const std::string& name) override;
  FileHandle openOutput(const std::string& name) override;
  FileHandle openAppend(const std::string& name) override;
  std::size_t readAt(FileHandle file, std::uint64_t offset, char* data, std::size_t size) override;
  std::size_t writeAt(FileHandle file, std::uint64_t offset, const char* data,
                      std::size_t size) override;
  std::uint64_t sizeOf(FileHandle file) override;
  void commit(FileHandle file) override;
  void abandon(FileHandle file) noexcept override;
  bool tryLock(const std::string& name) override;

 private:
  std::optional<FaultRule> dueFault(FileOp op, const std::string& name);
  void checkFault(FileOp op, const std::string& name);
  FileHandle opened(FileHandle file, const std::string& name);
  std::string nameOf(FileHandle file) const;

  std::vector<FaultRule> faults_;
  std::map<FileHandle, std::string> names_;
  int fileOperations_ = 0;
  std::map<FileOp, int> operationCounts_;
};

}  // namespace morvidan
