#include <sys/stat.h>

#include <cerrno>

#include "platform/host_errors.h"
#include "platform/host_file.h"
#include "platform/host_path.h"
#include "platform/system_call.h"

namespace morvidan {

std::optional<FileIdentity> identifyFile(std::string_view dosName) {
  HostName name = findHostName(dosName, "open");
  if (!name.exists) return std::nullopt;
  struct stat info;
  if (systemCalls().stat(name.path.c_str(), &info) != 0) {
    // A symbolic link that names nothing leads to no file, as a missing name does.
    if (errno == ENOENT) return std::nullopt;
    throwErrno(HostCall::lookupLast, "open");
  }
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace morvidan
