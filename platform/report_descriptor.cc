#include "platform/report_descriptor.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/system_call.h"

namespace morvidan {

std::optional<int> descriptorNamedBy(const char* variable) noexcept {
  const char* value = std::getenv(variable);
  if (value == nullptr) return std::nullopt;
  const char* end = value + std::strlen(value);
  int descriptor = -1;
  auto [stop, error] = std::from_chars(value, end, descriptor);
  if (error != std::errc() || stop != end || descriptor < 0) return std::nullopt;
  int flags = retryInterrupted([&] { return ::fcntl(descriptor, F_GETFL); });
  if (flags == -1) return std::nullopt;
  int access = flags & O_ACCMODE;
  if (access != O_WRONLY && access != O_RDWR) return std::nullopt;
  return descriptor;
}

void writeWhole(int descriptor, std::string_view bytes) noexcept {
  // A starter that stopped reading must not end the process with SIGPIPE; the run is over, so
  // nothing else of the process depends on that signal any more.
  ::signal(SIGPIPE, SIG_IGN);
  while (!bytes.empty()) {
    ssize_t written =
        retryInterrupted([&] { return ::write(descriptor, bytes.data(), bytes.size()); });
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace morvidan
