#pragma once

#include <string>
#include <string_view>

#include "app/caller_record.h"
#include "app/run_files.h"

namespace morvidan {

/// The store of recent callers shared by every node run from the current directory.
inline constexpr std::string_view kStoreName = "morvidan.dat";
/// The lock file beside the store that keeps two runs' store steps apart.
inline constexpr std::string_view kStoreLockName = "morvidan.lck";
/// How many records the store keeps.
inline constexpr int kStoredRecords = 9;

/// Takes the store lock, reads the nine stored records into slots 2 to 10 of `callers`, as one
/// statement: when it is run again it reads the store anew from its first byte. It goes to the
/// handler in force (70 while another run holds the store, 53 missing store, 62 fewer than 45
/// fields, 5 a field longer than 32,767 characters).
void loadStore(RunFiles& files, RecentCallers& callers);

/// Rewrites the store with slots 1 to 9 of `callers`, five lines a record (each field's
/// fieldLine), then lets go of the lock. Statements go to the handler in force.
void saveStore(RunFiles& files, const RecentCallers& callers);

}  // namespace morvidan
