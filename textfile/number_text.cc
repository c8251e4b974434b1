#include "textfile/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

#include "textfile/failure_code.h"

namespace morvidan {

namespace {

// ---- Reading -------------------------------------------------------------------------------

// Digits beyond this many significant ones only scale the value.
constexpr int kSignificantDigits = 18;
// An exponent is saturated here while its digits are read, so E99999999999 cannot overflow; any
// value this far out is beyond the double range or below it anyway.
constexpr std::int64_t kExponentLimit = 1'000'000;
// Beyond these decimal exponents of the first digit the value is certainly outside the double
// range (overflow) or below it (underflow to 0); in between, the conversion decides.
constexpr std::int64_t kDoubleExponentMax = 400;
constexpr std::int64_t kDoubleExponentMin = -400;
// The smallest magnitude that rounds to infinity in single precision: halfway between the
// largest single (2^128 - 2^104) and 2^128.
constexpr double kSingleOverflow = 0x1.ffffffp+127;

/// A decimal number as read: value = digits x 10^exponent, digits without leading zeros.
struct DecimalText {
  std::string digits;
  std::int64_t exponent = 0;
};

bool isIgnored(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void failOverflow() { throw FailureCode(failure::kOverflow); }

// The field text with its blanks, tabs and line-end bytes removed: they count nowhere.
std::string withoutIgnored(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (!isIgnored(c)) compact.push_back(c);
  }
  return compact;
}

// The value of `c` as a digit of `radix` (8 or 16), or -1 when it is none.
int radixDigit(char c, int radix) {
  int value = -1;
  if (isDecimalDigit(c)) {
    value = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  }
  return value < radix ? value : -1;
}

// The 32 bits of a hexadecimal or octal number as a value: with the upper half zero they are a
// signed 16-bit number, otherwise a signed 32-bit one.
double wholeValue(std::uint32_t bits) {
  if ((bits >> 16) == 0) return static_cast<std::int16_t>(bits);
  return static_cast<std::int32_t>(bits);
}

// A number behind "&": "&H" hexadecimal, "&O" or nothing octal; stops at the first non-digit.
double scanWhole(std::string_view text, std::size_t pos) {
  int radix = 8;
  if (pos < text.size() && (text[pos] == 'H' || text[pos] == 'h')) {
    radix = 16;
    ++pos;
  } else if (pos < text.size() && (text[pos] == 'O' || text[pos] == 'o')) {
    ++pos;
  }
  std::uint64_t bits = 0;
  for (; pos < text.size(); ++pos) {
    const int digit = radixDigit(text[pos], radix);
    if (digit < 0) break;
    bits = bits * radix + digit;
    // Checked after every digit, so the accumulator never wraps.
    if (bits > std::numeric_limits<std::uint32_t>::max()) failOverflow();
  }
  return wholeValue(static_cast<std::uint32_t>(bits));
}

// Appends one mantissa digit: leading zeros only shift the point, digits beyond the significant
// ones keep only their place (before the point) or vanish (after it).
void addMantissaDigit(DecimalText& number, char digit, bool afterPoint) {
  const bool significant = !number.digits.empty() || digit != '0';
  if (significant && number.digits.size() < kSignificantDigits) {
    number.digits.push_back(digit);
    if (afterPoint) --number.exponent;
  } else if (!significant && afterPoint) {
    --number.exponent;
  } else if (significant && !afterPoint) {
    ++number.exponent;
  }
}

// The exponent behind E or D at `pos`: an optional sign and digits, saturated at the limit.
// Without digits it is 0.
std::int64_t scanExponent(std::string_view text, std::size_t pos) {
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  std::int64_t exponent = 0;
  for (; pos < text.size() && isDecimalDigit(text[pos]); ++pos) {
    exponent = std::min(exponent * 10 + (text[pos] - '0'), kExponentLimit);
  }
  return negative ? -exponent : exponent;
}

// A decimal number from `pos`: digits with at most one point, then an optional exponent. Without
// any mantissa digit the result has no digits (value 0), whatever follows.
DecimalText scanDecimal(std::string_view text, std::size_t pos) {
  DecimalText number;
  bool sawDigit = false;
  bool afterPoint = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (isDecimalDigit(c)) {
      addMantissaDigit(number, c, afterPoint);
      sawDigit = true;
    } else if (c == '.' && !afterPoint) {
      afterPoint = true;
    } else {
      break;  // A second point or any other character ends the mantissa.
    }
  }
  if (!sawDigit || number.digits.empty()) return DecimalText{};
  if (pos < text.size() &&
      (text[pos] == 'E' || text[pos] == 'e' || text[pos] == 'D' || text[pos] == 'd')) {
    number.exponent += scanExponent(text, pos + 1);
  }
  return number;
}

// The double nearest to a decimal number; fails with overflow beyond the double range and gives
// 0 below it.
double decimalValue(const DecimalText& number) {
  if (number.digits.empty()) return 0.0;
  const std::int64_t leadExponent =
      number.exponent + static_cast<std::int64_t>(number.digits.size()) - 1;
  if (leadExponent > kDoubleExponentMax) failOverflow();
  if (leadExponent < kDoubleExponentMin) return 0.0;
  // Digits and exponent in the plain C form, read without any locale.
  const std::string normal = number.digits + "e" + std::to_string(number.exponent);
  double value = 0.0;
  const auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (error == std::errc::result_out_of_range) {
    if (leadExponent > 0) failOverflow();
    return 0.0;
  }
  return value;
}

// Rounds to the nearest single; fails with overflow where that would be infinite. A zero is
// always positive zero, also after a minus sign or an underflow.
float toSingle(double value) {
  if (std::fabs(value) >= kSingleOverflow) failOverflow();
  const float single = static_cast<float>(value);
  return single == 0.0f ? 0.0f : single;
}

// ---- Writing -------------------------------------------------------------------------------

// Significant digits written out.
constexpr std::size_t kWrittenDigits = 7;
// Significant digits of the exact decimal form that the written digits are rounded from.
constexpr int kExactDigits = 16;
// Beyond this exponent, or with more places before the point than this, exponent form is used.
constexpr int kFixedLimit = 7;

/// A positive value as decimal digits: value = d1.d2d3... x 10^leadExponent, with at least one
/// digit and no trailing zeros.
struct Digits {
  std::string digits;
  int leadExponent = 0;
};

void dropTrailingZeros(std::string& digits) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

// The decimal digits of a positive finite single, correctly rounded to 16 significant digits.
Digits exactDigits(float magnitude) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(magnitude),
                                    std::chars_format::scientific, kExactDigits - 1);
  // The text is "d.ddddddddddddddde+xx".
  const std::string_view text(buffer, result.ptr - buffer);
  const std::size_t e = text.find('e');
  Digits out;
  out.digits.push_back(text[0]);
  out.digits.append(text.substr(2, e - 2));
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  out.leadExponent);
  dropTrailingZeros(out.digits);
  return out;
}

