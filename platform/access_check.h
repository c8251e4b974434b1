#pragma once

#include <string>
#include <string_view>

namespace morvidan {

/// How a write of a run would open its file.
enum class WriteOpen {
  replace,  ///< a replacement that takes the file's place (the host's openOutput)
  append,   ///< read and written in place, created when missing (the host's openAppend)
  lock,     ///< the store's lock file, opened or created (the host's tryLock)
};

/// Looks whether this process could open the completed DOS-form name `dosName` as `how`, with
/// the rights of its effective user: the name found as the host's opens find it, the file
/// writable (and readable for an append or a lock), its directory writable where a new file
/// would be made there (a replacement's temporary, a missing file created). Opens, creates and
/// changes nothing. Throws the HostError the real open would throw ("open" or "lock").
void checkWriteOpen(std::string_view dosName, WriteOpen how);

/// Who owns a file, and whether the user running this process does.
struct FileOwner {
  std::string user;   ///< the owner's name, or its number when it has none
  std::string group;  ///< the group's name, or its number
  bool isThisUser = false;
  bool inThisGroup = false;  ///< this process's user is in the file's group
};

/// The owner of the file or directory at the host path `path` (through symbolic links); the
/// fields stay empty when it cannot be looked at. Never throws.
FileOwner ownerOf(const std::string& path);

/// The name of the user running this process (its effective user), or its number.
std::string thisUserName();

}  // namespace morvidan
