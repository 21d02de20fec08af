/*
 * Checks the IPv4 text helpers: recognizing dotted quads, telling CIDR blocks, dash ranges and
 * single addresses apart, turning each into zero-padded start and end texts, and measuring ranges
 * by level and by address count. Part counting, zero-padded formatting and IPv6 detection are
 * checked as well. Most tests are tables of cases run under SCOPED_TRACE. Several cases pin down
 * lenient behaviour on purpose: trailing junk after four parts is accepted, host bits are not
 * masked, and octets above 255 are formatted as they are.
 */
#include "quellar/lookup/Address.h"

#include "common/LibStr.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>

using namespace quellar;

// A fifth part makes the text fail only when it is a number. An empty or non-numeric fifth part is
// ignored, and spaces around the parts are allowed.
TEST(IsDottedQuad, FourPartsOfZeroTo255WithNoFifthNumber) {
    const struct {
        const char* Text;
        bool Expected;
    } Cases[] = {
        {"192.0.2.1", true},       {"0.0.0.0", true},     {"255.255.255.255", true},
        {"1.2.3.4.", true},   // a trailing dot is an empty fifth part
        {"1.2.3.4..5", true}, // counting stops at the empty part
        {"1.2.3.4.x", true},  // and at a part that is not a number
        {" 1 . 2 . 3 . 4 ", true}, {"1e2.0.0.1", true},   {"192.0.2", false},
        {"1.2.3.4.5", false},      {"256.1.1.1", false},  {"1.2.3.256", false},
        {"-1.2.3.4", false},       {"", false},           {".1.2.3.4", false},
        {"1..2.3.4", false},       {"1.2.3.4/24", false}, {"a.b.c.d", false},
        {"\x82\x50.2.3.4", false}, // a full-width digit is no number
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(IsDottedQuad(Case.Text), Case.Expected);
    }
}

// The slash is checked first, so a text with both a dash and a slash counts as a CIDR block. Empty
// text falls through to Single.
TEST(RangeForm, ASlashMakesACidrBlockADashARangeAndElseASingleAddress) {
    EXPECT_EQ(RangeForm("192.0.2.0/24"), TRangeForm::Cidr);
    EXPECT_EQ(RangeForm("192.0.2.0-192.0.2.255/x"), TRangeForm::Cidr);
    EXPECT_EQ(RangeForm("192.0.2.0 - 192.0.2.255"), TRangeForm::Range);
    EXPECT_EQ(RangeForm("192.0.2.1"), TRangeForm::Single);
    EXPECT_EQ(RangeForm(""), TRangeForm::Single);
}

// One row of the NormalizeRange table. Force lets a CIDR block with fewer than four octets
// through, such as "10/8". A failing row expects both outputs to be empty.
struct TNormalizeCase {
    const char* Text;
    bool Force;
    bool Ok;
    const char* Start;
    const char* End;
};

