/*
 * Builds the directories the benchmark runs the program in and puts them back between runs. Small
 * text builders make the configuration, position, store and history files; the two set-up
 * functions hand them to Board::put, which keeps a copy in memory and writes it to disk, and
 * restore writes the kept copies again. The log of the catch-up set-up goes straight to disk
 * instead, so restore does not touch it. Set-up must come before restore, which knows only the
 * files put was given.
 */
#include "bench/boards.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "bench/caller_log_maker.h"

namespace morvidan::bench {

namespace {

constexpr const char* kStoreName = "morvidan.dat";
constexpr const char* kBulletinName = "BULLETIN.BBS";

std::string logName(int node) { return "NODE" + std::to_string(node) + ".LOG"; }
std::string positionName(int node) { return "NODE" + std::to_string(node) + ".POS"; }

// A position as the program writes it: sign blank, digits, blank, line end.
std::string positionText(std::uint64_t length) {
  return std::string(" ").append(std::to_string(length)).append(" \r\n");
}

std::string configurationText(int node) {
  // The names come from the same helpers the set-up functions use, so the configuration always
  // points at files that exist on the board.
  return logName(node) + "\r\n" + kBulletinName + "\r\n" + historyName(node) + "\r\n" +
         positionName(node) + "\r\n" + std::to_string(node) + "\r\n";
}

std::string storeText() {
  std::string text;
  for (int i = 0; i < 9; ++i) {
    char onTime[8];
    char offTime[8];
    // Counting back by the hour: i = 0 gives 20:10 to 20:40, i = 8 gives 12:34 to 12:48. Minutes
    // stay below 60.
    std::snprintf(onTime, sizeof onTime, "%02d:%02d", 20 - i, 10 + 3 * i);
    std::snprintf(offTime, sizeof offTime, "%02d:%02d", 20 - i, 40 + i);
    // Callers without a comment still get an empty line, so each record keeps its five lines.
    const char* comment = i == 2 ? "Welcome new user" : i == 5 ? "Uploaded new files!!" : "";
    // The table's check for lost callers searches the store for the words STORED CALLER; change
    // them in both places.
    text += std::string(onTime) + "\r\nSTORED CALLER " + std::to_string(i + 1) + " \r\n" + offTime +
            "\r\n" + comment + "\r\n" + std::to_string(1 + i % 4) + "\r\n";
  }
  return text;
}

std::string historyText(int node) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    // The literal is split because a hex escape takes every hex digit that follows: "\x039" would
    // be one character, not two.
    text +=
        "\x03"
        "9" +
        std::to_string(10 + i % 14) + ":" + std::to_string(10 + i % 50) +
        "  \x03"
        "5EARLIER CALLER " +
        std::to_string(i) + "  node " + std::to_string(node) + "\r\n";
  }
  return text;
}

}  // namespace

Board::Board(std::string directory, bool flush) : directory_(std::move(directory)), flush_(flush) {
  std::filesystem::create_directories(directory_);
}

std::string Board::path(const std::string& name) const { return directory_ + "/" + name; }

void Board::write(const std::string& name, const std::string& content) const {
  std::string where = path(name);
  int file = open(where.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) throw std::runtime_error(where + ": " + std::strerror(errno));
  std::size_t done = 0;
  // A write may take only part of the content, so the loop goes on from what is done. Empty
  // content skips it and leaves the truncated file empty.
  while (done < content.size()) {
    ssize_t put = ::write(file, content.data() + done, content.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      close(file);
      throw std::runtime_error(where + ": " + std::strerror(errno));
    }
    done += static_cast<std::size_t>(put);
  }
  if (flush_ && fsync(file) != 0) {
    close(file);
    throw std::runtime_error(where + ": " + std::strerror(errno));
  }
  close(file);
}

void Board::put(const std::string& name, const std::string& content) {
  // A second put under the same name replaces the content that restore writes.
  files_[name] = content;
  write(name, content);
}

void Board::restore() const {
  for (const auto& [name, content] : files_) write(name, content);
  for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
    std::string name = entry.path().filename().string();
    // The name must be longer than the ending itself, so "1.err" matches and a bare ".err" does
    // not.
    bool errorLog = name.size() > 4 && name.compare(name.size() - 4, 4, ".err") == 0;
    if (errorLog || name == "morvidan.lck") std::filesystem::remove(entry.path());
  }
  // Flushing the directory makes the removals and newly created names lasting, which flushing the
  // files alone does not promise.
  if (flush_) {
    int directory = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
      fsync(directory);
      close(directory);
    }
  }
}

std::string Board::read(const std::string& name, bool* exists) const {
  std::ifstream in(path(name), std::ios::binary);
  // Taken right after opening, so an existing but empty file still counts as there.
  if (exists) *exists = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string configurationName(int node) { return "NODE" + std::to_string(node) + ".CFG"; }
std::string errorLogName(int node) { return std::to_string(node) + ".err"; }
std::string historyName(int node) { return "HISTORY" + std::to_string(node) + ".TXT"; }

void setUpTypicalNodes(Board& board, int nodes, int earlierCalls) {
  for (int node = 1; node <= nodes; ++node) {
    CallerLogMaker maker(static_cast<std::uint32_t>(node), node);
    std::string log = maker.firstCall();
    // firstCall() is already one of the earlier calls, so 100 earlier calls take 99 turns here.
    for (int i = 1; i < earlierCalls; ++i) log += maker.nextCall();
    // The length before the last call becomes the saved position, which leaves exactly one call
    // behind it.
    std::uint64_t readBefore = log.size();
    log += maker.nextCall();
    board.put(configurationName(node), configurationText(node));
    board.put(logName(node), log);
    board.put(positionName(node), positionText(readBefore));
    board.put(historyName(node), historyText(node));
  }
  board.put(kStoreName, storeText());
  board.put(kBulletinName, "");
}

std::uint64_t setUpCatchUp(Board& board, std::uint64_t bytes) {
  // Written directly and not through put(), so a log of many megabytes is neither held in memory
  // nor rewritten at each restore.
  std::uint64_t length = writeCallerLog(board.path(logName(1)), bytes, 1, 1);
  board.put(configurationName(1), configurationText(1));
  board.put(positionName(1), positionText(1));
  board.put(historyName(1), historyText(1));
  board.put(kStoreName, storeText());
  board.put(kBulletinName, "");
  return length;
}

}  // namespace morvidan::bench
