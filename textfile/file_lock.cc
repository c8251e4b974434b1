/*
 * Completes the lock file's name, asks the host for the lock, and turns a refusal or a host error
 * into a FailureCode that names the lock file.
 */
#include "textfile/file_lock.h"

#include "textfile/channels.h"
#include "textfile/failure_code.h"
#include "textfile/file_name.h"

namespace morvidan {

void FileLock::take(std::string_view path) {
  CompletedName name;
  try {
    // When this throws, name.upper is still empty, so the handler upper-cases the raw path.
    name = completeName(path, host_);
  } catch (const FailureCode& failed) {
    throw FailureCode(failed.code(),
                      "lock of " + upperCased(path) + " (" + failed.location() + ")");
  }
  bool taken = false;
  try {
    taken = host_.tryLock(name.written);
  } catch (const HostError& error) {
    throw FailureCode(openFailure(error.result, OpenMode::append), "lock of " + name.upper);
  }
  if (!taken) throw FailureCode(failure::kPermissionDenied, "lock of " + name.upper);
}

}  // namespace morvidan
