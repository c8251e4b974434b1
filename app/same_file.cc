#include "app/same_file.h"

#include <array>
#include <string_view>
#include <vector>

#include "app/error_trap.h"
#include "app/store.h"
#include "textfile/file_name.h"

namespace morvidan {

namespace {

// What tells the files apart: an existing file's identity, or for a missing file where it
// would be made, its name upper-cased, as the host finds names whatever their case.
struct FileKey {
  std::optional<FileIdentity> identity;
  std::optional<FileIdentity> directory;
  std::string missingName;
  friend bool operator==(const FileKey&, const FileKey&) = default;
};

struct NodeFile {
  std::string path;
  bool written;
  bool errorLog;
};

struct KnownFile {
  std::optional<FileKey> key;
  std::string upper;
};

bool oneFile(const KnownFile& a, const KnownFile& b) { return a.key && a.key == b.key; }

// Each file's key, the files identified together: other nodes replace the store and the
// bulletin meanwhile, and a number one file leaves must not make two of the names one.
template <std::size_t N>
std::array<KnownFile, N> knownFiles(Host& host, const std::array<NodeFile, N>& files) {
  std::array<KnownFile, N> known;
  std::vector<std::size_t> looked;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < N; ++i) {
    if (std::optional<CompletedName> name = completedFileName(files[i].path, host)) {
      known[i].upper = name->upper;
      looked.push_back(i);
      names.push_back(name->written);
    }
  }
  std::vector<NameIdentity> found = host.identifyAll(names);
  for (std::size_t n = 0; n < looked.size(); ++n) {
    KnownFile& file = known[looked[n]];
    // A name that cannot be looked up, or leads where no file can be made, is left to fail
    // where it is opened.
    if (found[n].file) {
      file.key = FileKey{found[n].file, std::nullopt, {}};
    } else if (found[n].missing) {
      file.key =
          FileKey{std::nullopt, found[n].missing->directory, upperCased(found[n].missing->name)};
    }
  }
  return known;
}

}  // namespace

std::optional<SharedFile> findSharedFile(Host& host, const std::string& configurationPath,
                                         const RunConfig& config) {
  // The error log first, so that a pair with it is the one found.
  const std::array<NodeFile, 7> files{{
      {config.nodeLabel + ".err", true, true},
      {configurationPath, false, false},
      {config.callerLogPath, false, false},
      {config.positionPath, true, false},
      {std::string(kStoreName), true, false},
      {config.bulletinPath, true, false},
      {config.historyPath, true, false},
  }};
  const std::array<KnownFile, files.size()> known = knownFiles(host, files);
  std::optional<std::array<KnownFile, files.size()>> again;
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      if (!files[i].written && !files[j].written) continue;
      if (!oneFile(known[i], known[j])) continue;
      // On a network file system the server may hand a held file's number to a new file all
      // the same: two names are one file when a second look finds them so again.
      if (!again) again = knownFiles(host, files);
      if (!oneFile((*again)[i], (*again)[j])) continue;
      // The first of a pair that is written is the one named as written.
      std::size_t written = files[i].written ? i : j;
      std::size_t other = written == i ? j : i;
      return SharedFile{known[written].upper, known[other].upper, files[i].errorLog};
    }
  }
  return std::nullopt;
}

void checkDistinctNames(Host& host, const std::string& configurationPath, const RunConfig& config) {
  std::optional<SharedFile> shared = findSharedFile(host, configurationPath, config);
  if (!shared) return;
  FailureCode failed(failure::kFileAlreadyOpen,
                     "check of " + shared->written + ", the same file as " + shared->other);
  // A line in the error log would be written over the other file.
  if (shared->errorLog) throw FatalStop{failed};
  throw failed;
}

}  // namespace morvidan
