#include "feed/recorder.h"

#include <algorithm>
#include <set>

#include "app/bulletin.h"
#include "app/run_config.h"
#include "feed/journal.h"
#include "feed/position_file.h"
#include "platform/file_access.h"
#include "platform/shared_file.h"
#include "textfile/channels.h"
#include "textfile/file_name.h"
#include "textfile/reader.h"

namespace morvidan::feed {

namespace {

constexpr int kChannel = 1;
// How many of a history file's last recorded lines are kept to find them again in a file
// that was cut or replaced.
constexpr std::size_t kRecentLines = 16;

std::uint64_t lineHash(std::string_view line) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : line) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

// What the journal holds, as far as recording needs it: the last seq and each history file's
// position, true at journal length `length`.
struct JournalState : Positions {
  // The histories' positions came from the position file of another journal (one moved away,
  // or cut): an entry of this journal replaces a history file's position as a whole.
  bool fromOtherJournal = false;
  std::set<std::string> taken;
  // Differs from what the position file holds: it is to be written.
  bool changed = false;

  void take(const JournalEntry& entry) {
    lastSeq = entry.seq;
    // Kept under the path as the journal holds it, which a record reads back as the key.
    const std::string file = journalPathText(entry.source.file);
    HistoryPosition& state = histories[file];
    if (fromOtherJournal && taken.insert(file).second) state.recent.clear();
    state.device = entry.source.device;
    state.inode = entry.source.inode;
    state.start = entry.source.start;
    state.end = entry.source.end;
    state.recent.push_back(lineHash(entry.line));
    if (state.recent.size() > kRecentLines) state.recent.erase(state.recent.begin());
    changed = true;
  }
};

// The state the position file keeps, when it is whole; else the start.
JournalState savedState(const std::string& path, const FileState& journal) {
  JournalState state;
  state.device = journal.device;
  state.inode = journal.inode;
  std::optional<FileState> file = fileStateOf(path);
  if (!file) return state;
  std::optional<Positions> saved =
      readPositions(SharedFile::openForReading(path).readAt(0, file->size));
  // A position file of another layout, or torn: the journal is read from its start.
  if (!saved) return state;
  static_cast<Positions&>(state) = std::move(*saved);
  if (state.device != journal.device || state.inode != journal.inode ||
      state.length > journal.size) {
    // The journal was moved away and a new one started, or it was cut: the new journal is
    // read whole, and a history file it holds nothing of goes on from where the old one
    // stopped instead of being recorded again from its start.
    state.length = 0;
    state.lastSeq = 0;
    state.device = journal.device;
    state.inode = journal.inode;
    state.fromOtherJournal = true;
  }
  return state;
}

// Cuts off a last line without its LF, which a killed record left, and returns the length.
std::uint64_t cutTornLine(SharedFile& journal, std::uint64_t size) {
  if (size == 0 || journal.readAt(size - 1, 1) == "\n") return size;
  std::uint64_t end = size;
  while (end > 0) {
    std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(end, 4096));
    std::string block = journal.readAt(end - step, step);
    std::size_t lf = block.rfind('\n');
    if (lf != std::string::npos) {
      end = end - step + lf + 1;
      break;
    }
    end -= step;
  }
  if (end != size) journal.truncate(end);
  return end;
}

// The whole lines of `bytes`, which start at `offset` of their file: each line's first byte,
// the byte behind its LF, and its text without CR LF.
struct HistoryLine {
  std::uint64_t start;
  std::uint64_t end;
  std::string text;
};

std::vector<HistoryLine> wholeLines(std::string_view bytes, std::uint64_t offset) {
  std::vector<HistoryLine> lines;
  std::size_t start = 0;
  for (std::size_t lf; (lf = bytes.find('\n', start)) != std::string_view::npos; start = lf + 1) {
    std::string_view text = bytes.substr(start, lf - start);
    if (text.ends_with('\r')) text.remove_suffix(1);
    lines.push_back({offset + start, offset + lf + 1, std::string(text)});
  }
  return lines;
}

std::string_view withoutLineEnd(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  return text;
}

