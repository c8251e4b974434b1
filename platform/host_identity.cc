#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_errors.h"
#include "platform/host_file.h"
#include "platform/host_path.h"
#include "platform/system_call.h"

namespace morvidan {

namespace {

FileIdentity identityOf(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

// Descriptors opened as paths only, closed together.
class HeldFiles {
 public:
  // Room for every descriptor is made first, so that keeping one never fails.
  explicit HeldFiles(std::size_t count) { descriptors_.reserve(count); }
  ~HeldFiles() {
    for (int descriptor : descriptors_) systemCalls().close(descriptor);
  }
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;

  void keep(int descriptor) { descriptors_.push_back(descriptor); }

 private:
  std::vector<int> descriptors_;
};

// The identity of the file `dosName` leads to, held in `held` from before it is known.
std::optional<FileIdentity> identifyHeld(std::string_view dosName, HeldFiles& held) {
  HostName name = findHostName(dosName, "open");
  if (!name.exists) return std::nullopt;
  // A path-only open follows links, reads nothing and needs only the right to search the way.
  int descriptor = retryInterrupted(
      [&] { return systemCalls().open(name.path.c_str(), O_PATH | O_CLOEXEC, 0); });
  if (descriptor < 0) {
    if (errno == ENOENT) return std::nullopt;  // a link to nothing, as identifyFile says
    if (errno == EMFILE || errno == ENFILE) return identifyFile(dosName);
    throwErrno(HostCall::lookupLast, "open");
  }
  held.keep(descriptor);
  struct stat info;
  if (systemCalls().fstat(descriptor, &info) != 0) throwErrno(HostCall::lookupLast, "open");
  return identityOf(info);
}

}  // namespace

std::optional<FileIdentity> identifyFile(std::string_view dosName) {
  HostName name = findHostName(dosName, "open");
  if (!name.exists) return std::nullopt;
  struct stat info;
  if (systemCalls().stat(name.path.c_str(), &info) != 0) {
    // A symbolic link that names nothing leads to no file, as a missing name does.
    if (errno == ENOENT) return std::nullopt;
    throwErrno(HostCall::lookupLast, "open");
  }
  return identityOf(info);
}

std::vector<NameIdentity> identifyFilesTogether(const std::vector<std::string>& dosNames) {
  HeldFiles held(dosNames.size());
  std::vector<NameIdentity> found(dosNames.size());
  for (std::size_t i = 0; i < dosNames.size(); ++i) {
    try {
      found[i].file = identifyHeld(dosNames[i], held);
    } catch (const HostError& error) {
      found[i].failure = error.result;
    }
  }
  return found;
}

}  // namespace morvidan
