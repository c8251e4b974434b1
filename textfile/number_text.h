#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvidan {

/// Converts the text of a number field to a single-precision number: blanks, tabs, LFs and CRs
/// are ignored anywhere; an optional sign; decimal digits with at most one point (a second one
/// ends the number), the first 18 significant ones counting (later digits before the point keep
/// their place, later ones after it are dropped); an optional exponent after E or D (either case)
/// with an optional sign. &H (hexadecimal), &O or a bare & (octal), letters in either case, give
/// whole numbers: one whose upper 16 of 32 bits are zero is taken as a signed 16-bit number
/// (&HFFFF is -1), any other as a signed 32-bit one (&HFFFFFFFF is -1, &H10000 is 65536); a sign
/// before the & applies to the result. Text after the number is ignored ("12abc" gives 12); no
/// mantissa digits give 0 ("E5" too), and a zero result is always +0 ("-0", "-1E-50"). The value
/// is computed in double precision and rounded to the nearest single; values below the double
/// range give 0. Throws FailureCode 6 (overflow) when the value lies beyond the double-precision
/// range or would round to infinity in single precision, or a hexadecimal or octal number needs
/// more than 32 bits.
float parseNumber(std::string_view text);

/// The bytes of an integer item: a blank for zero and positive values or "-", the decimal
/// digits without leading zeros, then one blank (62 gives " 62 ", -32768 gives "-32768 ").
/// Throws nothing.
std::string formatInteger(std::int16_t value);

/// The bytes of a single-precision item: the sign character (blank or "-"; zero, also -0, is
/// " 0 "), the number rounded to at most seven significant digits in fixed or exponent form, then
/// one blank (12345678 gives " 1.234568E+07 ", 0.5 gives " .5 ", 0.00000001 gives " 1E-08 ").
/// Infinities and NaN, which the program's files never hold, give " INF ", "-INF " and " NAN ";
/// read back, these are 0. Throws nothing.
std::string formatSingle(float value);

}  // namespace morvidan