TEST(NormalizeRange, RangesBlocksAndAddressesBecomeZeroPaddedStartAndEnd) {
    const TNormalizeCase Cases[] = {
        // Ranges
        {.Text = "192.0.2.0 - 192.0.2.255",
         .Force = false,
         .Ok = true,
         .Start = "192.000.002.000",
         .End = "192.000.002.255"},
        {.Text = "192.0.2.0-192.0.2.255",
         .Force = true,
         .Ok = true,
         .Start = "192.000.002.000",
         .End = "192.000.002.255"},
        {.Text = "5.6.7.8-1.2.3.4",
         .Force = false,
         .Ok = true,
         .Start = "005.006.007.008",
         .End = "001.002.003.004"},
        {.Text = "1.2.3.4 - 5.6.7", .Force = false, .Ok = false, .Start = "", .End = ""},
        {.Text = "1.2.3.4-", .Force = false, .Ok = false, .Start = "", .End = ""},
        {.Text = "-1.2.3.4", .Force = false, .Ok = false, .Start = "", .End = ""},
        {.Text = "10-11", .Force = true, .Ok = false, .Start = "", .End = ""},
        // CIDR blocks
        {.Text = "192.0.2.0/24",
         .Force = false,
         .Ok = true,
         .Start = "192.000.002.000",
         .End = "192.000.002.255"},
        {.Text = "192.0.2.128/25",
         .Force = false,
         .Ok = true,
         .Start = "192.000.002.128",
         .End = "192.000.002.255"},
        {.Text = "0.0.0.0/1",
         .Force = false,
         .Ok = true,
         .Start = "000.000.000.000",
         .End = "127.255.255.255"},
        {.Text = "0.0.0.0/0",
         .Force = false,
         .Ok = true,
         .Start = "000.000.000.000",
         .End = "000.000.000.000"},
        {.Text = "0.0.0.0/31",
         .Force = false,
         .Ok = true,
         .Start = "000.000.000.000",
         .End = "000.000.000.001"},
        {.Text = "10.0.0.0/8",
         .Force = false,
         .Ok = true,
         .Start = "010.000.000.000",
         .End = "010.255.255.255"},
        {.Text = "192.0.2.1/32",
         .Force = false,
         .Ok = true,
         .Start = "192.000.002.001",
         .End = "192.000.002.001"},
        {.Text = "192.0.2.1/",
         .Force = false,
         .Ok = true,
         .Start = "192.000.002.001",
         .End = "192.000.002.001"},
        // an IPv4 prefix reads as 0 to 32
        {.Text = "192.0.2.1/33", .Force = false, .Ok = false, .Start = "", .End = ""},
        {.Text = "192.0.2.1/3000000000", .Force = true, .Ok = false, .Start = "", .End = ""},
        {.Text = "192.0.2.0/99", .Force = false, .Ok = false, .Start = "", .End = ""},
        // IPv6 blocks are no IPv4 blocks, forced or not
        {.Text = "2001:db8::/32", .Force = true, .Ok = false, .Start = "", .End = ""},
        {.Text = "2001:db8::/32", .Force = false, .Ok = false, .Start = "", .End = ""},
        {.Text = "::ffff:192.0.2.0/120", .Force = true, .Ok = false, .Start = "", .End = ""},
        // no masking and no carry: host bits push octets past 255
        {.Text = "192.0.2.5/24",
         .Force = false,
         .Ok = true,
         .Start = "192.000.002.005",
         .End = "192.000.002.260"},
        {.Text = "1.2.3.4/8",
         .Force = false,
         .Ok = true,
         .Start = "001.002.003.004",
         .End = "001.257.258.259"},
        {.Text = "10/8", .Force = false, .Ok = false, .Start = "", .End = ""},
        {.Text = "192.0.2/24", .Force = false, .Ok = false, .Start = "", .End = ""},
        {.Text = "10/8",
         .Force = true,
         .Ok = true,
         .Start = "010.000.000.000",
         .End = "010.255.255.255"},
        {.Text = "192.168/16",
         .Force = true,
         .Ok = true,
         .Start = "192.168.000.000",
         .End = "192.168.255.255"},
        {.Text = "200.57.128/19",
         .Force = true,
         .Ok = true,
         .Start = "200.057.128.000",
         .End = "200.057.159.255"},
        // an abbreviated block still has octets of 0 to 255 and no more than four
        {.Text = "/8", .Force = true, .Ok = false, .Start = "", .End = ""},
        {.Text = "99999/8", .Force = true, .Ok = false, .Start = "", .End = ""},
        {.Text = "0.0.0.2147483647/24", .Force = true, .Ok = false, .Start = "", .End = ""},
        {.Text = "10..1/8", .Force = true, .Ok = false, .Start = "", .End = ""},
        {.Text = "10.x/8", .Force = true, .Ok = false, .Start = "", .End = ""},
        // Single addresses
        {.Text = "192.0.2.1", .Force = false, .Ok = true, .Start = "192.000.002.001", .End = ""},
        {.Text = "1.2.3.4.", .Force = false, .Ok = true, .Start = "001.002.003.004", .End = ""},
        {.Text = " 1.2.3.4 ", .Force = false, .Ok = true, .Start = "001.002.003.004", .End = ""},
        {.Text = "192.0.2", .Force = false, .Ok = false, .Start = "", .End = ""},
        {.Text = "1.2.3.4.5", .Force = false, .Ok = false, .Start = "", .End = ""},
        {.Text = "256.1.1.1", .Force = false, .Ok = false, .Start = "", .End = ""},
        {.Text = "010.000.002.255",
         .Force = false,
         .Ok = true,
         .Start = "010.000.002.255",
         .End = ""},
        {.Text = "010.000.002.256", .Force = false, .Ok = false, .Start = "", .End = ""},
        {.Text = "", .Force = true, .Ok = false, .Start = "", .End = ""},
    };
    for (const TNormalizeCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Text) + (Case.Force ? " forced" : ""));
        // Both outputs start with junk, so each case proves the call overwrites them. Failures
        // clear both, and a single address clears End.
        std::string Start = "old start", End = "old end";
        EXPECT_EQ(NormalizeRange(Case.Text, Case.Force, Start, End), Case.Ok);
        EXPECT_EQ(Start, Case.Start);
        EXPECT_EQ(End, Case.End);
    }
}

