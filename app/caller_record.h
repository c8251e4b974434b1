#pragma once

#include <array>
#include <string>

namespace morvidan {

/// One caller as the store keeps it, fields in the store's order.
struct CallerRecord {
  std::string onTime;
  std::string name;
  std::string offTime;
  std::string comment;
  std::string node;
  bool operator==(const CallerRecord&) const = default;
};

/// The callers the bulletin shows, newest first: slot 1 (index 0) is the caller this run found.
using RecentCallers = std::array<CallerRecord, 10>;

}  // namespace morvidan
