#include "textfile/reader.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/processor.h"
#include "textfile/failure_code.h"
#include "textfile/number_text.h"

namespace morvidan {

namespace {

constexpr int kCr = '\r';
constexpr int kLf = '\n';

void skipBlanks(Channel& channel) {
  while (channel.peek() == ' ') channel.skip();
}

void startField(Channel& channel) {
  skipBlanks(channel);
  if (channel.peek() < 0)
    throw FailureCode::on(failure::kInputPastEnd, "read", channel.name().upper);
}

// The first `byte` in [from, to), or `to`.
const char* findByte(const char* from, const char* to, char byte) {
  const void* found = std::memchr(from, byte, static_cast<std::size_t>(to - from));
  return found ? static_cast<const char*>(found) : to;
}

// The first CR in [from, to), or `to`: lines are short, so the search is inline, sixteen
// bytes at a time.
const char* findCr(const char* from, const char* to) {
  const char* at = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCr);
  for (; at + 16 <= to; at += 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, cr)));
    if (found != 0) return at + __builtin_ctz(found);
  }
#endif
  for (; at < to; ++at) {
    if (*at == kCr) return at;
  }
  return to;
}

// Finds a text by two of its bytes at once, sixteen places at a time, and compares the rest
// only where both match. The two are its first and last byte other than a blank, which is
// common in a caller log.
class TextSearch {
 public:
  explicit TextSearch(std::string_view text) : text_(text) {
    std::size_t first = text.find_first_not_of(' ');
    std::size_t last = text.find_last_not_of(' ');
    first_ = first == std::string_view::npos ? 0 : first;
    last_ = last == std::string_view::npos ? text.size() - 1 : last;
  }

  // The first place of the text in [from, to), or `to`.
  const char* first(const char* from, const char* to) const {
    const std::size_t length = text_.size();
    if (static_cast<std::size_t>(to - from) < length) return to;
    const char* lastStart = to - length;  // the last place the text can start
    const char* at = from;
#if defined(__x86_64__)
    if (hasWideCompare()) {
      if (const char* found = firstWide(at, lastStart)) return found;
    }
#endif
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(text_[first_]);
    const __m128i last = _mm_set1_epi8(text_[last_]);
    for (; at + 15 <= lastStart; at += 16) {
      __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + first_));
      __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + last_));
      auto both = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(atFirst, first), _mm_cmpeq_epi8(atLast, last))));
      for (; both != 0; both &= both - 1) {
        const char* start = at + __builtin_ctz(both);
        if (std::memcmp(start, text_.data(), length) == 0) return start;
      }
    }
#endif
    for (; at <= lastStart; ++at) {
      if (at[first_] == text_[first_] && std::memcmp(at, text_.data(), length) == 0) return at;
    }
    return to;
  }

#if defined(__x86_64__)
  static bool hasWideCompare() {
    // Not the compiler's __builtin_cpu_supports: linking it starts every process with a probe
    // of the processor, needed or not.
    static const bool has = hasAvx2();
    return has;
  }

  // The same, thirty-two places at a time, while they fit; moves `at` past what it searched.
  __attribute__((target("avx2"))) const char* firstWide(const char*& at,
                                                        const char* lastStart) const {
    const __m256i first = _mm256_set1_epi8(text_[first_]);
    const __m256i last = _mm256_set1_epi8(text_[last_]);
    for (; at + 31 <= lastStart; at += 32) {
      __m256i atFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + first_));
      __m256i atLast = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + last_));
      auto both = static_cast<unsigned>(_mm256_movemask_epi8(
          _mm256_and_si256(_mm256_cmpeq_epi8(atFirst, first), _mm256_cmpeq_epi8(atLast, last))));
      for (; both != 0; both &= both - 1) {
        const char* start = at + __builtin_ctz(both);
        if (std::memcmp(start, text_.data(), text_.size()) == 0) return start;
      }
    }
    return nullptr;
  }
#endif

 private:
  std::string_view text_;
  std::size_t first_ = 0;
  std::size_t last_ = 0;
};

[[noreturn]] void failTooLong(const Channel& channel) {
  throw FailureCode(failure::kIllegalFunctionCall, "text too long in " + channel.name().upper,
                    {"read", channel.name().upper});
}

void append(std::string& text, char c, const Channel& channel) {
  if (text.size() >= kMaxTextLength) failTooLong(channel);
  text.push_back(c);
}