TEST(NormalizeRange, EveryPrefixLength) {
    for (int Prefix = 0; Prefix <= 40; ++Prefix) {
        SCOPED_TRACE(Prefix);
        std::string Start, End;
        const bool Ok = NormalizeRange("0.0.0.0/" + std::to_string(Prefix), false, Start, End);
        // Only prefixes up to 32 are accepted on an IPv4 address.
        ASSERT_EQ(Ok, Prefix <= 32);
        if (!Ok)
            continue;
        EXPECT_EQ(Start, "000.000.000.000");
        // For /1 to /31, the size is 2^(32−prefix), for example /24 gives 256 and /1 gives 2^31.
        // Prefixes 0 and 32 both give an end equal to the start, a one-address range.
        const int64_t Expected = Prefix >= 1 && Prefix <= 31 ? int64_t{1} << (32 - Prefix) : 1;
        // RangeSize serves as a separate check of End, so the 33 end texts need not be written
        // out.
        EXPECT_EQ(RangeSize(Start, End), Expected) << End;
    }
}

// Start is both the text being read and an output. The dash range must be fully parsed before
// Start is written, or the end would be read from the overwritten string.
TEST(NormalizeRange, ResultMayReplaceItsOwnText) {
    std::string Start = "192.0.2.0-192.0.2.255", End;
    ASSERT_TRUE(NormalizeRange(Start, false, Start, End));
    EXPECT_EQ(Start, "192.000.002.000");
    EXPECT_EQ(End, "192.000.002.255");
}

TEST(RangeLevel, AnAlignedRangeGetsTheCountOfItsFixedOctetsAndAnyOtherFour) {
    const struct {
        const char* Start;
        const char* End;
        int Expected;
    } Cases[] = {
        {"0.0.0.0", "255.255.255.255", 0},         {"10.0.0.0", "10.255.255.255", 1},
        {"010.000.000.000", "010.255.255.255", 1}, {"192.168.0.0", "192.168.255.255", 2},
        {"192.0.2.0", "192.0.2.255", 3},           {"192.0.2.0", "192.0.3.255", 3},
        {"10.0.1.0", "10.255.255.255", 3},         {"192.0.2.5", "192.0.2.9", 4},
        {"10.0.0.1", "10.255.255.255", 4},         {"10.0.0.0", "10.255.255.254", 4},
        {"192.000.002.005", "192.000.002.260", 4}, {"", "", 4},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Start) + "-" + Case.End);
        EXPECT_EQ(RangeLevel(Case.Start, Case.End), Case.Expected);
    }
}

