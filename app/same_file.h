#pragma once

#include <optional>
#include <string>

#include "app/run_config.h"
#include "app/run_files.h"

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
/// existing file is known by its identity on the host, through links; a missing one by the
/// completed name it would be created under, so two names of one missing file are one file. A
/// name that cannot be completed or looked up, or names a device, is left to fail (or not)
/// where it is opened. Throws nothing but std::bad_alloc.
std::optional<SharedFile> findSharedFile(Host& host, const std::string& configurationPath,
                                         const RunConfig& config);

/// Run before anything is written. True when the node's files are distinct. When a file the run
/// writes is also another of the node's files, logs general error 55 and returns false: the run
/// is to write none of them. Throws FatalStop with 55, naming both, when one of them is the
/// error log itself, and when the line cannot be logged.
bool namesAreDistinct(RunFiles& files, const std::string& configurationPath,
                      const RunConfig& config);

}  // namespace morvidan
