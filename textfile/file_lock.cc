#include "textfile/file_lock.h"

#include "textfile/channels.h"
#include "textfile/failure_code.h"
#include "textfile/file_name.h"

namespace morvidan {

void FileLock::take(std::string_view path) {
  CompletedName name;
  try {
    name = completeName(path, host_);
  } catch (const FailureCode& failed) {
    std::string file = upperCased(path);
    std::string location = "lock of " + file + " (" + failed.location() + ")";
    throw FailureCode(failed.code(), std::move(location), {"lock", std::move(file)});
  }
  bool taken = false;
  try {
    taken = host_.tryLock(name.written);
  } catch (const HostError& error) {
    throw FailureCode::on(openFailure(error.result, OpenMode::append), "lock", name.upper);
  }
  if (!taken) throw FailureCode::on(failure::kPermissionDenied, "lock", name.upper);
}

}  // namespace morvidan
