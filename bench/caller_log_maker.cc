/*
 * Makes caller logs from a seeded random engine and a clock that counts minutes of the day. A call
 * is built as text from top to bottom, drawing numbers and moving the clock on as it goes, so the
 * times in the log follow from the order of the steps. All draws share the one engine: adding,
 * dropping or moving a draw changes everything after it for the same seed. writeCallerLog strings
 * such calls together in a file until it is long enough.
 */
#include "bench/caller_log_maker.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace morvidan::bench {

namespace {

constexpr std::array kFirstNames{"JOHN",  "SUSAN", "ALICE", "BOB",   "MARIA", "PETER", "LINDA",
                                 "FRANK", "NANCY", "GREG",  "HELEN", "DAVID", "KAREN", "TOM",
                                 "RUTH",  "OSCAR", "VERA",  "WALT",  "IRENE", "MAX"};
constexpr std::array kLastNames{"DOE",    "QUINN",  "MARTIN", "KRAMER", "NOVAK",  "BAKER",
                                "CHEN",   "MILLER", "OKAFOR", "LARSEN", "ROSSI",  "SCHMIDT",
                                "TANAKA", "WEBER",  "DUPONT", "HANSEN", "BRANDT", "KOWALSKI"};
constexpr std::array kAreas{"MAIN", "GENERAL", "SYSOPS", "PROGRAMMING", "TRADING", "GAMES"};
constexpr std::array kDoors{"TRADEWARS", "LORD", "BRE", "USURPER", "BLACKJACK"};
constexpr std::array kFileStems{"FROGS", "PKZ204G", "QMODEM", "DOOM1", "BBSLIST",
                                "TELIX", "ANSI",    "FONTS",  "GIFS",  "UTILS"};
constexpr std::array kFileKinds{".ZIP", ".ARJ", ".LZH", ".TXT"};
constexpr std::array kSpeeds{"2400", "9600", "14400", "19200", "28800", "33600"};
constexpr std::array kEvents{"NIGHTLY MAINTENANCE", "MAIL EXCHANGE", "FILE AREA PACK", "BACKUP"};
constexpr std::array kNotes{"Thanks for running such a fine board!",
                            "Could you add more files to the games area?",
                            "My upload got cut off, sorry.", "See you next week."};
constexpr const char* kSeparator =
    "----------------------------------------------------------------------\r\n";

}  // namespace

CallerLogMaker::CallerLogMaker(std::uint32_t seed, int node) : random_(seed), node_(node) {}

// The engine's raw output is fixed by the standard, unlike the library's distributions.
std::uint32_t CallerLogMaker::below(std::uint32_t limit) {
  // Gives 0 to limit - 1; the limit must not be 0.
  return static_cast<std::uint32_t>(random_() % limit);
}

// chance(3) holds for the draws 0, 1 and 2, three in a hundred.
bool CallerLogMaker::chance(std::uint32_t percent) { return below(100) < percent; }

std::string CallerLogMaker::clock() const {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", minuteOfDay_ / 60, minuteOfDay_ % 60);
  return text;
}

// Wraps at midnight: 1430 + 20 minutes is 1450, which becomes 10, or 00:10.
void CallerLogMaker::advance(int minutes) { minuteOfDay_ = (minuteOfDay_ + minutes) % (24 * 60); }

std::string CallerLogMaker::callerName() {
  return std::string(oneOf(kFirstNames)) + " " + oneOf(kLastNames);
}

std::string CallerLogMaker::fileName() {
  return std::string(oneOf(kFileStems)) + oneOf(kFileKinds);
}

std::string CallerLogMaker::waitingLines() {
  std::string lines;
  // The node is ready 1 to 40 minutes after the previous log-off; the 1 added keeps the clock from
  // standing still.
  advance(1 + static_cast<int>(below(40)));
  lines += kSeparator + clock() + " NODE " + std::to_string(node_) + " READY FOR CALLS\r\n";
  if (chance(3)) {
    advance(1 + static_cast<int>(below(20)));
    lines += kSeparator + clock() + " RUNNING EVENT " + oneOf(kEvents) + "\r\n";
  }
  if (chance(4)) {
    advance(1 + static_cast<int>(below(5)));
    lines += kSeparator + clock() + " ILLEGAL LOGIN ATTEMPT (" + callerName() + ")\r\n";
  }
  return lines;
}

