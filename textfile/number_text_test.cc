#include "textfile/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "textfile/failure_code.h"

namespace morvidan {
namespace {

// Floats compared by their bits, so that -0 and +0 differ and no tolerance creeps in.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

struct ReadCase {
  std::string text;
  float expected;
};

void expectReads(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    const float actual = parseNumber(c.text);
    EXPECT_EQ(bitsOf(actual), bitsOf(c.expected))
        << "read " << actual << ", expected " << c.expected;
  }
}

TEST(ParseNumberTest, ReadsDecimalNumbers) {
  expectReads({
      {"1", 1.0f},
      {"62", 62.0f},
      {"+7", 7.0f},
      {"-25", -25.0f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"-0.25", -0.25f},
      {"123.456", 123.456f},
      {"0.1", 0.1f},
      {"0012", 12.0f},
      {"9999999", 9999999.0f},
      {"12345680", 12345680.0f},
  });
}

TEST(ParseNumberTest, ReadsExponentsAfterEOrD) {
  expectReads({
      {"1E3", 1000.0f},
      {"1e3", 1000.0f},
      {"1.5D3", 1500.0f},
      {"2.5d-2", 0.025f},
      {"-2.5E+1", -25.0f},
      {"1.234568E+07", 12345680.0f},
      {"1E-08", 1e-8f},
      {"12E-1", 1.2f},
      {"1E", 1.0f},  // an exponent letter without digits adds nothing
      {"1E+", 1.0f},
      {"1E2.5", 100.0f},  // the exponent has no point
      {"1E2E3", 100.0f},
  });
}

TEST(ParseNumberTest, IgnoresBlanksTabsAndLineEndsAnywhere) {
  expectReads({
      {"  1 2", 12.0f},
      {"\t-\n4\r2", -42.0f},
      {"1 . 5 E 2", 150.0f},
      {" 1.234568E+07 ", 12345680.0f},  // a number item as written
      {"- 5", -5.0f},
  });
}

TEST(ParseNumberTest, StopsAtTheFirstCharacterThatCannotContinue) {
  expectReads({
      {"12abc", 12.0f},
      {"1.2.3", 1.2f},
      {"12-3", 12.0f},
      {"3,4", 3.0f},
      {"7\"", 7.0f},
  });
}

TEST(ParseNumberTest, TextWithoutDigitsIsPositiveZero) {
  expectReads({
      {"", 0.0f},
      {"+", 0.0f},
      {"-", 0.0f},
      {".", 0.0f},
      {"E5", 0.0f},  // the exponent's digits are no mantissa
      {"-E5", 0.0f},
      {"abc", 0.0f},
      {"--5", 0.0f},
      {"INF", 0.0f},
      {"-0", 0.0f},  // and never negative zero
      {"-0.000", 0.0f},
      {"0E99999", 0.0f},
      {"-1E-50", 0.0f},  // below single precision after the sign
  });
}

TEST(ParseNumberTest, ReadsHexadecimalAndOctalAsSigned16BitWhenTheUpperHalfIsZero) {
  expectReads({
      {"&H10", 16.0f},
      {"&hff", 255.0f},
      {"&HFFFF", -1.0f},
      {"&H7FFF", 32767.0f},
      {"&H8000", -32768.0f},
      {"&H10000", 65536.0f},
      {"&H0000000000FF", 255.0f},  // leading zeros need no bits
      {"&HFG", 15.0f},
      {"&H", 0.0f},
      {"& H 1 0", 16.0f},
      {"&O17", 15.0f},
      {"&o17", 15.0f},
      {"&17", 15.0f},
      {"&O177777", -1.0f},
      {"&O78", 7.0f},  // 8 is no octal digit
      {"&8", 0.0f},
      {"&", 0.0f},
      {"-&H10", -16.0f},
      {"-&HFFFF", 1.0f},
  });
}

TEST(ParseNumberTest, ReadsHexadecimalAndOctalBeyond16BitsAsSigned32Bit) {
  expectReads({
      {"&H12345", 74565.0f},
      {"&H7FFFFFFF", 2147483648.0f},  // 2147483647 rounded to single
      {"&H80000000", -2147483648.0f},
      {"&HFFFFFFFF", -1.0f},
      {"&O37777777777", -1.0f},
      {"&O200000", 65536.0f},
  });
}

TEST(ParseNumberTest, CountsOnlyTheFirst18SignificantDigits) {
  // 16777217 lies halfway between two singles, and 16777217 + 2^-29 halfway between two doubles
  // (16777217.0000000018626...). Whether the value reaches the upper double, and from there the
  // upper single, depends on exactly which digits count.
  expectReads({
      {"16777217.0000000019", 16777218.0f},    // 18th digit counts
      {"16777217.00000000187", 16777216.0f},   // 19th digit dropped
      {"16777217.000000001999", 16777218.0f},  // as if ...0019
      {"0000000000000000000012", 12.0f},       // leading zeros are not significant
      {"0.00000000000000000000125", 1.25e-21f},
      {"12345678901234567890", 12345678901234567890.0f},  // dropped digits keep their place
      {"123456789012345678901234567890", 1.2345678901234568e29f},
  });
}

TEST(ParseNumberTest, RoundsThroughDoubleToTheNearestSingle) {
  expectReads({
      {"16777217", 16777216.0f},  // halfway: to even
      {"16777219", 16777220.0f},  // halfway: to even
      {"16777217.00000001", 16777218.0f},
      // Nearer to the upper single, but the double nearest to it is the halfway point itself.
      {"16777217.000000001", 16777216.0f},
      {"3.4028235E+38", std::numeric_limits<float>::max()},
      {"1.401298E-45", std::numeric_limits<float>::denorm_min()},
      {"1E-400", 0.0f},
      {"1E-99999", 0.0f},
      {"1E-320", 0.0f},
  });
}

TEST(ParseNumberTest, FailsWithOverflowOutsideTheSingleRangeOrBeyond32Bits) {
  const std::vector<std::string> texts{
      "1E+40",
      "1D+309",
      "-1E+39",
      "3.4028236E+38",
      "1E+308",
      "1.8E+308",
      "1E99999",
      "1E99999999999999999999999",
      "&H100000000",
      "&O40000000000",
      "&HFFFFFFFFFFFFFFFFFFFF",
      "1" + std::string(400, '0'),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE("text \"" + text + "\"");
    try {
      const float value = parseNumber(text);
      ADD_FAILURE() << "no failure, read " << value;
    } catch (const FailureCode& failure) {
      EXPECT_EQ(failure.code(), failure::kOverflow);
    }
  }
}

TEST(FormatIntegerTest, WritesSignDigitsAndOneBlank) {
  const std::vector<std::pair<std::int16_t, std::string>> cases{
      {0, " 0 "},         {62, " 62 "},        {-5, "-5 "},     {10, " 10 "},
      {32767, " 32767 "}, {-32768, "-32768 "}, {-100, "-100 "},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(formatInteger(value), expected);
  }
}

struct WriteCase {
  float value;
  std::string expected;
};

void expectWrites(const std::vector<WriteCase>& cases) {
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " (bits " + std::to_string(bitsOf(c.value)) + ")");
    EXPECT_EQ(formatSingle(c.value), c.expected);
  }
}

