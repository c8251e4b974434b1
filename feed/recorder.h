#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/call_stamps.h"
#include "platform/host.h"

namespace morvidan::feed {

/// A node whose history file `morvidan-feed record` reads.
struct RecordedNode {
  std::string configuration;  ///< the configuration file's name as given
  std::string historyFile;    ///< the history file's host path
  std::string label;          ///< the node label, for a history line of another layout
};

/// Reads the node's configuration `argument` as a run does (its command tail, the program's
/// reader, five values) and finds its history file as a run's open would. Throws FailureCode as
/// a run would log it: 53 (no such file), 62 (fewer than five values), 64 or 68 (a name).
RecordedNode readRecordedNode(Host& host, const std::string& argument);

/// What an entry takes from outside the files: the time now as the journal writes it, and a
/// new id. The program's own (localTimestamp, newEntryId) unless a test gives others.
struct EntryStamps {
  std::function<std::string()> now;
  std::function<std::string()> newId;
  /// The id and time minted for one call before its record (by morvidan-watch, for its hook):
  /// the latest new entry whose line is `line` takes them instead of new ones.
  struct Call {
    std::string line;  ///< the history line, without its line end
    std::string id;
    std::string time;
  };
  std::optional<Call> call;
};

/// The host path of the file that keeps where each history file was read to: the journal's
/// path followed by ".pos". It only spares reading the journal: the journal itself decides.
std::string positionFileOf(const std::string& journalPath);

/// The temporary file through which a record replaces the position file `positionFile`: its
/// name behind a dot and before ".tmp", beside it. Only a record holding the journal's lock
/// writes it; one that a killed record left is written over by the next.
std::string temporaryOfPositions(const std::string& positionFile);

/// Appends to the journal at host path `journalPath` one entry for each history line of
/// `nodes` that the journal does not hold yet, oldest first, and returns how many. Holds the
/// journal's lock throughout, so that records running at once take turns; the entries go in
/// one write, made lasting before the lock is let go. Only whole lines (ended by LF) are
/// taken: a line being written waits for the next record. A history file read before is read
/// from behind its last recorded line when that line is still in its place; otherwise (cut,
/// replaced, rewritten) from its start, passing over the lines that end the same run of lines
/// the journal recorded last from it. A line a record left torn (killed, disk full) is cut off
/// first. A missing history file holds no lines. Throws std::system_error when the journal
/// or a history file cannot be read or written; the journal then holds whole entries only.
std::size_t recordNodes(const std::string& journalPath, const std::vector<RecordedNode>& nodes,
                        const EntryStamps& stamps);

}  // namespace morvidan::feed