TEST(RangeSize, CountsTheAddressesWhicheverEndComesFirst) {
    const struct {
        const char* Start;
        const char* End;
        int64_t Expected;
    } Cases[] = {
        {"192.000.002.000", "192.000.002.255", 256},
        {"192.000.002.255", "192.000.002.000", 256},
        {"000.000.000.000", "255.255.255.255", 4294967296},
        {"255.255.255.255", "000.000.000.000", 4294967296},
        {"010.000.000.000", "010.255.255.255", 16777216},
        {"192.000.002.001", "192.000.002.001", 1},
        {"", "", 1},
        // only the low 8 bits of an octet count: 260 reads as 4
        {"192.000.002.005", "192.000.002.260", 2},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Start) + "-" + Case.End);
        EXPECT_EQ(RangeSize(Case.Start, Case.End), Case.Expected);
    }
}

// As the cases show, "-" and "/" split parts just as "." does ("10/8" has 2, "1.2-3/4" has 4).
// Parts need not be numeric, a trailing or leading empty part is not counted, and counting stops
// at four.
TEST(CountParts, CountsDottedPartsUntilAnEmptyOneAndAtMostFour) {
    const struct {
        const char* Text;
        int Expected;
    } Cases[] = {
        {"", 0},     {"192.000.002", 3}, {"192.0.2.1", 4}, {"1.2.3.4.5", 4},
        {"1..2", 1}, {".1", 0},          {"10/8", 2},      {"1.2-3/4", 4},
        {"a.b", 2},  {"1.2.", 2},        {"12345", 1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(CountParts(Case.Text), Case.Expected);
    }
}

// Each octet is padded to at least three digits but never checked or clamped. 1000 keeps four
// digits, -1 becomes "-001", and the full int range prints whole.
TEST(FormatAddress, ZeroPaddedOctets) {
    EXPECT_EQ(FormatAddress(192, 0, 2, 1), "192.000.002.001");
    EXPECT_EQ(FormatAddress(1000, -1, 256, 0), "1000.-001.256.000");
    EXPECT_EQ(FormatAddress(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX),
              "-2147483648.2147483647.-2147483648.2147483647");
    EXPECT_EQ(FormatRange("192.000.002.000", "192.000.002.255"), "192.000.002.000-192.000.002.255");
}

// For octets 0 to 255, the fixed three-digit width makes plain string comparison follow numeric
// order, in both a leading and a trailing octet.
TEST(FormatAddress, TextOrderIsNumericOrder) {
    const int Octets[] = {0, 1, 9, 10, 99, 100, 127, 128, 254, 255};
    for (int X : Octets)
        for (int Y : Octets) {
            SCOPED_TRACE(std::to_string(X) + " " + std::to_string(Y));
            EXPECT_EQ(FormatAddress(X, 0, Y, 0) < FormatAddress(Y, 0, X, 0), X < Y);
            EXPECT_EQ(FormatAddress(1, 2, 3, X) < FormatAddress(1, 2, 3, Y), X < Y);
        }
}

// A text counts as IPv6 only with "::" or a full set of groups, with an IPv4 tail allowed in the
// last groups. Three groups without "::" are rejected. Surrounding spaces and a numeric prefix are
// accepted; a non-numeric prefix is not.
TEST(IsIPv6Text, FullShortenedMappedAndBlocks) {
    const struct {
        const char* Text;
        bool Expected;
    } Cases[] = {
        {"2001:db8::1", true},
        {" 2001:DB8::/32 ", true},
        {"::", true},
        {"::ffff:192.0.2.1", true},
        {"2001:db8:0:0:0:0:0:1", true},
        {"0:0:0:0:0:ffff:192.0.2.1", true},
        {"2001:db8:1:2:3:4:192.0.2.55", true},
        {"192.0.2.1", false},
        {"192.0.2.0/24", false},
        {"12:34:56", false}, // a time of day, not shortened
        {"2001:db8::/x", false},
        {"NET-192-0-2-0-1", false},
        {"", false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(IsIPv6Text(Case.Text), Case.Expected);
    }
}
