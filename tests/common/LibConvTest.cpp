/*
 * Tests the number helpers of LibConv. NumericCharsOnly cuts text down to ASCII digits, signs and
 * points, and drops each two-byte pair whole. StrToIntLoose and StrToFloatLoose parse that
 * filtered text and give zero when it is not one number. TryTextToInt must read the whole text and
 * leaves its output alone on failure. TruncToInt64 and TruncToInt32 fix the result of truncation
 * for every double, including the range the integer parsers wrap through. FloatToPlainText writes
 * doubles without an exponent. A fuzz test checks that no parser throws on any bytes.
 */
#include "common/LibConv.h"

#include "common/LibRound.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

using namespace std::string_literals;

namespace {

// Full-width digits are two-byte pairs, not ASCII digits, so the filter removes them and nothing
// is left.
const std::string FullWidth123 = "\x82\x50\x82\x51\x82\x52"; // １２３
// The trail byte of this pair is an ASCII digit, so it shows whether the filter steps over pairs
// or reads them byte by byte.
const std::string LeadDigit = "\x81"
                              "5"; // a lead byte whose trail byte is the digit 5

// Signs and points stay where they stand even when there are several of them. An empty result
// becomes "0", not "". Letters such as E are dropped, so "1E3" turns into the digits 1 and 3.
TEST(NumericCharsOnlyTest, KeepsSignsPointsAndDigitsOnly) {
    const struct {
        std::string S, Expected;
    } Cases[] = {
        {"abc", "0"},
        {"", "0"},
        {"12,345", "12345"},
        {"1.2.3", "1.2.3"},
        {FullWidth123, "0"},
        {" +-.9x ", "+-.9"},
        {"1E3", "13"},
        {LeadDigit + "7", "7"}, // the pair is dropped whole, its trail digit with it
        {"12\x81", "12"},       // lone lead byte at the end
        {"1\0"s + "2", "12"},
        {"\xB1\xDF"
         "4",
         "4"}, // half-width katakana are single bytes, dropped
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.S));
        EXPECT_EQ(NumericCharsOnly(C.S), C.Expected);
    }
}

// The filtered text has to parse as a single number, or the result is 0. For example, "Tel
// 03-1234" filters to "03-1234", which fails to parse. Values beyond 32 bits keep the low 32 bits
// of the 64-bit truncation: 4294967301 is 2^32 + 5 and gives 5, and 2147483648 wraps to INT32_MIN.
// A value that reaches 2^63 as a double truncates to INT64_MIN, whose low 32 bits are 0.
TEST(StrToIntLooseTest, FiltersThenTruncatesTowardZero) {
    const struct {
        std::string S;
        int32_t Expected;
    } Cases[] = {
        {"1.2.3", 0},
        {"-", 0},
        {"5-", 0},
        {"+-1", 0},
        {".", 0},
        {"", 0},
        {"abc", 0},
        {"4.9", 4},
        {"-4.9", -4},
        {"-0.5", 0},
        {" 42 ", 42},
        {"1E3", 13},
        {"Port: 4343/tcp", 4343},
        {"Tel 03-1234", 0},
        {"\x82\x52"
         "5",
         5}, // full-width 3 dropped
        {".5", 0},
        {"7.", 7},
        {"+8", 8},
        {"2147483647", 2147483647},
        // Beyond 32 bits the low 32 bits of the 64-bit truncation remain.
        {"2147483648", INT32_MIN},
        {"4294967296", 0},
        {"4294967301", 5},
        {"-2147483649", INT32_MAX},
        {"9223372036854774784", -1024}, // 2^63 - 1024, the largest double below 2^63
        {"-9223372036854775808", 0},    // -2^63, INT64_MIN
        {"9223372036854775807", 0},     // reads as 2^63: outside the 64-bit range
        {std::string(400, '9'), 0},     // too large for a double: does not parse
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.S));
        EXPECT_EQ(StrToIntLoose(C.S), C.Expected);
    }
}

// E is dropped here as well, so "2.5E2" filters to "2.52" rather than reading as 250. A comma is
// dropped too, so "1,234.5" reads as 1234.5. Text that overflows or underflows a double gives 0.
TEST(StrToFloatLooseTest, FiltersThenParses) {
    const struct {
        std::string S;
        double Expected;
    } Cases[] = {
        {"0.25", 0.25},
        {"", 0},
        {"abc", 0},
        {"-1.5kg", -1.5},
        {"1,234.5", 1234.5},
        {"1.2.3", 0},
        {"-", 0},
        {"2.5E2", 2.52},
        {"+.75", 0.75},
        {std::string(400, '9'), 0},
        {"0." + std::string(400, '0') + "1", 0}, // too small for a double: reads as 0
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.S));
        EXPECT_DOUBLE_EQ(StrToFloatLoose(C.S), C.Expected);
    }
    // The sign of zero is not kept: "-0.0" comes back without the sign bit.
    EXPECT_FALSE(std::signbit(StrToFloatLoose("-0.0")));
}

