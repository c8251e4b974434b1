/*
 * Holds a non-blocking flock through one open descriptor, whose lifetime is the claim's.
 */
#include "platform/file_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_call.h"

namespace morvidan {

FileClaim::~FileClaim() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool FileClaim::tryClaim(const std::string& hostPath) {
  if (descriptor_ >= 0) return true;
  // O_CLOEXEC keeps the descriptor from programs started by exec unless it is handed over on
  // purpose.
  int descriptor =
      retryInterrupted([&] { return open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
  if (descriptor < 0) {
    refusal_ = errno;
    return false;
  }
  if (retryInterrupted([&] { return flock(descriptor, LOCK_EX | LOCK_NB); }) != 0) {
    // errno is saved before close(), which may overwrite it.
    refusal_ = errno == EAGAIN ? EWOULDBLOCK : errno;
    close(descriptor);
    return false;
  }
  refusal_ = 0;
  descriptor_ = descriptor;
  return true;
}

}  // namespace morvidan
