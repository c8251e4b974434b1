#include "app/bulletin.h"

#include <vector>

namespace morvidan {

namespace {

std::string padding(int count) {
  if (count < 0) throw FailureCode(failure::illegalFunctionCall, "padding of caller line");
  return std::string(static_cast<std::size_t>(count), ' ');
}

std::vector<std::string> bulletinLines(const std::array<std::string, 10>& callerLines) {
  const std::string rule(70, '\xc4');
  std::vector<std::string> lines{
      "@CLS@@0E@            Welcome @0C@@USER@@0E@ !!!",
      "",
      "@0B@     Why not make a friend? @0F@@PREVON@@0B@ was the",
      "      last caller. Write them a note and say Hi !!!",
      "",
      std::string(27, ' ') + "@4E@MORVIDAN@0C@",
      rule,
      "  ON              NAME               OFF         COMMENTS",
      rule,
  };
  lines.insert(lines.end(), callerLines.begin(), callerLines.end());
  lines.push_back("");
  lines.push_back("@PAUSE@");
  return lines;
}

}  // namespace

std::string callerLine(const CallerRecord& caller) {
  constexpr int kNameWidth = 30;
  constexpr int kCommentWidth = 20;
  std::string line;
  line.append(kTimeCode).append(caller.onTime).append(" ");
  line.append(kNameCode).append(caller.name);
  line.append(padding(kNameWidth - static_cast<int>(caller.name.size())));
  line.append(kTimeCode).append(caller.offTime).append(" ");
  line.append(kCommentCode).append(caller.comment);
  line.append(padding(kCommentWidth - static_cast<int>(caller.comment.size())));
  line.append(kNodeCode).append(" node ").append(caller.node);
  return line;
}

void formatCallerLines(RunState& state) {
  for (std::size_t slot = 0; slot < state.callers.size(); ++slot) {
    state.trap.statement([&] { state.callerLines[slot] = callerLine(state.callers[slot]); });
  }
}

void writeBulletin(RunState& state) {
  state.trap.statement([&] {
    state.channels.openChannel(state.config.bulletinPath, channel::bulletin, OpenMode::output);
  });
  for (const std::string& line : bulletinLines(state.callerLines)) {
    state.trap.statement([&] {
      state.writer.selectOutput(channel::bulletin);
      state.writer.writeText(line, LineEnd::yes);
    });
  }
  state.trap.statement([&] { state.channels.closeChannel(channel::bulletin); });
}

void appendHistory(RunState& state) {
  state.trap.statement([&] {
    state.channels.openChannel(state.config.historyPath, channel::history, OpenMode::append);
  });
  state.trap.statement([&] {
    state.writer.selectOutput(channel::history);
    state.writer.writeText(state.callerLines[0], LineEnd::yes);
  });
  state.trap.statement([&] { state.channels.closeChannel(channel::history); });
}

}  // namespace morvidan