// Accepts one decimal number with an optional sign, point and exponent, with blanks around it, and
// truncates toward zero. It rejects hex, inf, nan, tabs, NUL, inner blanks and values too large
// for a double. A huge negative exponent underflows to 0 and is accepted. Large values wrap to 32
// bits the same way as StrToIntLoose, so "4294967301" gives 5.
TEST(TryTextToIntTest, ParsesTheWholeTextOrLeavesTheValueAlone) {
    const struct {
        std::string S;
        bool Ok;
        int32_t Expected;
    } Cases[] = {
        {"12a", false, 0},
        {"1e2", true, 100},
        {"255", true, 255},
        {"2.9", true, 2},
        {"-2.9", true, -2},
        {"  7  ", true, 7},
        {"+5", true, 5},
        {"-0.5", true, 0},
        {"1.5E+2", true, 150},
        {"25e-1", true, 2},
        {".5", true, 0},
        {"5.", true, 5},
        {"007", true, 7},
        {"1e-400", true, 0}, // closer to zero than any double
        {"", false, 0},
        {" ", false, 0},
        {".", false, 0},
        {"-", false, 0},
        {"+-5", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"e5", false, 0},
        {"1 2", false, 0},
        {"1.2.3", false, 0},
        {"\t5", false, 0}, // only the blank counts as a blank
        {"12\0"s, false, 0},
        {"\x82\x54", false, 0}, // full-width 5
        {LeadDigit, false, 0},
        {"0x10", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"1e400", false, 0}, // too large for a double
        {"1e99999999999999999999", false, 0},
        {"1e-99999999999999999999", true, 0},
        {"0e99999999999999999999", true, 0},
        {"4294967301", true, 5},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.S));
        // The sentinel starts in V, so a failed call can be seen to leave V unchanged.
        int32_t V = -12345;
        EXPECT_EQ(TryTextToInt(C.S, V), C.Ok);
        EXPECT_EQ(V, C.Ok ? C.Expected : -12345);
    }
}

// First tries all 65536 two-byte strings, then random strings weighted toward the bytes these
// parsers care about.
TEST(LenientParsersTest, NeverRaiseOnArbitraryBytes) {
    std::string Two(2, '\0');
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            Two[0] = static_cast<char>(a);
            Two[1] = static_cast<char>(b);
            int32_t V = 0;
            const std::string Kept = NumericCharsOnly(Two);
            // Checks that whatever the filter keeps uses only the allowed characters.
            ASSERT_EQ(Kept.find_first_not_of("+-.0123456789"), std::string::npos) << a << "," << b;
            ASSERT_NO_THROW(StrToIntLoose(Two));
            ASSERT_NO_THROW(StrToFloatLoose(Two));
            ASSERT_NO_THROW(TryTextToInt(Two, V));
        }

    // A fixed seed makes any failing string come back on every run.
    std::mt19937 Random(20040315);
    const std::string Alphabet = " +-.eE0123456789\x81\x82\x9F\xE0\xFC\xA0\0"s;
    // Each byte is drawn from the alphabet of signs, points, exponent letters, digits, lead bytes,
    // a single-byte character and NUL, except that one in four is any byte.
    for (int n = 0; n < 20000; ++n) {
        std::string S(Random() % 24, '\0');
        for (char& C : S)
            C = Random() % 4 == 0 ? static_cast<char>(Random())
                                  : Alphabet[Random() % Alphabet.size()];
        int32_t V = 0;
        ASSERT_NO_THROW(StrToIntLoose(S)) << testing::PrintToString(S);
        ASSERT_NO_THROW(StrToFloatLoose(S)) << testing::PrintToString(S);
        ASSERT_NO_THROW(TryTextToInt(S, V)) << testing::PrintToString(S);
        // Overflow gives 0 rather than infinity, so the float parse must always be finite.
        ASSERT_TRUE(std::isfinite(StrToFloatLoose(S))) << testing::PrintToString(S);
    }
}

// The ends of the int64 range are included; the magnitude of INT64_MIN has no positive int64.
TEST(IntToTextTest, WritesDecimalDigits) {
    EXPECT_EQ(IntToText(0), "0");
    EXPECT_EQ(IntToText(42), "42");
    EXPECT_EQ(IntToText(-1), "-1");
    EXPECT_EQ(IntToText(INT64_MAX), "9223372036854775807");
    EXPECT_EQ(IntToText(INT64_MIN), "-9223372036854775808");
}

