/*
 * Gives a test its own directory on the real file system, with helpers to write, read and list
 * files. The name made on construction is the base of the paths handed out, and destruction
 * restores the owner's rights down the tree before removing it. Removal ignores errors, while the
 * helpers throw.
 */
#include "testsupport/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace morvidan::hosttest {

namespace {

// A test may have taken the rights away from a directory; removing needs them back.
void openUp(const std::filesystem::path& directory) {
  std::error_code ignored;
  // Comes before the listing, since a directory without read and search rights cannot be walked.
  std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    // Links are not followed, so directories they point to outside the tree keep their rights.
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) openUp(entry.path());
  }
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "morvidan-host-XXXXXX");
  // Replaces the X characters in place, so the pattern then holds the finished name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  openUp(path_);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::dos(std::string_view relative) const {
  std::string name = "C:" + path_ + "/" + std::string(relative);
  // For path_ "/tmp/a" and relative "b/c" this gives "C:\tmp\a\b\c".
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

void writeHostFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> entriesOf(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory iterator promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace morvidan::hosttest
