/*
 * Swaps entries of the system-call table for functions that can fail on demand. The
 * SystemCallFaults constructor keeps the current pointers in one shared State and puts an instance
 * of Faulting in each entry. Every such call asks dueError, which counts it and picks an errno or
 * 0; the call then fails or goes on to the kept pointer. FailingDirectoryFlush works apart from
 * this: it replaces a single entry and holds its one pending error in a variable of its own.
 */
#include "testsupport/system_call_fault.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <type_traits>
#include <utility>
#include <vector>

namespace morvidan {
namespace {

using AnyCall = void (*)();

struct State {
  bool installed = false;
  SystemCalls before{};
  std::array<AnyCall, kSystemCallNames.size()> passOn{};
  std::array<int, kSystemCallNames.size()> counts{};
  std::vector<SystemCallRule> rules;
  bool interruptEach = false;
  int failed = 0;
};

State& state() {
  static State instance;
  return instance;
}

// The errno the I-th entry's current call fails with, or 0 when it is to pass.
int dueError(std::size_t index) {
  State& s = state();
  int call = ++s.counts[index];
  // Comes before the rules, so an odd-numbered call of a retried entry gets EINTR even when a rule
  // is due. A rule with nth 3 and count 1 then yields nothing: call 3 is interrupted and call 4 is
  // past its range.
  if (s.interruptEach && kSystemCallInterrupted[index] == Interrupted::retried && call % 2 == 1) {
    ++s.failed;
    return EINTR;
  }
  // The first matching rule in planning order wins. With nth 3 and count 2, calls 3 and 4 fail and
  // call 5 passes; a count of 0 matches no call.
  for (const SystemCallRule& rule : s.rules) {
    if (systemCallIndex(rule.name) != index || call < rule.nth) continue;
    if (rule.count >= 0 && call >= rule.nth + rule.count) continue;
    ++s.failed;
    return rule.error;
  }
  return 0;
}

template <class Result>
Result failureValue() {
  if constexpr (std::is_pointer_v<Result>) {
    return nullptr;
  } else {
    return Result(-1);
  }
}

template <std::size_t I, class Entry>
struct Faulting;

// Takes the signature from the entry's pointer type, so the replacement fits the entry exactly and
// the stored pointer is cast back to its true type before it is called.
template <std::size_t I, class Result, class... Args>
struct Faulting<I, Result (*)(Args...)> {
  static Result call(Args... args) {
    auto passOn = reinterpret_cast<Result (*)(Args...)>(state().passOn[I]);
    if (int error = dueError(I)) {
      // A close that fails has let its descriptor or listing go all the same, as on Linux.
      if (kSystemCallNames[I] == "close" || kSystemCallNames[I] == "closedir") passOn(args...);
      // Set after the real close, which may change errno itself.
      errno = error;
      return failureValue<Result>();
    }
    return passOn(args...);
  }
};

}  // namespace

std::size_t systemCallIndex(std::string_view name) {
  return static_cast<std::size_t>(std::ranges::find(kSystemCallNames, name) -
                                  kSystemCallNames.begin());
}

SystemCallFaults::SystemCallFaults() {
  State& s = state();
  if (s.installed) ADD_FAILURE() << "two SystemCallFaults at once";
  s = State{};
  s.installed = true;
  s.before = systemCalls();
  forEachSystemCall(systemCalls(), [&](auto index, auto& entry) {
    using Entry = std::remove_reference_t<decltype(entry)>;
    // Must be kept before the entry is overwritten, or the replacement would pass on to itself
    // without end.
    s.passOn[index] = reinterpret_cast<AnyCall>(entry);
    entry = &Faulting<decltype(index)::value, Entry>::call;
  });
}

SystemCallFaults::~SystemCallFaults() {
  systemCalls() = state().before;
  state().installed = false;
}

void SystemCallFaults::fail(SystemCallRule rule) {
  if (systemCallIndex(rule.name) == kSystemCallNames.size()) {
    ADD_FAILURE() << "no system call named " << rule.name;
  }
  state().rules.push_back(std::move(rule));
}

void SystemCallFaults::interruptEachCallOnce() { state().interruptEach = true; }

// The replacements stay in the table; counting starts again at 1.
void SystemCallFaults::reset() {
  state().rules.clear();
  state().interruptEach = false;
  state().counts = {};
  state().failed = 0;
}

int SystemCallFaults::calls(std::string_view name) const {
  std::size_t index = systemCallIndex(name);
  return index < kSystemCallNames.size() ? state().counts[index] : 0;
}

int SystemCallFaults::failed() const { return state().failed; }

std::map<std::string, int> SystemCallFaults::callCounts() const {
  std::map<std::string, int> counts;
  for (std::size_t i = 0; i < kSystemCallNames.size(); ++i) {
    if (state().counts[i] > 0) counts[std::string(kSystemCallNames[i])] = state().counts[i];
  }
  return counts;
}

namespace {

// The error the next fsync of a directory fails with; 0 for none.
int directoryFlushError = 0;

}  // namespace

FailingDirectoryFlush::FailingDirectoryFlush(int error, DirectoryFlushStep step) {
  directoryFlushError = error;
  if (step == DirectoryFlushStep::open) {
    // The entry is a plain function pointer, so the lambda cannot capture and reads the error from
    // the file-level variable.
    systemCalls().open = [](const char* path, int flags, mode_t mode) {
      // A directory opened to be flushed, not one an unnamed file is made in.
      if (directoryFlushError != 0 && (flags & O_TMPFILE) == O_DIRECTORY) {
        errno = std::exchange(directoryFlushError, 0);
        return -1;
      }
      return realSystemCalls().open(path, flags, mode);
    };
    return;
  }
  systemCalls().fsync = [](int descriptor) {
    struct stat info;
    // A flush of an ordinary file passes on and leaves the error pending for the next directory.
    if (directoryFlushError != 0 && realSystemCalls().fstat(descriptor, &info) == 0 &&
        S_ISDIR(info.st_mode)) {
      errno = std::exchange(directoryFlushError, 0);
      return -1;
    }
    return realSystemCalls().fsync(descriptor);
  };
}

FailingDirectoryFlush::~FailingDirectoryFlush() {
  directoryFlushError = 0;
  systemCalls() = realSystemCalls();
}

}  // namespace morvidan