std::string CallerLogMaker::callLines() {
  std::string name = callerName();
  std::string node = std::string("[").append(std::to_string(node_)).append("]");
  std::string speed = oneOf(kSpeeds);
  // Kept before the actions move the clock, for the time logged at the end.
  int logOn = minuteOfDay_;
  std::string lines = kSeparator + clock() + " " + name;
  if (chance(8)) {
    lines += " [NEWUSER] " + node + " " + speed + " bps\r\n";
  } else {
    char lastOn[16];
    // Days stop at 28 so that the date exists in every month.
    std::snprintf(lastOn, sizeof lastOn, "%02u-%02u-26", 1 + below(12), 1 + below(28));
    lines += " " + node + " " + speed + " bps   Last on: " + lastOn + "\r\n";
  }
  // From 0 to 8 actions, so some calls hold only the entry and the log-off.
  int actions = static_cast<int>(below(9));
  for (int i = 0; i < actions; ++i) {
    // Adds 0 to 5 minutes, so neighbouring actions may carry the same time. The text below must be
    // taken after this step.
    advance(static_cast<int>(below(6)));
    std::string at = clock() + " " + name;
    // Eight equal draws weight the actions: reading and downloading have two each, the other four
    // kinds one each.
    switch (below(8)) {
      case 0:
      case 1:
        lines += at + " read message " + std::to_string(1 + below(5000)) + " in " + oneOf(kAreas) +
                 "\r\n";
        break;
      case 2:
        lines += at + " posted message " + std::to_string(1 + below(5000)) + " in " +
                 oneOf(kAreas) + "\r\n";
        break;
      case 3:
      case 4:
        lines += at + " downloaded " + fileName() + " " + std::to_string(10 + below(900)) + "k\r\n";
        break;
      case 5:
        lines += at + " UPLOAD " + fileName() + " " + std::to_string(10 + below(900)) + "k\r\n";
        break;
      case 6:
        lines += at + " opened door " + oneOf(kDoors) + "\r\n";
        break;
      default:
        lines += at + " left a note to the sysop:\r\n      " + oneOf(kNotes) + "\r\n";
        break;
    }
  }
  advance(1 + static_cast<int>(below(4)));
  // A day is added before the remainder so that a call over midnight comes out right: on at 1435
  // and off at 5 gives -1430 + 1440 = 10 minutes. A call lasts at most 8 * 5 + 4 = 44 minutes, so
  // one day is enough.
  int minutes = (minuteOfDay_ - logOn + 24 * 60) % (24 * 60);
  lines += clock() + " Time Logged: " + std::to_string(minutes) + "\r\n";
  return lines;
}

std::string CallerLogMaker::nextCall() {
  std::string lines = waitingLines();
  // Moves the clock 1 to 30 minutes from the last waiting line to the caller's entry.
  advance(1 + static_cast<int>(below(30)));
  return lines + callLines();
}

std::string CallerLogMaker::firstCall() { return callLines(); }

std::uint64_t writeCallerLog(const std::string& path, std::uint64_t bytes, std::uint32_t seed,
                             int node) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  CallerLogMaker maker(seed, node);
  std::uint64_t written = 0;
  // Calls are written whole, and the length is tested after each, so even 0 bytes asked for gives
  // one call and the file may run past the mark by part of a call. A failed stream ends the loop
  // too.
  for (std::string call = maker.firstCall(); out; call = maker.nextCall()) {
    out.write(call.data(), static_cast<std::streamsize>(call.size()));
    written += call.size();
    if (written >= bytes) break;
  }
  // Closing flushes what is still buffered, so the test below also catches a write that fails only
  // now, as on a full disk.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
  return written;
}

}  // namespace morvidan::bench
