#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/ascii_case.h"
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
    for (int descriptor : descriptors_) sys::close(descriptor);
  }
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;

  void keep(int descriptor) { descriptors_.push_back(descriptor); }

 private:
  std::vector<int> descriptors_;
};

// What a look at one name found: the file's identity, or nothing when there is none.
using Looked = std::optional<FileIdentity>;

// The identity of what `path` leads to, or nothing when nothing is there (a link to nothing
// included). `held`, when given, holds it open from before it is known, so that it cannot hand
// its number to a file made meanwhile. Out of file handles, it is looked at without a hold.
Looked lookAt(const std::string& path, int flags, HeldFiles* held) {
  struct stat info;
  if (held) {
    // A path-only open follows links, reads nothing and needs only the right to search the way.
    int descriptor = sys::open(path.c_str(), O_PATH | O_CLOEXEC | flags, 0);
    if (descriptor >= 0) {
      held->keep(descriptor);
      if (sys::fstat(descriptor, &info) != 0) throwErrno(HostCall::lookupLast, "open");
      return identityOf(info);
    }
    if (errno == ENOENT) return std::nullopt;
    if (errno != EMFILE && errno != ENFILE) throwErrno(HostCall::lookupLast, "open");
  }
  if (sys::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throwErrno(HostCall::lookupLast, "open");
  }
  return identityOf(info);
}

// Where a write to the missing `name` would create its file: through links to nothing, where
// the last one points. Nothing where its directory is missing or cannot be looked at, so that
// no file could be made there.
std::optional<MissingFile> placeOf(const HostName& name, HeldFiles* held) {
  std::string path = name.exists ? followLinks(name.path, "open") : name.path;
  try {
    Looked directory = lookAt(directoryOf(path), O_DIRECTORY, held);
    if (!directory) return std::nullopt;
    return MissingFile{*directory, lastComponentOf(path)};
  } catch (const HostError&) {
    return std::nullopt;
  }
}

// identifyFile() of `dosName`, and where a missing file would be made.
NameIdentity identifyName(std::string_view dosName, HeldFiles* held) {
  NameIdentity found;
  try {
    HostName name = findHostName(dosName, "open");
    if (name.exists) found.file = lookAt(name.path, 0, held);
    if (!found.file) found.missing = placeOf(name, held);
  } catch (const HostError& error) {
    found = NameIdentity{std::nullopt, error.result, std::nullopt};
  }
  return found;
}

// The common case in one look: a name on the disk as written leads to the file it finds.
NameIdentity identifyQuickly(std::string_view dosName) {
  try {
    struct stat info;
    std::string path = hostPathAsWritten(dosName, "open");
    if (sys::stat(path.c_str(), &info) == 0) {
      return {identityOf(info), std::nullopt, std::nullopt};
    }
  } catch (const HostError&) {
    // Another drive: the walk below says so.
  }
  return identifyName(dosName, nullptr);
}

bool onePlace(const MissingFile& a, const MissingFile& b) {
  return a.directory == b.directory && equalIgnoringAsciiCase(a.name, b.name);
}

// Whether two of the names were found to be one file, or one place for a new file.
bool anyTwoAlike(const std::vector<NameIdentity>& found) {
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (std::size_t j = i + 1; j < found.size(); ++j) {
      if (found[i].file && found[i].file == found[j].file) return true;
      if (found[i].missing && found[j].missing && onePlace(*found[i].missing, *found[j].missing)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::optional<FileIdentity> identifyFile(std::string_view dosName) {
  HostName name = findHostName(dosName, "open");
  if (!name.exists) return std::nullopt;
  // A symbolic link that names nothing leads to no file, as a missing name does.
  return lookAt(name.path, 0, nullptr);
}

std::vector<NameIdentity> identifyFilesTogether(const std::vector<std::string>& dosNames) {
  std::vector<NameIdentity> found(dosNames.size());
  std::ranges::transform(dosNames, found.begin(), identifyQuickly);
  // Names found distinct are distinct. Two found alike may be so only because a file replaced
  // between their looks handed its number to a new one: they are looked at again, each file
  // held from its look until all are looked at, so that no number can pass meanwhile.
  if (!anyTwoAlike(found)) return found;
  HeldFiles held(dosNames.size());
  for (std::size_t i = 0; i < dosNames.size(); ++i) found[i] = identifyName(dosNames[i], &held);
  return found;
}

}  // namespace morvidan
