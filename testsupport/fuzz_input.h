#pragma once

// For the fuzz targets: files long enough that fields and lines cross an input block.

#include <cstdint>
#include <string>
#include <string_view>

#include "textfile/channels.h"

namespace morvidan {

/// The second half of a long fuzz file starts this many bytes before the end of the first block.
inline constexpr std::size_t kFuzzBeforeBlockEnd = 8;

/// The halves of `body` with a run of filler between them (`choice` picks blanks, letters, tabs
/// or LFs), which make long fields and lines but few of them, as reading many short ones takes
/// long; the second half starts just before the end of the first input block. A body whose first
/// half already reaches that point is the file itself.
inline std::string longFuzzFile(std::string_view body, std::uint8_t choice) {
  constexpr std::size_t kSecondHalfAt = kInputBlockSize - kFuzzBeforeBlockEnd;
  std::size_t half = body.size() / 2;
  std::size_t run = half < kSecondHalfAt ? kSecondHalfAt - half : 0;
  std::string file(body.substr(0, half));
  file.append(run, " A\t\n"[choice & 3]);
  file.append(body.substr(half));
  return file;
}

}  // namespace morvidan
