#pragma once

#include <string>

namespace morvidan {

/// An exclusive claim on a file (a whole-file flock, which the store's record locks never meet),
/// held by this process and by every child it hands descriptor() to, until the last of them
/// lets go of it or ends. The file is only opened for reading, never changed.
class FileClaim {
 public:
  /// Claims nothing yet.
  FileClaim() = default;
  /// Lets go of the claim, if held.
  ~FileClaim();
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;

  /// Claims the file `hostPath`. True when claimed, or held already; false when another
  /// process (or a child a former claimant left running) holds it, or the file cannot be
  /// opened or locked, and refusal() tells which. Never fails otherwise, never waits.
  bool tryClaim(const std::string& hostPath);

  /// Why the last tryClaim() failed: EWOULDBLOCK when another process holds the claim, else
  /// the errno of the open or the lock that was refused (ENOLCK: the file system keeps no
  /// such locks). 0 after a claim.
  int refusal() const { return refusal_; }

  /// The claimed file's descriptor, to hand to a child; -1 while nothing is claimed.
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_ = -1;
  int refusal_ = 0;
};

}  // namespace morvidan
