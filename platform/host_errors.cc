#include "platform/host_errors.h"

#include <cerrno>
#include <optional>
#include <string>

namespace morvidan {
namespace {

// One row: what `error` means when `call` failed; a row without a call applies to every call.
// The first matching row wins, so rows for one call come before the general ones.
struct ErrnoRule {
  int error;
  std::optional<HostCall> call;
  SystemResult result;
};

using enum SystemResult;

constexpr ErrnoRule kErrnoRules[] = {
    // A missing directory on the way, or one that vanished before the file was created in it.
    {ENOENT, HostCall::lookupMiddle, pathNotFound},
    {ENOENT, HostCall::create, pathNotFound},
    {ENOENT, std::nullopt, fileNotFound},
    {ENOTDIR, std::nullopt, pathNotFound},
    // A record lock held by another process is reported as EACCES or EAGAIN.
    {EACCES, HostCall::lock, sharingViolation},
    {EAGAIN, HostCall::lock, sharingViolation},
    {EWOULDBLOCK, HostCall::lock, sharingViolation},
    // A lease held by another process refuses a non-blocking open.
    {EAGAIN, HostCall::lookupLast, sharingViolation},
    {EWOULDBLOCK, HostCall::lookupLast, sharingViolation},
    {ETXTBSY, std::nullopt, sharingViolation},
    {EACCES, std::nullopt, accessDenied},
    {EPERM, std::nullopt, accessDenied},
    {EROFS, std::nullopt, accessDenied},
    {EISDIR, std::nullopt, accessDenied},
    // An input/output error is the device's, whichever call met it.
    {EIO, std::nullopt, deviceIoError},
    {EMFILE, std::nullopt, noHandleLeft},
    {ENFILE, std::nullopt, noHandleLeft},
    {ENOSPC, HostCall::create, directoryFull},
    {EDQUOT, HostCall::create, directoryFull},
    // The disk or the file-size limit took only part of a write.
    {ENOSPC, HostCall::write, directoryFull},
    {EDQUOT, HostCall::write, directoryFull},
    {EFBIG, HostCall::write, directoryFull},
    // A flush that finds no room for what it has to write (space allocated late).
    {ENOSPC, HostCall::flush, directoryFull},
    {EDQUOT, HostCall::flush, directoryFull},
};

}  // namespace

SystemResult systemResultOf(int error, HostCall call) {
  for (const ErrnoRule& rule : kErrnoRules) {
    if (rule.error == error && (!rule.call || *rule.call == call)) return rule.result;
  }
  return other;
}

bool writeTookPart(int error) { return systemResultOf(error, HostCall::write) == directoryFull; }

void throwSystemError(int error, HostCall call, std::string_view operation) {
  throwResult(systemResultOf(error, call), operation);
}

void throwErrno(HostCall call, std::string_view operation) {
  throwSystemError(errno, call, operation);
}

void throwResult(SystemResult result, std::string_view operation) {
  throw HostError{result, std::string(operation)};
}

}  // namespace morvidan
