/*
 * Turns the options into one counted summary, renders it as text and writes that text out.
 * runStats calls summarise, which feeds the calls of the journal, or else of the nodes' history
 * files, into a single Summary, and then outputOf. The handlers in runStats turn a failure of any
 * of these steps into a message and an exit status.
 */
#include "stats/stats_program.h"

#include <stdexcept>
#include <system_error>

#include "feed/journal.h"
#include "feed/recorder.h"
#include "platform/call_stamps.h"
#include "platform/linux_host.h"
#include "platform/shared_file.h"
#include "stats/bulletin_view.h"
#include "stats/web_views.h"
#include "textfile/failure_code.h"

namespace morvidan::stats {

namespace {

std::string outputOf(const StatsOptions& options, const Summary& summary) {
  switch (options.output) {
    case Output::svg:
      return graphSvg(summary, options.graph);
    case Output::html:
      return statsPage(summary, options.boardName);
    // main answers help and version before it calls runStats, so what arrives here from it is the
    // bulletin.
    default:
      return bulletinText(summary);
  }
}

}  // namespace

Summary summarise(const StatsOptions& options) {
  std::string journal = options.journal.empty() ? std::string(feed::kJournalName) : options.journal;
  // A journal that is there wins: the configurations are then not read at all.
  if (fileStateOf(journal)) {
    // The date part of the local time now.
    Summary summary(
        Period{true, options.today.value_or(localTimestamp().substr(0, 10)), options.days});
    feed::JournalReader(journal).forEach(0, [&](const feed::JournalEntry& entry, std::uint64_t) {
      if (std::optional<Call> call = callOfEntry(entry, options.hide)) summary.add(*call);
    });
    return summary;
  }
  if (options.configurations.empty())
    throw std::runtime_error("there is no journal " + journal +
                             ", and no node configuration names a history file");
  Summary summary(Period{false, "", options.days});
  LinuxHost host;
  for (const std::string& configuration : options.configurations) {
    feed::RecordedNode node;
    // Thrown again with the configuration's name in front, so that with several nodes the message
    // says which one failed.
    try {
      node = feed::readRecordedNode(host, configuration);
    } catch (const FailureCode& failed) {
      throw std::runtime_error(configuration + ": " + std::string(failed.message()) + " (code " +
                               std::to_string(failed.code()) + ")");
    }
    forEachHistoryCall(node.historyFile, options.hide,
                       [&](const Call& call) { summary.add(call); });
  }
  return summary;
}

int runStats(const StatsOptions& options, std::ostream& out, std::ostream& errors) {
  try {
    // The whole text exists before anything is written, so a failure while reading or counting
    // leaves options.out as it was.
    std::string text = outputOf(options, summarise(options));
    if (options.out) {
      replaceFile(*options.out, text);
    } else {
      // A stream by default keeps a failed write in its state instead of throwing, and buffered
      // text may fail as late as the flush, so the check comes after it.
      out << text << std::flush;
      if (!out) throw std::runtime_error("cannot write to standard output");
    }
    return kDone;
  } catch (const FailureCode& failed) {
    errors << "morvidan-stats: " << failed.message() << " (code " << failed.code() << ")\n";
  } catch (const std::system_error& failed) {
    errors << "morvidan-stats: " << failed.what() << "\n";
  } catch (const std::runtime_error& failed) {
    errors << "morvidan-stats: " << failed.what() << "\n";
  }
  return kFailed;
}

}  // namespace morvidan::stats
