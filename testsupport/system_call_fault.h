#pragma once

// Makes chosen calls of the Linux host's system-call table fail as the system may: the N-th
// call of an entry, named as kSystemCallNames names it, fails with an errno, once, a number of
// times or from then on. Every call of every entry is counted, so a test can first count the
// calls a run makes and then fail each of them in turn.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "platform/system_call.h"

namespace morvidan {

/// One planned failure of a system call.
struct SystemCallRule {
  std::string name;  ///< the entry, e.g. "pwrite"
  int nth = 1;       ///< the first call that fails, counted from 1 since the plan was made
  int error = 0;     ///< the errno it fails with
  int count = 1;     ///< how many calls fail from there on; below 0: every later one
};

/// Puts counting (and, where planned, failing) calls in place of every entry of the table as it
/// stands, and the table back as it was when destroyed. One at a time.
class SystemCallFaults {
 public:
  SystemCallFaults();
  ~SystemCallFaults();
  SystemCallFaults(const SystemCallFaults&) = delete;
  SystemCallFaults& operator=(const SystemCallFaults&) = delete;

  /// Plans a failure; an unknown name fails the test.
  void fail(SystemCallRule rule);
  /// Makes the first try of every call of each entry that is made again when interrupted
  /// fail with EINTR (the odd-numbered calls of the entry), as a signal arriving at each call
  /// would; the retry passes on.
  void interruptEachCallOnce();
  /// Forgets the plan and the counts.
  void reset();
  /// How many calls of `name` were made since the plan was made or reset.
  int calls(std::string_view name) const;
  /// How many calls failed as planned.
  int failed() const;
  /// The calls made of each entry called at least once.
  std::map<std::string, int> callCounts() const;
};

/// The index of `name` in kSystemCallNames; kSystemCallNames.size() when there is none.
std::size_t systemCallIndex(std::string_view name);

/// The step of a directory's flush that FailingDirectoryFlush fails.
enum class DirectoryFlushStep {
  open,   ///< the open of the directory for its flush
  flush,  ///< the fsync of the opened directory
};

/// Puts in place, until destroyed, a call that fails once with `error` at `step` of a
/// directory's flush (as a flush of the store's directory may) and passes every other call on.
/// The table is put back to the real calls when destroyed.
class FailingDirectoryFlush {
 public:
  explicit FailingDirectoryFlush(int error, DirectoryFlushStep step = DirectoryFlushStep::flush);
  ~FailingDirectoryFlush();
  FailingDirectoryFlush(const FailingDirectoryFlush&) = delete;
  FailingDirectoryFlush& operator=(const FailingDirectoryFlush&) = delete;
};

}  // namespace morvidan
