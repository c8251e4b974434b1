#pragma once

#include <functional>
#include <string_view>

#include "feed/command_line.h"

namespace morvidan::feed {

/// Where the program's text goes, a piece at a time: standard output or standard error.
using TextSink = std::function<void(std::string_view)>;

/// Carries out a record or a view (not --help or --version), in the current directory as the
/// board directory: a view goes to `out` or, with --out, replaces its file as a whole. Every
/// failure is reported on `errors`, a line each, and gives kFailed; a record that fails for one
/// node still records the others. Returns kDone or kFailed.
int runFeed(const FeedOptions& options, const TextSink& out, const TextSink& errors);

}  // namespace morvidan::feed
