#include "platform/break_signal.h"

#include <pthread.h>

namespace morvidan {
namespace {

volatile sig_atomic_t breakNoted = 0;

void noteBreak(int) { breakNoted = 1; }

}  // namespace

BreakHandling::BreakHandling() noexcept {
  struct sigaction onBreak {};
  onBreak.sa_handler = noteBreak;
  sigemptyset(&onBreak.sa_mask);
  // No SA_RESTART: a wait in progress must wake up and see the break.
  onBreak.sa_flags = 0;
  sigaction(SIGINT, &onBreak, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &formerPipe_);
  // A file-size limit then shows as a write the disk took only in part, not as a killed run.
  sigaction(SIGXFSZ, &ignore, &formerFileSize_);
}

BreakHandling::~BreakHandling() {
  sigaction(SIGPIPE, &formerPipe_, nullptr);
  sigaction(SIGXFSZ, &formerFileSize_, nullptr);
}

BreakBlocked::BreakBlocked() noexcept {
  sigset_t breakOnly;
  sigemptyset(&breakOnly);
  sigaddset(&breakOnly, SIGINT);
  pthread_sigmask(SIG_BLOCK, &breakOnly, &formerMask_);
}

BreakBlocked::~BreakBlocked() { pthread_sigmask(SIG_SETMASK, &formerMask_, nullptr); }

bool breakRequested() noexcept { return breakNoted != 0; }

void clearBreak() noexcept { breakNoted = 0; }

}  // namespace morvidan
