#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace morvidan {

/// What a host file was opened for.
enum class FileKind { input, output, append };

/// One open file of the host and what its commit or abandon has to do.
struct HostFile {
  FileKind kind = FileKind::input;  ///< what it was opened for
  int descriptor = -1;              ///< the open file; for an output, the temporary
  std::string path;                 ///< the file read or appended to; for an output, its target
  std::string temporary;            ///< output: the temporary's name; empty while it has none
  std::uint64_t openedSize = 0;     ///< append: the length the file had when opened
  bool created = false;             ///< append: this open created the file
  bool poisoned = false;            ///< a flush failed: written bytes may be lost, commit must fail
  bool placed = false;  ///< output: the temporary has already been renamed onto the target
};

/// The device and inode of the file `dosName` finally names (through symbolic links), or nothing
/// when there is none. Throws HostError: pathNotFound for a directory missing on the way, the
/// errno table's result when a name cannot be looked at.
std::optional<FileIdentity> identifyFile(std::string_view dosName);

/// identifyFile() of each of `dosNames`, each file found held open as a path until all are
/// identified, so that none can hand its number to a file made meanwhile. Out of file handles,
/// a name is identified without holding it. Never throws HostError: a name's failure is in its
/// entry.
std::vector<NameIdentity> identifyFilesTogether(const std::vector<std::string>& dosNames);

/// Opens the existing regular file `dosName` for reading. Throws HostError: fileNotFound,
/// pathNotFound, accessDenied for a directory, device or pipe, and the like.
HostFile openInputFile(std::string_view dosName);

/// How a replacement is written before it takes its target's place.
enum class Temporary {
  unnamedWhereOffered,  ///< an unnamed file where the file system offers one, else a named one
  named,                ///< always a named file, as on a file system without unnamed files
};

/// Opens a replacement for `dosName` (through symbolic links): a new temporary file beside the
/// target, which gets a name only at commit where the file system allows it. First removes
/// what killed runs of this machine left in that directory (once a process). Throws HostError:
/// accessDenied for a target we may not write, a directory or another file that is not
/// regular; directoryFull, pathNotFound and the like when the temporary cannot be created.
HostFile openOutputFile(std::string_view dosName,
                        Temporary temporary = Temporary::unnamedWhereOffered);

/// The /proc name through which an open descriptor of this process can be named.
std::string descriptorLink(int descriptor);

/// Opens `dosName` for reading and writing, creating it (in the case written) when missing.
/// Throws HostError as openOutputFile.
HostFile openAppendFile(std::string_view dosName);

/// Opens the regular file at the host path `path` for reading and writing, creating it when
/// missing; `created` tells whether this call did. Throws HostError with `operation`.
int openOrCreate(const std::string& path, std::string_view operation, bool& created);

/// Reads up to `size` bytes at `offset`; fewer only at the end of the file. Throws HostError:
/// accessDenied on an output, the errno table's result when the system fails.
std::size_t readFile(const HostFile& file, std::uint64_t offset, char* data, std::size_t size);

/// Writes at `offset`; returns fewer than `size` bytes (maybe 0) when the disk is full or the
/// file-size limit reached. Throws HostError: accessDenied on an input, the errno table's result
/// for any other failure.
std::size_t writeFile(const HostFile& file, std::uint64_t offset, const char* data,
                      std::size_t size);

/// The size written so far (an output's temporary). Throws HostError.
std::uint64_t sizeOfFile(const HostFile& file);

/// The directories in which a replacement made under the store lock has taken its place since
/// they were last flushed. Such a rename is made lasting before the next replacement takes its
/// place, outside the lock: what the run writes later (the position) counts on it.
struct UnflushedDirectories {
  std::vector<std::string> paths;
  /// Set once flushing one of them failed: what every later replacement then fails with.
  std::optional<SystemResult> failure;
};

/// Makes the file's content lasting and closes it; an output takes its target's place once its
/// content, and every rename left in `unflushed`, is lasting. An output committed `underLock`
/// leaves its directory in `unflushed`; other renames are as lasting as the system makes them.
/// An append that created its file flushes the file's directory too. When it throws HostError
/// the file stays open; once a flush (of it, or of a new append's directory) has failed, every
/// commit of it throws, and once a directory in `unflushed` could not be flushed, every commit
/// of an output throws.
void commitFile(HostFile& file, UnflushedDirectories& unflushed, bool underLock);

/// Closes the file keeping nothing written: an output's temporary is removed, an append is cut
/// back to its opened length or removed when this open created it.
void abandonFile(HostFile& file) noexcept;

}  // namespace morvidan
