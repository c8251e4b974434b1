/*
 * Checks how failures are retried, logged or given up, at three levels. The time, date and pause
 * functions are called directly, some tests drive a trap over a fake host, and the others run the
 * whole program on a fake board with files missing or faults planted. The board tests set up files
 * and faults before run(), then compare the pauses asked for, the error log and the files left
 * behind. Most expected log lines come from logLine(), while one test spells the line out in full.
 */
#include "app/error_trap.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "testsupport/fake_board.h"

namespace morvidan {
namespace {

TEST(ErrorTrapTest, LogTimeRoundsTheSecondsByTheHundredths) {
  struct Case {
    ClockTime time;
    const char* text;
  };
  // Hundredths of 49 and 50 sit on either side of the rounding limit. The last two cases would
  // round to 24:00:00 and must be held at 23:59:59, while 23:59:58.99 may still move up to it.
  const std::vector<Case> cases{
      {{0, 0, 0, 0}, "00:00:00"},     {{9, 5, 7, 49}, "09:05:07"},
      {{9, 5, 7, 50}, "09:05:08"},    {{12, 59, 59, 50}, "13:00:00"},
      {{23, 59, 58, 99}, "23:59:59"}, {{23, 59, 59, 50}, "23:59:59"},
      {{23, 59, 59, 99}, "23:59:59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(logTime(c.time), c.text);
  }
}

TEST(ErrorTrapTest, LogDateIsMonthDayYear) {
  // The initializer runs year, month, day, so a swap of month and day in the output would show;
  // the single digits check the zero padding.
  EXPECT_EQ(logDate({2026, 1, 5}), "01-05-2026");
  EXPECT_EQ(logDate({1999, 12, 31}), "12-31-1999");
}

TEST(ErrorTrapTest, FivesecondPauseIsNinetyOneTicks) { EXPECT_EQ(pauseTicks(5), 91); }

TEST(ErrorTrapTest, LogLineFormatUsesTheTimeReadBeforeTheDate) {
  FakeBoard board;
  // The 55 hundredths round 08:07:06 up to the 08:07:07 expected below.
  board.host.times.push_back({8, 7, 6, 55});
  board.host.date = {2027, 2, 3};
  // With the caller log gone the run fails with code 53, which gives the test its one log line.
  board.host.removeFile("CALLERS.LOG");
  board.run();
  EXPECT_EQ(board.errorLog(), "general error # 53  at 08:07:07  02-03-2027\r\n");
}

TEST(ErrorTrapTest, ErrorLogIsAppendedAndNamedFromTheNodeLabel) {
  FakeBoard board;
  board.host.makeDirectory("LOGS");
  // NONE.LOG does not exist, which brings on the failure, and the last line is the node label, so
  // the log is LOGS\N1.ERR.
  board.host.setFile("NODE1.CFG", "NONE.LOG\r\nB\r\nH\r\nNODE1.POS\r\nLOGS\\N1\r\n");
  // The old log ends in a 0x1A byte. The new line has to take its place directly after EARLIER, or
  // a reader that stops at that byte would miss it.
  board.host.setFile("LOGS\\N1.ERR", "EARLIER\r\n\x1a");
  board.run();
  EXPECT_EQ(board.file("LOGS\\N1.ERR"), "EARLIER\r\n" + logLine("general error #", 53));
}

TEST(ErrorTrapTest, RetriesAreSharedByTheWholeRun) {
  // Two refusals of the store lock use two retries; the bulletin then fails for good and gets
  // the three that are left before it is logged.
  FakeBoard board;
  board.host.lockRefusals = 2;
  board.host.setFile("BULLETIN.TXT", "OLD\r\n");
  board.logCall("14:02 JOHN DOE [1]");
  // The -1 makes the fault last, so no retry can succeed; the tests that want a single failure
  // pass 1 there.
  board.faults.addFault({FileOp::commit, "BULLETIN.TXT", 1, -1, SystemResult::other});
  board.run();
  // Two pauses for the lock and three for the bulletin make five; the bulletin's fourth failure is
  // the sixth of the run and gets logged.
  EXPECT_EQ(board.host.pausesAsked, std::vector<int>(5, 91));
  EXPECT_EQ(board.errorLog(), logLine("file error #", 75));
  EXPECT_EQ(board.bulletin(), "OLD\r\n");
  // The store was written before the bulletin failed, and giving up on the bulletin does not undo
  // it.
  EXPECT_NE(board.store().find("JOHN DOE"), std::string::npos);
}

TEST(ErrorTrapTest, SixthFailureIsLoggedAtOnce) {
  // Five retries are used by the store; the history's one failure is then logged without a
  // pause, and the run still saves its position.
  FakeBoard board;
  board.host.lockRefusals = 5;
  board.logCall("14:02 JOHN DOE [1]");
  board.faults.addFault({FileOp::open, "HISTORY.TXT", 1, 1, SystemResult::accessDenied});
  board.run();
  EXPECT_EQ(board.host.pausesAsked.size(), 5u);
  EXPECT_EQ(board.errorLog(), logLine("file error #", 75));
  EXPECT_NE(board.bulletin().find("JOHN DOE"), std::string::npos);
  EXPECT_EQ(board.history(), "<none>");
  EXPECT_EQ(board.position(), " 68 \r\n");
}

TEST(ErrorTrapTest, RetryCountIsASingleThatOnlyTheRetryingHandlerRaisesAndNothingResets) {
  // The count is single precision, as the program's rules have it; it counts every failure the
  // retrying handler meets in the run, past the five it retries, while the general handler's
  // failures leave it alone.
  static_assert(std::is_same_v<decltype(std::declval<const ErrorTrap&>().retryCount()), float>);
  FakeHost host;
  Channels channels(host);
  Writer writer(channels);
  std::string label = "1";
  RunReport report;
  ErrorTrap trap(host, channels, writer, label, report);
  const FailureCode failed(failure::kInputPastEnd, "read");
  // A new trap starts with the general handler, so this failure is logged at once and the count
  // stays 0.
  EXPECT_FALSE(trap.retryOrGiveUp(failed));
  EXPECT_EQ(trap.retryCount(), 0.0f);
  trap.useRetryingHandler();
  // Goes two past the limit: failures 1 to 5 return true, 6 and 7 return false, and the count
  // still rises to 7.
  for (int met = 1; met <= kMaxRetries + 2; ++met) {
    SCOPED_TRACE(met);
    EXPECT_EQ(trap.retryOrGiveUp(failed), met <= kMaxRetries);
    EXPECT_EQ(trap.retryCount(), static_cast<float>(met));
    // Switching handlers halfway must neither raise nor clear the count: it stays 3 here and the
    // next round expects 4.
    if (met == 3) {
      trap.useGeneralHandler();
      EXPECT_FALSE(trap.retryOrGiveUp(failed));
      EXPECT_EQ(trap.retryCount(), 3.0f);
      trap.useRetryingHandler();
    }
  }
  EXPECT_EQ(host.pausesAsked, std::vector<int>(kMaxRetries, 91));
  // The general lines come from the first call and the switch at 3, the file lines from failures 6
  // and 7.
  EXPECT_EQ(host.file("1.ERR").value_or("<none>"),
            logLine("general error #", 62) + logLine("general error #", 62) +
                logLine("file error #", 62) + logLine("file error #", 62));
}

TEST(ErrorTrapTest, KeyShortensOnePauseOnly) {
  FakeBoard board;
  board.host.removeFile("MORVIDAN.DAT");
  // The first pause runs its full 91 ticks and the second ends after 10. The shortened one still
  // uses up a retry, so five pauses come before the log line.
  board.host.keyAfterTicks = {-1, 10};
  board.logCall("14:02 JOHN DOE [1]");
  board.run();
  EXPECT_EQ(board.host.pausesWaited, (std::vector<int>{91, 10, 91, 91, 91}));
  EXPECT_EQ(board.errorLog(), logLine("file error #", 53));
}

TEST(ErrorTrapTest, TransientWriteFailureIsRetriedWithoutDuplicatingBytes) {
  FakeBoard board;
  board.logCall("14:02 JOHN DOE [1]");
  // A second board without the fault supplies the expected bulletin, so bytes written twice by the
  // retry would show as a difference.
  FakeBoard clean;
  clean.logCall("14:02 JOHN DOE [1]");
  clean.run();
  // The bulletin's first write-out fails once: the statement runs again after the pause.
  board.faults.addFault({FileOp::write, "BULLETIN.TXT", 1, 1, SystemResult::other});
  board.run();
  EXPECT_EQ(board.host.pausesAsked.size(), 1u);
  EXPECT_EQ(board.errorLog(), "<none>");
  EXPECT_EQ(board.bulletin(), clean.bulletin());
}

TEST(ErrorTrapTest, FailingPositionSaveIsHandledOnceAndTheRunEnds) {
  struct Case {
    const char* name;
    bool callerFound;
    std::size_t pauses;
    std::string log;
  };
  // Without a call the run logs 62 first and the general handler then logs the failed save with no
  // pause. With a call the retrying handler is in force, so the save gets all five retries before
  // its one line.
  const std::vector<Case> cases{
      {"general handler", false, 0,
       logLine("general error #", 62) + logLine("general error #", 75)},
      {"retrying handler", true, 5, logLine("file error #", 75)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBoard board;
    if (c.callerFound) board.logCall("14:02 JOHN DOE [1]");
    board.faults.addFault({FileOp::commit, "NODE1.POS", 1, -1, SystemResult::other});
    board.run();
    EXPECT_EQ(board.host.pausesAsked.size(), c.pauses);
    EXPECT_EQ(board.errorLog(), c.log);
    // With this call a successful save writes 68, as SixthFailureIsLoggedAtOnce expects; 10 shows
    // that the failed one left the file as it was.
    EXPECT_EQ(board.position(), " 10 \r\n");
    EXPECT_EQ(board.host.console, kRunOutput);
    EXPECT_EQ(board.host.openHandles(), 0u);
  }
}

TEST(ErrorTrapTest, PositionFileInAMissingDirectoryEndsTheRun) {
  FakeBoard board;
  board.host.setFile("NODE1.CFG", "CALLERS.LOG\r\nB\r\nH\r\nNOPE\\NODE1.POS\r\n1\r\n");
  board.run();
  // One line is for the position file's first use and one for the save. A failed save must not
  // resume at the save again, or the log would keep growing.
  EXPECT_EQ(board.errorLog(), logLine("general error #", 76) + logLine("general error #", 76));
}

TEST(ErrorTrapTest, FailedStepIsAbandonedBeforeThePositionSave) {
  // An empty position file fails its read with channel 2 still open on it; the save must still
  // be able to rewrite it.
  FakeBoard board;
  board.host.setFile("NODE1.POS", "");
  board.run();
  EXPECT_EQ(board.errorLog(), logLine("general error #", 62));
  EXPECT_EQ(board.position(), " 0 \r\n");
}

TEST(ErrorTrapTest, RetryOrGiveUpDoesWhatTheHandlerInForceDoes) {
  struct Case {
    const char* what;
    Handler handler;
    // Failures spent on the retrying handler before the one under test.
    int retriesUsed;
    bool again;
    std::size_t pauses;
    std::string log;
  };
  const std::vector<Case> cases{
      {"general handler logs and gives up", Handler::general, 0, false, 0,
       logLine("general error #", 62)},
      {"retrying handler pauses and runs again", Handler::retrying, 0, true, 1, "<none>"},
      {"retrying handler with none left logs", Handler::retrying, kMaxRetries, false, kMaxRetries,
       logLine("file error #", 62)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    Channels channels(host);
    Writer writer(channels);
    std::string label = "1";
    RunReport report;
    ErrorTrap trap(host, channels, writer, label, report);
    trap.useRetryingHandler();
    for (int used = 0; used < c.retriesUsed; ++used) {
      // Stops the test at once if a setup failure is not retried, as the expected pauses and log
      // would then mean nothing.
      ASSERT_TRUE(trap.retryOrGiveUp(FailureCode(failure::kInputPastEnd, "read")));
    }
    if (c.handler == Handler::general) trap.useGeneralHandler();
    EXPECT_EQ(trap.retryOrGiveUp(FailureCode(failure::kInputPastEnd, "read")), c.again);
    // The setup failures were all retried, so only the last call can have set gaveUp().
    EXPECT_EQ(trap.gaveUp(), !c.again);
    EXPECT_EQ(host.pausesAsked.size(), c.pauses);
    EXPECT_EQ(host.file("1.ERR").value_or("<none>"), c.log);
  }
}

}  // namespace
}  // namespace morvidan
