#include "feed/feed_program.h"

#include <filesystem>
#include <system_error>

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

int record(const FeedOptions& options, std::ostream& errors) {
  LinuxHost host;
  std::vector<RecordedNode> nodes;
  int status = kDone;
  for (const std::string& configuration : options.configurations) {
    try {
      nodes.push_back(readRecordedNode(host, configuration));
    } catch (const FailureCode& failed) {
      errors << "morvidan-feed: " << configuration << ": " << failed.message() << " (code "
             << failed.code() << ")\n";
      status = kFailed;
    }
  }
  if (nodes.empty()) return status;
  recordNodes(journalPathOf(options), nodes, EntryStamps{localTimestamp, newEntryId});
  return status;
}

int view(const FeedOptions& options, std::ostream& out) {
  ViewOptions shown{options.count, options.hide, options.boardName, options.boardUrl};
  std::vector<JournalEntry> entries = shownEntries(JournalReader(journalPathOf(options)), shown);
  std::string text;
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
  if (options.out) {
    replaceFile(*options.out, text);
  } else {
    out << text << std::flush;
  }
  return kDone;
}

}  // namespace

int runFeed(const FeedOptions& options, std::ostream& out, std::ostream& errors) {
  try {
    return options.command == Command::record ? record(options, errors) : view(options, out);
  } catch (const std::system_error& failed) {
    errors << "morvidan-feed: " << failed.what() << "\n";
  } catch (const FailureCode& failed) {
    errors << "morvidan-feed: " << failed.message() << " (code " << failed.code() << ")\n";
  }
  return kFailed;
}

}  // namespace morvidan::feed
