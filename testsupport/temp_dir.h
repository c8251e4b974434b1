#pragma once

// For the real host's tests: a fresh directory per test and files on it.

#include <string>
#include <string_view>
#include <vector>

namespace morvidan::hosttest {

/// A new empty directory under the system's temporary directory, removed with everything in it
/// when destroyed.
class TempDir {
 public:
  /// Makes the directory. Throws std::runtime_error when it cannot.
  TempDir();
  /// Gives back the rights a test took away from directories in it, then removes it.
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The directory's host path.
  const std::string& path() const { return path_; }
  /// The host path of `relative` ("/"-separated) inside the directory.
  std::string host(std::string_view relative) const { return path_ + "/" + std::string(relative); }
  /// The DOS-form name of `relative` inside the directory, "\"-separated: "C:\tmp\...\x".
  std::string dos(std::string_view relative) const;

 private:
  std::string path_;
};

/// Makes the file at host path `path` hold exactly `content`. Throws std::runtime_error.
void writeHostFile(const std::string& path, std::string_view content);

/// The whole content of the file at host path `path`. Throws std::runtime_error.
std::string readHostFile(const std::string& path);

/// The names in `directory`, sorted.
std::vector<std::string> entriesOf(const std::string& directory);

}  // namespace morvidan::hosttest