// A CR ends a line or field; one LF directly behind it belongs to that line end.
void takeLineEnd(Channel& channel) {
  channel.skip();
  if (channel.peek() == kLf) channel.skip();
}

// After a closing quote or a blank behind a number: blanks, then one comma or one line end.
void takeSeparator(Channel& channel) {
  skipBlanks(channel);
  int c = channel.peek();
  if (c == ',') {
    channel.skip();
  } else if (c == kCr) {
    takeLineEnd(channel);
  }
}

std::string quotedField(Channel& channel) {
  channel.skip();
  std::string value;
  for (int c = channel.peek(); c >= 0; c = channel.peek()) {
    channel.skip();
    if (c == '"') break;
    if (c != 0) append(value, static_cast<char>(c), channel);
  }
  takeSeparator(channel);
  return value;
}

std::string trimmedUnquoted(const std::string& raw) {
  std::size_t start = raw.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  std::size_t end = raw.find_last_not_of(' ');
  return raw.substr(start, end + 1 - start);
}

std::string unquotedField(Channel& channel) {
  std::string raw;
  bool afterLf = false;
  for (int c = channel.peek(); c >= 0; c = channel.peek()) {
    if (c == ',') {
      channel.skip();
      break;
    }
    if (c == kCr && !afterLf) {
      takeLineEnd(channel);
      break;
    }
    channel.skip();
    // LFs, a CR right behind LFs, and NULs are dropped from the field.
    if (c == kLf || c == kCr) {
      afterLf = c == kLf;
      continue;
    }
    if (c == 0) continue;
    append(raw, static_cast<char>(c), channel);
    afterLf = false;
  }
  return trimmedUnquoted(raw);
}

}  // namespace

std::string readTextField(Channel& channel) {
  startField(channel);
  return channel.peek() == '"' ? quotedField(channel) : unquotedField(channel);
}

float readNumberField(Channel& channel) {
  startField(channel);
  std::string text;
  bool afterLf = false;
  for (int c = channel.peek(); c >= 0; c = channel.peek()) {
    if (c == ',') {
      channel.skip();
      break;
    }
    if (c == ' ') {
      takeSeparator(channel);
      break;
    }
    if (c == kCr && !afterLf) {
      takeLineEnd(channel);
      break;
    }
    channel.skip();
    afterLf = c == kLf || (afterLf && c == 0);
    // A CR right behind LFs and NULs are dropped; tabs and LFs stay for the conversion to skip.
    if (c == kCr || c == 0) continue;
    append(text, static_cast<char>(c), channel);
  }
  return parseNumber(text);
}

void readFields(Channels& channels, int channel, std::initializer_list<FieldTarget> variables) {
  Channel& input = channels.inputChannel(channel);
  for (const FieldTarget& variable : variables) {
    if (auto* text = std::get_if<std::string*>(&variable)) {
      **text = readTextField(input);
    } else {
      *std::get<float*>(variable) = readNumberField(input);
    }
  }
}

std::string readLine(Channels& channels, int channel) {
  Channel& input = channels.inputChannel(channel);
  if (input.peek() < 0) throw FailureCode::on(failure::kInputPastEnd, "read", input.name().upper);
  std::string line;
  readLineInto(input, line);
  return line;
}

void readLineInto(Channel& input, std::string& line) {
  line.clear();
  bool afterLf = false;
  for (std::string_view run = input.bufferedData(); !run.empty(); run = input.bufferedData()) {
    const char* begin = run.data();
    const char* end = begin + run.size();
    const char* nul = findByte(begin, end, '\0');
    const char* at = begin;
    while (at < end) {
      // A stretch without CR or NUL goes into the line whole.
      const char* cr = findByte(at, end, '\r');
      if (nul < at) nul = findByte(at, end, '\0');
      const char* stop = std::min(cr, nul);
      if (stop > at) {
        std::size_t room = kMaxTextLength - line.size();
        if (static_cast<std::size_t>(stop - at) > room) {
          // What was read stays read, as with a field.
          line.append(at, room);
          input.skipBuffered(static_cast<std::size_t>(at - begin) + room);
          failTooLong(input);
        }
        line.append(at, stop);
        afterLf = stop[-1] == kLf;
        at = stop;
      }
      if (at == end) break;
      if (*at == 0) {
        ++at;  // NULs are dropped and leave the LF state as it was
        continue;
      }
      if (!afterLf) {
        input.skipBuffered(static_cast<std::size_t>(at - begin));
        takeLineEnd(input);
        return;
      }
      // A CR right behind LFs stays in the line.
      if (line.size() >= kMaxTextLength) {
        input.skipBuffered(static_cast<std::size_t>(at - begin));
        failTooLong(input);
      }
      line.push_back('\r');
      afterLf = false;
      ++at;
    }
    input.skipBuffered(run.size());
  }
}

