#include "watch/call_end.h"

#include "app/caller_log.h"
#include "textfile/failure_code.h"

namespace morvidan::watch {

namespace {

bool contains(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

bool isEndLine(std::string_view line) {
  return contains(line, " Time Logged: ") || contains(line, " ILLEGAL LOGIN ATTEMPT");
}

bool isReadyLine(std::string_view line) { return contains(line, " READY FOR CALLS"); }

bool isCallerLine(std::string_view line) {
  if (classifyEntryLine(line) != EntryLine::caller) return false;
  try {
    return !callerName(line).empty();
  } catch (const FailureCode&) {
    return false;
  }
}

// A line that a run examining it takes for a caller's entry, though it may then fail on it: no
// board event or ready line, no separator or empty line, which only the board writes around
// calls, and no line of six blanks.
bool isEntryLine(std::string_view line) {
  return !line.empty() && classifyEntryLine(line) == EntryLine::caller && !isSeparator(line);
}

// A line the run of the call may read in its tail, and the next run pass over, without a
// difference to either: no upload note, no log-off time, no end of data.
bool passable(std::string_view line) {
  return !contains(line, " UPLOAD") && !contains(line, " Time Logged: ") &&
         line.find('\x1a') == std::string_view::npos;
}

}  // namespace

bool isSeparator(std::string_view line) {
  line = line.substr(0, line.find_last_not_of(' ') + 1);
  if (line.size() < 3 || std::string_view("-=_*~").find(line[0]) == std::string_view::npos) {
    return false;
  }
  return line.find_first_not_of(line[0]) == std::string_view::npos;
}

void CallScan::line(std::string_view text, bool whole, std::uint64_t end) {
  const std::uint64_t start = lineEnd_;
  lineEnd_ = end;
  // The first line a run reads starts with the last line end the previous run saw.
  text.remove_prefix(std::min(text.find_first_not_of('\n'), text.size()));
  const bool separator = whole && isSeparator(text);
  lastLineSafe_ = whole && !separator;
  if (phase_ == Phase::ended && passing_ && !pairOpen_ && callEnd_ == start) {
    // Marks 0x1A right behind the call are the board's, written as it closed the log after
    // the call: its run sees them, and the next run starts at the first of them.
    const std::size_t marks = std::min(text.find_first_not_of('\x1a'), text.size());
    callEnd_ += marks;
  }
  if (whole && phase_ != Phase::done) {
    if (phase_ == Phase::ended) {
      afterEnd(text, end);
    } else {
      inCall(text, end);
    }
  }
  separatorStart_ = separator ? std::optional<std::uint64_t>(start) : std::nullopt;
}

// Before the end line: the lines of the call, from the first one a run would examine as a
// caller's entry, and the board's lines before it.
void CallScan::inCall(std::string_view text, std::uint64_t end) {
  if (isEndLine(text)) {
    endLine_ = true;
    callEnd_ = end;
    phase_ = Phase::ended;
    return;
  }
  if (phase_ == Phase::inCall) {
    if (isReadyLine(text)) {
      // A call dropped without its log-off line: the board is ready for the next one.
      callEnd_ = end;
      over_ = true;
      phase_ = Phase::done;
      return;
    }
    if (separatorStart_ && isCallerLine(text)) {
      // The next call begins with its separator: the dropped one ended before it.
      callEnd_ = *separatorStart_;
      over_ = true;
      phase_ = Phase::done;
      return;
    }
  }
  if (isEntryLine(text)) {
    entry_ = true;
    phase_ = Phase::inCall;
  }
}

// The lines after the end line. The run of the call reads them in its tail; the next run takes
// them in pairs and passes over a pair whose second line is a board event or a ready line.
// While they are such pairs, the call may as well end behind them: both runs do the same.
void CallScan::afterEnd(std::string_view text, std::uint64_t end) {
  if (isReadyLine(text) || isEndLine(text) || isEntryLine(text)) over_ = true;
  if (passing_) {
    if (!pairOpen_) {
      pairFirstPassable_ = passable(text);
    } else if (pairFirstPassable_ && passable(text) &&
               classifyEntryLine(text) == EntryLine::boardNoise) {
      callEnd_ = end;
    } else {
      passing_ = false;
    }
    pairOpen_ = !pairOpen_;
  }
  if (over_ && !passing_) phase_ = Phase::done;
}

void CallScan::fill(LogLook& look) const {
  look.callerLine = entry_;
  look.endLine = endLine_;
  look.callEnd = callEnd_;
  look.over = over_;
  look.lastLineSafe = callEnd_ == 0 && lastLineSafe_;
}

void NodeWatch::looked(const LogLook& look, Clock::time_point now) {
  if (!last_ || last_->length != look.length || last_->present != look.present) lastGrowth_ = now;
  if (judgingRun_) {
    // A failed run leaves everything as it found it: wait for the next change.
    judgingRun_ = false;
    stuck_ = atRunStart_ && look == *atRunStart_;
  } else if (stuck_ && last_ && !(look == *last_)) {
    stuck_ = false;
  }
  last_ = look;
}

void NodeWatch::runStarted() {
  running_ = true;
  atRunStart_ = last_;
}

void NodeWatch::runEnded() {
  running_ = false;
  judgingRun_ = true;
}

Decision NodeWatch::after(Clock::duration period, Clock::time_point now,
                          std::uint64_t runTo) const {
  const Clock::time_point ends = lastGrowth_ + period;
  if (now >= ends) return {Verdict::run, std::nullopt, runTo};
  return {Verdict::waiting, ends, 0};
}

Decision NodeWatch::decide(Clock::time_point now) const {
  if (running_) return {Verdict::waiting, std::nullopt, 0};
  if (!last_ || judgingRun_ || stuck_ || !last_->present) return {};
  const LogLook& look = *last_;
  if (look.callEnd != 0) {
    if (look.over) return {Verdict::run, std::nullopt, look.callEnd};
    return after(settle_, now, look.callEnd);
  }
  if (!look.callerLine) return {};
  // A line written in part, or a separator, may be followed by more of the call's lines.
  if (quiet_ <= Clock::duration::zero() || !look.lastLineSafe) {
    return {Verdict::waiting, std::nullopt, 0};
  }
  return after(quiet_, now, look.length);
}

}  // namespace morvidan::watch