TEST(FormatSingleTest, WritesTheExamplesOfThePositionFile) {
  expectWrites({
      {1.0f, " 1 "},
      {0.0f, " 0 "},
      {4096.0f, " 4096 "},
      {9999999.0f, " 9999999 "},
      {10000000.0f, " 1E+07 "},
      {12345678.0f, " 1.234568E+07 "},
      {16777216.0f, " 1.677722E+07 "},
      {0.5f, " .5 "},
      {0.0001234f, " .0001234 "},
      {0.00000001f, " 1E-08 "},
  });
}

TEST(FormatSingleTest, WritesNegativeValuesWithAMinusAndZeroWithoutOne) {
  expectWrites({
      {-1.0f, "-1 "},
      {-0.5f, "-.5 "},
      {-4096.0f, "-4096 "},
      {-12345678.0f, "-1.234568E+07 "},
      {-0.00000001f, "-1E-08 "},
      {-0.0f, " 0 "},
  });
}

TEST(FormatSingleTest, ChoosesFixedOrExponentFormAtTheLimits) {
  expectWrites({
      {1000000.0f, " 1000000 "},  // seven places before the point
      {1234567.0f, " 1234567 "},
      {123.456f, " 123.456 "},
      {1234.5f, " 1234.5 "},
      {1.5f, " 1.5 "},
      {0.1234567f, " .1234567 "},  // no place before the point
      {1e-7f, " .0000001 "},       // 1 x 10^-7
      {1.5e-7f, " 1.5E-07 "},      // 15 x 10^-8
      {0.0000012345f, " 1.2345E-06 "},
      {1.234567e-7f, " 1.234567E-07 "},
      {123456.7f, " 123456.7 "},
      {100000000.0f, " 1E+08 "},
      {250000000.0f, " 2.5E+08 "},
  });
}

