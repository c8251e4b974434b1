#pragma once

#include <string_view>

namespace morvidan::preview {

/// Where a writer puts its bytes: standard output in the program, a string in the tests.
class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  /// Adds the bytes.
  virtual void write(std::string_view bytes) = 0;
  /// Hands on what was written so far, before the program waits.
  virtual void flush() = 0;
};

}  // namespace morvidan::preview
