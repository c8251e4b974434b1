/*
 * Turns four blocked signals into notices that a process collects when it chooses. The constructor
 * blocks them and opens a signalfd, take() drains that descriptor, and sleepFor() waits on the
 * same pending signals directly, so a signal is handed over by one of the two and not both. The
 * destructor restores the mask and SIGCHLD handling saved at the start.
 */
#include "platform/watch_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/system_call.h"

namespace morvidan {

namespace {

sigset_t noticedSignals() {
  sigset_t noticed;
  sigemptyset(&noticed);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&noticed, signal);
  return noticed;
}

SignalNotice noticeOf(int signal) {
  switch (signal) {
    case SIGHUP:
      return SignalNotice::reread;
    case SIGCHLD:
      return SignalNotice::childEnded;
    default:
      return SignalNotice::stop;
  }
}

}  // namespace

struct SignalNotices::Former {
  sigset_t mask;
  struct sigaction childEnded;
};

SignalNotices::SignalNotices() noexcept : former_(new Former{}) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(SIGCHLD, &byDefault, &former_->childEnded);
  sigset_t noticed = noticedSignals();
  sigprocmask(SIG_BLOCK, &noticed, &former_->mask);
  // Non-blocking, so that take() gets EAGAIN once nothing is pending instead of hanging in its
  // last read.
  descriptor_ = signalfd(-1, &noticed, SFD_NONBLOCK | SFD_CLOEXEC);
  if (descriptor_ < 0) error_ = errno;
}

SignalNotices::~SignalNotices() {
  if (descriptor_ >= 0) close(descriptor_);
  // The mask goes back first: a SIGCHLD still pending then meets the default handling, which drops
  // it, and not the former handler.
  sigprocmask(SIG_SETMASK, &former_->mask, nullptr);
  sigaction(SIGCHLD, &former_->childEnded, nullptr);
}

std::vector<SignalNotice> SignalNotices::take() {
  std::vector<SignalNotice> notices;
  if (descriptor_ < 0) return notices;
  error_ = 0;
  signalfd_siginfo info;
  for (;;) {
    ssize_t got = retryInterrupted([&] { return read(descriptor_, &info, sizeof info); });
    if (got == static_cast<ssize_t>(sizeof info)) {
      // Pending signals of one kind merge, so one childEnded may stand for several ended children.
      notices.push_back(noticeOf(static_cast<int>(info.ssi_signo)));
      continue;
    }
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) error_ = errno;
    if (got >= 0) error_ = EIO;  // a notice cut short
    return notices;
  }
}

std::vector<SignalNotice> SignalNotices::sleepFor(std::chrono::milliseconds length) {
  std::vector<SignalNotice> notices;
  const sigset_t noticed = noticedSignals();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(length);
  // The nanoseconds must stay below one second, hence the split: 1500 ms becomes 1 s and 500000000
  // ns.
  timespec wait{static_cast<time_t>(seconds.count()),
                static_cast<long>(std::chrono::nanoseconds(length - seconds).count())};
  // The signals are blocked: the one that arrives is taken here, the rest by take().
  int signal = sigtimedwait(&noticed, nullptr, &wait);
  // A timeout gives -1 and so an empty list.
  if (signal > 0) notices.push_back(noticeOf(signal));
  return notices;
}

}  // namespace morvidan