TEST(FormatSingleTest, RoundsToSevenDigitsByTheFirstDroppedDigitWithCarries) {
  expectWrites({
      {9999999.5f, " 1E+07 "},          // the literal is 10^7 already
      {0.7f, " .7 "},                   // 0.699999988...: carry through six nines
      {0.01f, " .01 "},                 // 0.00999999977...: carry out of the first digit
      {1e-5f, " .00001 "},              // 0.00000999999974...
      {1e11f, " 1E+11 "},               // 99999997952
      {9.9999995e-33f, " 1E-32 "},      // 9.9999995027...E-33
      {1e38f, " 1E+38 "},               // 9.99999968...E+37
      {1234567.5f, " 1234568 "},        // first dropped digit 5 rounds up
      {12345665.0f, " 1.234567E+07 "},  // also when the digit before it is even
      {12345664.0f, " 1.234566E+07 "},
      {0.3f, " .3 "},  // 0.300000011...: digits dropped, no carry
  });
}

TEST(FormatSingleTest, WritesTheExtremesOfSinglePrecision) {
  expectWrites({
      {std::numeric_limits<float>::max(), " 3.402823E+38 "},
      {-std::numeric_limits<float>::max(), "-3.402823E+38 "},
      {std::numeric_limits<float>::min(), " 1.175494E-38 "},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
      {2.0f * std::numeric_limits<float>::denorm_min(), " 2.802597E-45 "},
  });
}

TEST(FormatSingleTest, WritesInfinityAndNotANumberAsShortMarkers) {
  expectWrites({
      {std::numeric_limits<float>::infinity(), " INF "},
      {-std::numeric_limits<float>::infinity(), "-INF "},
      {std::numeric_limits<float>::quiet_NaN(), " NAN "},
  });
}

TEST(NumberRoundTripTest, PositionsReadBackAsWritten) {
  const std::vector<std::pair<float, float>> cases{
      {9999999.0f, 9999999.0f}, {12345678.0f, 12345680.0f}, {0.0f, 0.0f},
      {4096.0f, 4096.0f},       {-0.0001234f, -0.0001234f}, {16777216.0f, 16777220.0f},
  };
  for (const auto& [written, readBack] : cases) {
    SCOPED_TRACE(formatSingle(written));
    EXPECT_EQ(bitsOf(parseNumber(formatSingle(written))), bitsOf(readBack));
  }
}

TEST(NumberRoundTripTest, SevenWrittenDigitsKeepTheValueWithinHalfAUnitOfTheLastDigit) {
  // Singles spread over the whole normal range: the written text must read back within the
  // rounding of seven digits, so a misplaced point or exponent shows at once.
  std::mt19937 random(20240607);
  std::uniform_int_distribution<std::uint32_t> bits(0x00800000u, 0x7f7fffffu);
  for (int i = 0; i < 20000; ++i) {
    const float value = std::bit_cast<float>(bits(random) | (i % 2 == 0 ? 0u : 0x80000000u));
    const std::string text = formatSingle(value);
    SCOPED_TRACE(std::to_string(value) + " written as \"" + text + "\"");
    const float back = parseNumber(text);
    ASSERT_LE(std::fabs(back - value), 5.7e-7f * std::fabs(value));
    ASSERT_LE(text.size(), 14u);  // sign, 1.234567E+38, blank
  }
}

}  // namespace
}  // namespace morvidan
