#pragma once

// The boards the benchmark runs the program on: a directory of nodes sharing one store, with
// every file as a board in use has it, and the means to put them back after each run.

#include <cstdint>
#include <map>
#include <string>

namespace morvidan::bench {

/// A board's directory and the files to put back before each run.
class Board {
 public:
  /// A board in `directory` (created when missing); `flush` makes every file written here lasting
  /// before a measured run starts, so a run on a disk-backed directory never pays for it.
  Board(std::string directory, bool flush);

  const std::string& directory() const { return directory_; }
  /// The path of the board's file `name`.
  std::string path(const std::string& name) const;

  /// Writes `content` to the file `name` now and again at every restore().
  void put(const std::string& name, const std::string& content);
  /// Writes every file given to put() back as it was, and removes the error logs and lock
  /// file. Throws std::runtime_error when a file cannot be written.
  void restore() const;
  /// The content of the file `name`; empty when it is missing, which `exists` (if given) tells.
  std::string read(const std::string& name, bool* exists = nullptr) const;

 private:
  void write(const std::string& name, const std::string& content) const;

  std::string directory_;
  bool flush_;
  std::map<std::string, std::string> files_;
};

/// The configuration file's name of node `node` ("NODE1.CFG").
std::string configurationName(int node);
/// The error log's name of node `node` ("1.err", the case the program creates it in).
std::string errorLogName(int node);
/// The history file's name of node `node`.
std::string historyName(int node);

/// Sets up nodes 1 to `nodes` for a typical run each: a caller log of `earlierCalls` calls that
/// the node's previous run read to its end, then one new call; a position file saying so; a
/// history file of earlier lines; and the store of nine callers and the bulletin they share.
void setUpTypicalNodes(Board& board, int nodes, int earlierCalls);

/// Sets up node 1 to catch up on a caller log of at least `bytes` bytes that it has never read
/// (position 1), with the store and history as for a typical run. Returns the log's length.
std::uint64_t setUpCatchUp(Board& board, std::uint64_t bytes);

}  // namespace morvidan::bench
