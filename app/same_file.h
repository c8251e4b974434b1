#pragma once

#include <optional>
#include <string>

#include "app/run_config.h"
#include "platform/host.h"

namespace morvidan {

/// Two of the node's names that lead to one file, at least one of them a file the run writes.
struct SharedFile {
  /// The completed name, upper-cased, of the file the run writes (the error log when it is one
  /// of the two).
  std::string written;
  /// The completed name, upper-cased, of the other name.
  std::string other;
  /// One of the two is the error log.
  bool errorLog = false;
};

/// Compares the files the node's names lead to: the configuration file `configurationPath`, the
/// caller log, bulletin, history and position file of `config`, the store and the error log.
/// Returns two of them that are one file, where one is a file the run writes (the store,
/// bulletin, history, position file or error log); pairs with the error log come first. An
/// existing file is known by its identity on the host, through links, the files identified
/// together so that one replaced meanwhile cannot lend its number to another, and a pair found
/// is looked at a second time; a missing file is known by where the host would create it
/// (through symbolic links to nothing), so two names of one missing file are one file. A name that
/// cannot be completed or looked up, or names a device, is left to fail (or not) where it is
/// opened. Throws nothing but std::bad_alloc.
std::optional<SharedFile> findSharedFile(Host& host, const std::string& configurationPath,
                                         const RunConfig& config);

/// Run before anything is written. Returns when the node's files are distinct. Throws
/// FailureCode 55, naming both, when a file the run writes is also another of the node's files:
/// the run is to write none of them, not even the position. Throws FatalStop with 55 when one of
/// them is the error log itself, as a line in it would be written over the other file.
void checkDistinctNames(Host& host, const std::string& configurationPath, const RunConfig& config);

}  // namespace morvidan
