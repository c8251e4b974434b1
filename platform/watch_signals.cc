/*
 * Turns four blocked signals into notices that the process reads from a signalfd when it chooses,
 * and restores the earlier signal mask at the end.
 */
#include "platform/watch_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "platform/system_call.h"

namespace morvidan {

struct SignalNotices::FormerMask {
  sigset_t mask;
};

SignalNotices::SignalNotices() noexcept : formerMask_(new FormerMask{}) {
  sigset_t noticed;
  sigemptyset(&noticed);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&noticed, signal);
  // Blocked before the descriptor is opened: an unblocked signal would take its usual action
  // instead of waiting to be read.
  sigprocmask(SIG_BLOCK, &noticed, &formerMask_->mask);
  descriptor_ = signalfd(-1, &noticed, SFD_NONBLOCK | SFD_CLOEXEC);
}

SignalNotices::~SignalNotices() {
  if (descriptor_ >= 0) close(descriptor_);
  sigprocmask(SIG_SETMASK, &formerMask_->mask, nullptr);
}

std::vector<SignalNotice> SignalNotices::take() {
  std::vector<SignalNotice> notices;
  if (descriptor_ < 0) return notices;
  signalfd_siginfo info;
  // The descriptor is non-blocking, so with nothing pending read fails with EAGAIN and the loop
  // ends.
  while (retryInterrupted([&] { return read(descriptor_, &info, sizeof info); }) ==
         static_cast<ssize_t>(sizeof info)) {
    switch (info.ssi_signo) {
      case SIGHUP:
        notices.push_back(SignalNotice::reread);
        break;
      // Pending SIGCHLDs merge, so one notice can stand for several ended children.
      case SIGCHLD:
        notices.push_back(SignalNotice::childEnded);
        break;
      default:
        notices.push_back(SignalNotice::stop);
        break;
    }
  }
  return notices;
}

}  // namespace morvidan
