#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ascii_case.h"
#include "platform/host.h"

namespace morvidan {

/// The character devices a name can stand for instead of a file.
enum class Device { none, console, keyboard, unavailable };

/// A file name completed with drive and directory.
struct CompletedName {
  /// The completed name in the case it was written in, "\" separated, for the host.
  std::string written;
  /// The same name upper-cased: what the checks and the "same file" test look at.
  std::string upper;
  Device device = Device::none;
};

/// The longest completed name a file may have.
inline constexpr std::size_t kMaxNameLength = 129;

/// Completes `name` with the current drive (C:) and, unless it starts with "\" or "/", the
/// current directory; resolves "." and ".."; checks its characters and its length.
/// Throws FailureCode 64 for a forbidden character, a wildcard, a climb above the root or a
/// name longer than 129 characters; 68 when the current directory cannot be read or the
/// name is relative on a drive other than C:.
CompletedName completeName(std::string_view name, Host& host);

/// The completed name of a file that `name` can be opened as: nothing for an empty name, one
/// completeName() refuses, or a device. Throws nothing but std::bad_alloc.
std::optional<CompletedName> completedFileName(std::string_view name, Host& host);

/// The command tail as the program takes it: leading blanks removed, a-z upper-cased, cut at
/// the first CR or NUL.
std::string commandTail(std::string_view raw);

}  // namespace morvidan
