#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvidan {

/// How a write of a run would open its file.
enum class WriteOpen {
  replace,  ///< a replacement that takes the file's place (the host's openOutput)
  append,   ///< read and written in place, created when missing (the host's openAppend)
  lock,     ///< the store's lock file, opened or created (the host's tryLock)
  rename,   ///< a replacement written, taking the file's place (the host's commit of it)
};

/// Which file a look judges: the one on the disk, or the replacement that a run of this
/// process's user has put in its place. A replacement keeps the old file's permission bits and
/// its owner only where this user may give it (root, or the owner itself); else it belongs to
/// this user, whose owner bits then decide.
enum class WriteTarget { asItIs, replaced };

/// Looks whether this process could open the completed DOS-form name `dosName` as `how`, with
/// the rights of its effective user: the name found as the host's opens find it, the file
/// writable (and readable for an append or a lock), its directory writable where a new file
/// would be made there (a replacement's temporary, a missing file created); for `rename`,
/// whether the replacement may take the place of the file (in a directory with the sticky bit
/// only the file's or the directory's owner may). Opens, creates and changes nothing. Throws
/// the HostError the real open would throw ("open" or "lock"; "commit" for a rename).
void checkWriteOpen(std::string_view dosName, WriteOpen how,
                    WriteTarget target = WriteTarget::asItIs);

/// Whether this process's user may rename a new file over the file at host path `path`: false
/// only where its directory has the sticky bit and neither the file nor the directory belongs
/// to this user (root may). True when there is no file there. Never throws.
bool mayReplace(const std::string& path);

/// Who owns a file, and whether the user running this process does.
struct FileOwner {
  std::string user;   ///< the owner's name, or its number when it has none
  std::string group;  ///< the group's name, or its number
  bool isThisUser = false;
  bool inThisGroup = false;  ///< this process's user is in the file's group
  unsigned permissions = 0;  ///< the permission bits (07777)
};

/// The owner of the file or directory at the host path `path` (through symbolic links); the
/// fields stay empty when it cannot be looked at. Never throws.
FileOwner ownerOf(const std::string& path);

/// The name of the user running this process (its effective user), or its number.
std::string thisUserName();

/// The other names in the directory of the host path `path` that differ from its last
/// component in the case of ASCII letters only, in byte order; none when the directory cannot
/// be listed. Never throws but for running out of memory.
std::vector<std::string> caseTwinsOf(const std::string& path);

}  // namespace morvidan