// Cuts to seven digits, rounding up by the first dropped digit alone; a carry out of the first
// digit leaves "1" one place higher.
void roundToWritten(Digits& number) {
  if (number.digits.size() <= kWrittenDigits) return;
  const bool roundUp = number.digits[kWrittenDigits] >= '5';
  number.digits.resize(kWrittenDigits);
  if (roundUp) {
    std::size_t i = kWrittenDigits;
    while (i > 0 && number.digits[i - 1] == '9') number.digits[--i] = '0';
    if (i == 0) {
      number.digits = "1";
      ++number.leadExponent;
    } else {
      ++number.digits[i - 1];
    }
  }
  dropTrailingZeros(number.digits);
}

// "1.234568E+07": the first digit, the others after a point, and the first digit's exponent in
// at least two digits.
std::string exponentForm(const Digits& number) {
  std::string text(1, number.digits[0]);
  if (number.digits.size() > 1) text += "." + number.digits.substr(1);
  text += number.leadExponent < 0 ? "E-" : "E+";
  const std::string exponent = std::to_string(std::abs(number.leadExponent));
  if (exponent.size() < 2) text += '0';
  return text + exponent;
}

// "4096", "12.5", ".0001234": `before` places before the point, no leading 0 before a point.
std::string fixedForm(const Digits& number, int before) {
  const int count = static_cast<int>(number.digits.size());
  if (before <= 0) return "." + std::string(-before, '0') + number.digits;
  if (before >= count) return number.digits + std::string(before - count, '0');
  return number.digits.substr(0, before) + "." + number.digits.substr(before);
}

// The number without sign for a positive finite single.
std::string magnitudeText(float magnitude) {
  Digits number = exactDigits(magnitude);
  roundToWritten(number);
  const int count = static_cast<int>(number.digits.size());
  // value = D x 10^x with D the n digits; the point stands x + n places from the left.
  const int x = number.leadExponent - count + 1;
  const int before = x + count;
  if (x > kFixedLimit || x < -kFixedLimit || before > kFixedLimit) return exponentForm(number);
  return fixedForm(number, before);
}

}  // namespace

float parseNumber(std::string_view text) {
  const std::string compact = withoutIgnored(text);
  std::size_t pos = 0;
  bool negative = false;
  if (pos < compact.size() && (compact[pos] == '+' || compact[pos] == '-')) {
    negative = compact[pos] == '-';
    ++pos;
  }
  const double magnitude = pos < compact.size() && compact[pos] == '&'
                               ? scanWhole(compact, pos + 1)
                               : decimalValue(scanDecimal(compact, pos));
  return toSingle(negative ? -magnitude : magnitude);
}

std::string formatInteger(std::int16_t value) {
  // Widened first, so that -32768 has a positive counterpart.
  const int wide = value;
  return (wide < 0 ? "-" : " ") + std::to_string(std::abs(wide)) + " ";
}

std::string formatSingle(float value) {
  if (std::isnan(value)) return " NAN ";
  const std::string sign = std::signbit(value) && value != 0.0f ? "-" : " ";
  if (std::isinf(value)) return sign + "INF ";
  if (value == 0.0f) return " 0 ";
  return sign + magnitudeText(std::fabs(value)) + " ";
}

}  // namespace morvidan