namespace {

// The last CR of [begin, end) when every line up to it ends at its first CR: none holds a NUL
// (`nul` is the first) or has an LF right before its CR, and none can be too long. Else null.
const char* simpleLinesEnd(const char* begin, const char* end, const char* nul,
                           const TextSearch& lfCr) {
  if (static_cast<std::size_t>(end - begin) > kMaxTextLength + 1) return nullptr;
  const void* found = memrchr(begin, kCr, static_cast<std::size_t>(end - begin));
  if (!found) return nullptr;
  const char* lastCr = static_cast<const char*>(found);
  if (nul < lastCr || lfCr.first(begin, lastCr + 1) != lastCr + 1) return nullptr;
  return lastCr;
}

}  // namespace

void scanMarkedLines(Channels& channels, int channel, std::span<const std::string_view> texts,
                     const MarkedLine& onMarked) {
  Channel& input = channels.inputChannel(channel);
  std::vector<TextSearch> searches(texts.begin(), texts.end());
  auto search = [&](std::size_t i, const char* from, const char* to) {
    return searches[i].first(from, to);
  };
  std::vector<const char*> next(texts.size());
  const TextSearch lfCr("\n\r");
  std::string slow;
  for (std::string_view run = input.bufferedData(); !run.empty(); run = input.bufferedData()) {
    const char* begin = run.data();
    const char* end = begin + run.size();
    const char* nul = findByte(begin, end, '\0');
    for (std::size_t i = 0; i < texts.size(); ++i) next[i] = search(i, begin, end);
    const char* at = begin;
    bool crAtEnd = false;
    if (const char* lastCr = simpleLinesEnd(begin, end, nul, lfCr)) {
      // Only the lines that hold a text need finding.
      for (;;) {
        const char* hit = *std::min_element(next.begin(), next.end());
        if (hit >= lastCr) break;
        const char* lineEnd = findCr(hit, lastCr + 1);
        const void* before = memrchr(begin, kCr, static_cast<std::size_t>(hit - begin));
        const char* lineStart = before ? static_cast<const char*>(before) + 1 : begin;
        if (lineStart > begin && *lineStart == kLf) ++lineStart;
        unsigned found = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
          if (next[i] >= lineEnd) continue;
          found |= 1u << i;
          next[i] = search(i, lineEnd, end);
        }
        onMarked(std::string_view(lineStart, static_cast<std::size_t>(lineEnd - lineStart)), found);
      }
      at = lastCr + 1;
      crAtEnd = at == end;
      if (!crAtEnd && *at == kLf) ++at;
    }
    while (!crAtEnd) {
      const char* cr = findCr(at, end);
      // A line that runs past the block, holds a NUL, is too long or has an LF right before
      // its CR is read the slow way.
      if (cr == end || nul < cr || static_cast<std::size_t>(cr - at) > kMaxTextLength ||
          (cr > at && cr[-1] == kLf)) {
        break;
      }
      unsigned found = 0;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        if (next[i] >= cr) continue;
        found |= 1u << i;
        next[i] = search(i, cr, end);
      }
      if (found != 0) onMarked(std::string_view(at, static_cast<std::size_t>(cr - at)), found);
      at = cr + 1;
      if (at == end) {
        crAtEnd = true;
        break;
      }
      if (*at == kLf) ++at;
    }
    input.skipBuffered(static_cast<std::size_t>(at - begin));
    if (crAtEnd) {
      // The LF that may belong to a CR at the block's end is in the next block.
      if (input.peek() == kLf) input.skip();
      continue;
    }
    if (input.peek() < 0) return;
    readLineInto(input, slow);
    unsigned found = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (slow.find(texts[i]) != std::string::npos) found |= 1u << i;
    }
    if (found != 0) onMarked(slow, found);
  }
}

}  // namespace morvidan