// Where to read a history file from: behind the last recorded line when the same file still
// holds it in its place, else behind the latest line of the file that ends the recorded run of
// lines, else its start.
std::uint64_t readFrom(const SharedFile& history, const FileState& file,
                       const HistoryPosition& state) {
  if (state.recent.empty()) return 0;
  std::uint64_t size = file.size;
  bool sameFile = file.device == state.device && file.inode == state.inode;
  if (sameFile && size >= state.end && state.end > state.start) {
    std::string last = history.readAt(state.start, state.end - state.start);
    if (last.ends_with('\n') && lineHash(withoutLineEnd(last)) == state.recent.back())
      return state.end;
  }
  std::vector<HistoryLine> lines = wholeLines(history.readAt(0, size), 0);
  for (std::size_t at = lines.size(); at-- > 0;) {
    std::size_t run = std::min(state.recent.size(), at + 1);
    bool same = true;
    for (std::size_t back = 0; back < run && same; ++back) {
      same = lineHash(lines[at - back].text) == state.recent[state.recent.size() - 1 - back];
    }
    if (same) return lines[at].end;
  }
  return 0;
}

}  // namespace

RecordedNode readRecordedNode(Host& host, const std::string& argument) {
  Channels channels(host);
  RunConfig config;
  channels.openChannel(commandTail(argument), kChannel, OpenMode::input);
  for (std::string* value : {&config.callerLogPath, &config.bulletinPath, &config.historyPath,
                             &config.positionPath, &config.nodeLabel}) {
    readFields(channels, kChannel, {value});
  }
  channels.closeChannel(kChannel);
  std::string history = accessOf(completeName(config.historyPath, host).written).hostPath;
  return RecordedNode{argument, history, config.nodeLabel};
}

std::string positionFileOf(const std::string& journalPath) { return journalPath + ".pos"; }

std::string temporaryOfPositions(const std::string& positionFile) {
  std::size_t slash = positionFile.rfind('/');
  std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  return positionFile.substr(0, name) + "." + positionFile.substr(name) + ".tmp";
}

std::size_t recordNodes(const std::string& journalPath, const std::vector<RecordedNode>& nodes,
                        const EntryStamps& stamps) {
  SharedFile journal = SharedFile::openLocked(journalPath);
  FileState journalFile = journal.state();
  journalFile.size = cutTornLine(journal, journalFile.size);
  const std::uint64_t length = journalFile.size;
  JournalState state = savedState(positionFileOf(journalPath), journalFile);
  // What was appended since the position file was written (by a record killed before it
  // wrote it) counts: the journal decides.
  if (state.length < length) {
    JournalReader(journalPath).forEach(state.length, [&](const JournalEntry& entry, std::uint64_t) {
      state.take(entry);
    });
  }
  if (state.length != length) state.changed = true;
  state.length = length;

  std::vector<JournalEntry> added;
  std::vector<std::string> done;
  for (const RecordedNode& node : nodes) {
    if (std::find(done.begin(), done.end(), node.historyFile) != done.end()) continue;
    done.push_back(node.historyFile);
    std::optional<FileState> file = fileStateOf(node.historyFile);
    if (!file || file->size == 0) continue;
    SharedFile history = SharedFile::openForReading(node.historyFile);
    std::uint64_t from =
        readFrom(history, *file, state.histories[journalPathText(node.historyFile)]);
    if (from >= file->size) continue;
    for (HistoryLine& line : wholeLines(history.readAt(from, file->size - from), from)) {
      JournalEntry entry;
      entry.seq = state.lastSeq + 1;
      entry.id = stamps.newId();
      entry.caller = readCallerLine(line.text);
      entry.node = entry.caller ? entry.caller->node : node.label;
      entry.line = std::move(line.text);
      entry.source = {node.historyFile, file->device, file->inode, line.start, line.end};
      state.take(entry);
      added.push_back(std::move(entry));
    }
  }
  if (stamps.call) {
    for (auto entry = added.rbegin(); entry != added.rend(); ++entry) {
      if (entry->line != stamps.call->line) continue;
      entry->id = stamps.call->id;
      entry->time = stamps.call->time;
      break;
    }
  }
  // The lines were first seen now; a record whose only line is the watcher's call (its hook)
  // need not learn the local time at all.
  std::optional<std::string> now;
  for (JournalEntry& entry : added) {
    if (!entry.time.empty()) continue;
    if (!now) now = stamps.now();
    entry.time = *now;
  }
  std::string appended;
  for (const JournalEntry& entry : added) appended += journalLine(entry);
  if (!appended.empty()) {
    journal.append(appended);
    state.length += appended.size();
  }
  // Only a hint: one lost or torn is found out and the journal read instead. Written under the
  // journal's lock, through one temporary that a killed record leaves for the next to write
  // over.
  if (state.changed) {
    std::string positions = positionFileOf(journalPath);
    replaceFileThrough(positions, temporaryOfPositions(positions), positionsText(state), false);
  }
  return added.size();
}

}  // namespace morvidan::feed
