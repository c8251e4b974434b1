#pragma once

#include <ostream>

#include "feed/command_line.h"

namespace morvidan::feed {

/// Carries out a record or a view (not --help or --version), in the current directory as the
/// board directory: a view goes to `out` or, with --out, replaces its file as a whole. Every
/// failure is reported on `errors` and gives kFailed; a record that fails for one node still
/// records the others. Returns kDone or kFailed.
int runFeed(const FeedOptions& options, std::ostream& out, std::ostream& errors);

}  // namespace morvidan::feed
