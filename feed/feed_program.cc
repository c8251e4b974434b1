/*
 * Carries out a parsed command and turns its outcome into an exit status. Recording reads each
 * node's configuration and hands the usable ones to the journal together; a view picks entries
 * from the journal, renders them to one string and then prints it or replaces a file. Exceptions
 * that the steps let through are reported in runFeed, which then gives kFailed.
 */
#include "feed/feed_program.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/call_variables.h"
#include "feed/journal.h"
#include "feed/recorder.h"
#include "feed/views.h"
#include "platform/linux_host.h"
#include "platform/shared_file.h"
#include "textfile/failure_code.h"

namespace morvidan::feed {

namespace {

std::string journalPathOf(const FeedOptions& options) {
  return options.journal.empty() ? std::string(kJournalName) : options.journal;
}

// The id and time morvidan-watch minted for the call its hook is run after, when it is one.
std::optional<EntryStamps::Call> callOfEnvironment(const TextSink& errors) {
  // An unset variable and an empty one both come out as an empty string, so the tests below need
  // not tell them apart.
  auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
  };
  EntryStamps::Call call{variable(kCallLineVariable), variable(kCallIdVariable),
                         variable(kCallTimeVariable)};
  // Without id and time there is no call to take over, which is normal and goes unreported, even
  // if the line variable is set.
  if (call.id.empty() && call.time.empty()) return std::nullopt;
  // The three are taken together or not at all. A refusal is reported but does not fail the
  // record, which goes on without the call.
  if (!isEntryId(call.id) || !isLocalTimestamp(call.time) || call.line.empty()) {
    errors(std::string("morvidan-feed: ") + kCallIdVariable + ", " + kCallTimeVariable + " and " +
           kCallLineVariable +
           " are no call's id, time and line as the journal writes them: the journal takes its "
           "own\n");
    return std::nullopt;
  }
  return call;
}

// The line that reports `failed`.
std::string failureLine(const FailureCode& failed) {
  return std::string(failed.message()) + " (code " + std::to_string(failed.code()) + ")\n";
}

int record(const FeedOptions& options, const TextSink& errors) {
  LinuxHost host;
  std::vector<RecordedNode> nodes;
  int status = kDone;
  // The try stands inside the loop so that one unreadable configuration costs only its own node;
  // `status` remembers the failure even when the others are recorded.
  for (const std::string& configuration : options.configurations) {
    try {
      nodes.push_back(readRecordedNode(host, configuration));
    } catch (const FailureCode& failed) {
      errors("morvidan-feed: " + configuration + ": " + failureLine(failed));
      status = kFailed;
    }
  }
  // With no usable node the journal and the environment are left alone.
  if (nodes.empty()) return status;
  recordNodes(journalPathOf(options), nodes,
              EntryStamps{localTimestamp, newEntryId, callOfEnvironment(errors)});
  return status;
}

int view(const FeedOptions& options, const TextSink& out) {
  ViewOptions shown{options.count, options.hide, options.boardName, options.boardUrl, options.id};
  std::vector<JournalEntry> entries = shownEntries(JournalReader(journalPathOf(options)), shown);
  std::string text;
  // The default serves html: runFeed sends record elsewhere, and help and version are not to be
  // passed to it.
  switch (options.command) {
    case Command::json:
      text = jsonView(entries, shown);
      break;
    case Command::atom:
      text = atomView(entries, shown, localTimestamp());
      break;
    default:
      text = htmlView(entries, shown);
      break;
  }
  // The text is complete by now, so a failure to read the journal or render it leaves an existing
  // output file as it was.
  if (options.out) {
    replaceFile(*options.out, text);
  } else {
    out(text);
  }
  return kDone;
}

}  // namespace

int runFeed(const FeedOptions& options, const TextSink& out, const TextSink& errors) {
  try {
    // JournalReader reports read failures as std::system_error, hence a handler beside the one for
    // FailureCode.
    return options.command == Command::record ? record(options, errors) : view(options, out);
  } catch (const std::system_error& failed) {
    errors(std::string("morvidan-feed: ") + failed.what() + "\n");
  } catch (const FailureCode& failed) {
    errors("morvidan-feed: " + failureLine(failed));
  }
  return kFailed;
}

}  // namespace morvidan::feed