// Out of range, infinite and NaN inputs all give INT64_MIN. TruncToInt32 keeps the low 32 bits of
// the 64-bit result: 4294967301.7 gives 4294967301 and then 5, and 2^63 - 1024 gives -1024.
TEST(TruncTest, DefinesEveryDouble) {
    constexpr double Inf = std::numeric_limits<double>::infinity();
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double X;
        int64_t To64;
        int32_t To32;
    } Cases[] = {
        {4.9, 4, 4},
        {-4.9, -4, -4},
        {-0.9, 0, 0},
        {4294967301.7, 4294967301, 5},
        {-4294967301.7, -4294967301, -5},
        {9223372036854774784.0, 9223372036854774784, -1024},
        {-9223372036854775808.0, INT64_MIN, 0},
        {9223372036854775808.0, INT64_MIN, 0},
        {-9223372036854777856.0, INT64_MIN, 0}, // the next double below -2^63
        {1e300, INT64_MIN, 0},
        {Inf, INT64_MIN, 0},
        {-Inf, INT64_MIN, 0},
        {NaN, INT64_MIN, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.X));
        EXPECT_EQ(TruncToInt64(C.X), C.To64);
        EXPECT_EQ(TruncToInt32(C.X), C.To32);
    }
}

// Rounds to 15 significant digits with ties away from zero, and drops trailing zeros and a bare
// point. Magnitudes under about 5e-16 give "0", and negative zero gives "0". From 1e15 upward it
// writes the exact integer digits. NaN and infinity are written as words.
TEST(FloatToPlainTextTest, WritesFifteenDigitsWithoutExponent) {
    const struct {
        double X;
        std::string Expected;
    } Cases[] = {
        {0.5, "0.5"},
        {3, "3"},
        {30, "30"},
        {100, "100"},
        {0, "0"},
        {-0.0, "0"},
        {-2.25, "-2.25"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {-2.0 / 3, "-0.666666666666667"},
        {123456789012345.5, "123456789012346"}, // ties go away from zero,
        {123456789012344.5, "123456789012345"}, // not to the even digit
        {-123456789012344.5, "-123456789012345"},
        {0.00001, "0.00001"},
        {0.000015, "0.000015"},
        {0.000001, "0.000001"},
        {1.23456789e-10, "0.000000000123457"},
        {6e-16, "0.000000000000001"},
        {-6e-16, "-0.000000000000001"},
        {1e-16, "0"},
        {-1e-16, "0"},
        {1e15, "1000000000000000"},
        {-1e15, "-1000000000000000"},
        {999999999999999.0, "999999999999999"},
        // Rounds to sixteen integer digits at 15 significant digits, so the exact value
        // with its fraction is written instead.
        {999999999999999.9, "999999999999999.875"},
        {1e20, "100000000000000000000"},
        {12345678901234567890.0, "12345678901234567168"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.X));
        EXPECT_EQ(FloatToPlainText(C.X), C.Expected);
    }
    // DBL_MAX is written with all of its 309 integer digits.
    EXPECT_EQ(FloatToPlainText(std::numeric_limits<double>::max()).size(), 309u);
    EXPECT_EQ(FloatToPlainText(std::numeric_limits<double>::denorm_min()), "0");
}

// Over many magnitudes the text reads back as X within the rounding it promises.
TEST(FloatToPlainTextTest, ReadsBackWithinTheRoundingStep) {
    // A fixed seed keeps the sampled values the same on each run.
    std::mt19937_64 Random(7);
    std::uniform_real_distribution<double> Mantissa(1.0, 10.0);
    for (int Exponent = -30; Exponent <= 40; ++Exponent)
        for (int n = 0; n < 50; ++n) {
            // Signs alternate, and exponents run from 1e-30 to 1e40 so that every band below is
            // reached.
            const double X = (n % 2 ? -1 : 1) * Mantissa(Random) * std::pow(10.0, Exponent);
            const std::string Text = FloatToPlainText(X);
            SCOPED_TRACE(testing::PrintToString(X) + " -> " + Text);
            // The output never contains an exponent, a letter or a blank.
            ASSERT_EQ(Text.find_first_not_of("-.0123456789"), std::string::npos);
            const double Back = std::strtod(Text.c_str(), nullptr);
            // Below 1e-5 the error is at most half a unit in the fifteenth decimal place. Below
            // 1e15 it is a relative 1e-14, which 15 significant digits allow. Above that the exact
            // integer digits read back unchanged.
            if (std::fabs(X) < 0.00001)
                EXPECT_LE(std::fabs(Back - X), 0.5e-15);
            else if (std::fabs(X) < 1e15)
                EXPECT_LE(std::fabs(Back - X), std::fabs(X) * 1e-14);
            else
                EXPECT_EQ(Back, X); // every integer digit of the exact value
        }
}

} // namespace
