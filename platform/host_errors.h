#pragma once

#include <string_view>

#include "platform/host.h"

namespace morvidan {

/// The kind of system call that failed; some errors mean different things for different calls.
enum class HostCall {
  lookupMiddle,  ///< finding a directory on the way to a file
  lookupLast,    ///< finding or opening the file itself
  create,        ///< creating a new file
  write,         ///< writing file content
  flush,         ///< making a file's content or a directory's names lasting
  lock,          ///< taking a record lock
  other,         ///< anything else: reading, renaming, reading the working directory
};

/// The system result that the errno value `error` means when `call` failed. On a write,
/// directoryFull stands for a disk (or file-size limit) that took only part of the bytes.
SystemResult systemResultOf(int error, HostCall call);

/// True when `error` on a write means the disk took only part of the bytes: it is full, the
/// quota is used up or the file-size limit is reached.
bool writeTookPart(int error);

/// Throws HostError{systemResultOf(error, call), operation}.
[[noreturn]] void throwSystemError(int error, HostCall call, std::string_view operation);

/// Throws HostError for the current errno, as throwSystemError.
[[noreturn]] void throwErrno(HostCall call, std::string_view operation);

/// Throws HostError{result, operation} for a failure that no errno describes.
[[noreturn]] void throwResult(SystemResult result, std::string_view operation);

}  // namespace morvidan
