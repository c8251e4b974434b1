#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvidan {

/// Converts the text of a number field to a single-precision number: blanks, tabs, LFs and CRs
/// are ignored; an optional sign; decimal digits with at most one point, the first 18
/// significant ones counting; an optional exponent after E or D (either case) with an optional
/// sign; &H (hexadecimal), &O or a bare & (octal) give whole numbers, and one whose upper 16 of 32
/// bits are zero is taken as a signed 16-bit number. Text after the number is ignored; no digits
/// give 0, and -0 gives 0. The value is computed in double precision and rounded to single.
/// Throws FailureCode 6 (overflow) when the value lies beyond the double-precision range, beyond
/// the single-precision range, or a hexadecimal or octal number needs more than 32 bits.
float parseNumber(std::string_view text);

/// The bytes of an integer item: a blank for zero and positive values or "-", the decimal
/// digits, then one blank (62 gives " 62 ").
std::string formatInteger(std::int16_t value);

/// The bytes of a single-precision item: the sign character, the number in at most seven
/// significant digits in fixed or exponent form, then one blank (12345678 gives
/// " 1.234568E+07 ", 0.5 gives " .5 ").
std::string formatSingle(float value);

}  // namespace morvidan
