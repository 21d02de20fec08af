// The direct reading of the usual address-list lines against the general CSV and date
// reading, over every combination of address, suffix, date and tail forms.
#include "quellar/investigate/AddressListLine.h"

#include "common/LibDate.h"

#include <gtest/gtest.h>

using namespace quellar;

namespace {

// Holds the outcome of one reading. Looked is the reader's return, and Address and Date are its
// outputs, compared only when Looked is true.
struct TReading {
    bool Looked = false;
    std::string Address;
    TDateTime Date = 0;
};

// Runs the general CSV reading, the reference that the other readings must match.
TReading General(const std::string& Line, int32_t AgeLimit, const TClock& Clock) {
    TReading R;
    R.Looked = ReadAnyListLine(Line, AgeLimit, Clock, R.Address, R.Date);
    return R;
}

// Runs ReadListLine, the reading under test; the direct reading is called separately in the loop.
TReading Used(const std::string& Line, int32_t AgeLimit, const TClock& Clock) {
    TReading R;
    R.Looked = ReadListLine(Line, AgeLimit, Clock, R.Address, R.Date);
    return R;
}

// Well-formed, zero-padded and limit addresses beside out-of-range octets, wrong octet counts, an
// empty part, padding, quotes, signs, a heading word and a trailing dot.
const char* const Addresses[] = {
    "1.2.3.4",  "001.002.003.004", "255.255.255.255", "0.0.0.0",  "256.1.1.1",  "1.2.3.256",
    "1.2.3",    "1.2.3.4.5",       "1..3.4",          "1.2.3.4x", "0001.2.3.4", "1.2.3.0255",
    " 1.2.3.4", "1.2.3.4 ",        "\"1.2.3.4\"",     "+1.2.3.4", "",           "IP",
    "1.2.3.-4", "1.2.3.4."};
const char* const Suffixes[] = {"", "/32", "/", "/24x", "/3/2", "/\x82\xa0"};
// The three June days straddle the -180 limit: counted back from the clocks' day, the middle one
// is exactly 180 days earlier. Around them are today, the day after, a non-leap and a leap
// February 29, impossible months and days, extreme years, short or unpadded fields, other
// separators, padding, quotes, trailing characters, a doubled comma and a non-date field.
const char* const Dates[] = {"",
                             ",",
                             ",2026/12/01",
                             ",2026/12/16",
                             ",2026/12/17",
                             ",2026/06/18",
                             ",2026/06/19",
                             ",2026/06/20",
                             ",2004/03/15",
                             ",2004/13/45",
                             ",2026/02/29",
                             ",2024/02/29",
                             ",2026/12/00",
                             ",1899/12/30",
                             ",1899/12/31",
                             ",0000/01/01",
                             ",0001/01/01",
                             ",9999/12/31",
                             ",2026/12/1",
                             ",26/12/01",
                             ",12/01",
                             ",20261201",
                             ",2026-12-01",
                             ", 2026/12/01",
                             ",2026/12/01 ",
                             ",\"2026/12/01\"",
                             ",2026/12/01x",
                             ",2026/12/011",
                             ",,2026/12/01",
                             "\t2026/12/01",
                             ",IP"};
// Covers trailing CSV fields, a quoted comma, CR and LF alone, doubled and in both orders, a
// trailing blank and a lone high byte.
const char* const Tails[] = {"",     ",",  ",x",   ",\"a,b\"", "\r",  "\r\r",
                             "\r\n", "\n", "\n\r", " ",        "\x82"};

TEST(ListLineTest, TheDirectReadingAgreesWithTheGeneralOneOnEveryForm) {
    // Noon and the last moment of the day: the age limit counts whole days.
    const TDateTime Today = EncodeDate(2026, 12, 16);
    const TFixedClock Clocks[] = {TFixedClock(Today + 0.5), TFixedClock(Today + 0.99999)};
    int Direct = 0;
    // Every combination is tried: 20 addresses, 6 suffixes, 31 date forms and 11 tails give 40920
    // lines, each under 2 clocks and 3 age limits, 245520 readings in all. ASSERT stops at the
    // first disagreement, so only one line is traced.
    for (const TFixedClock& Clock : Clocks)
        for (const int32_t AgeLimit : {-180, 0, -9000})
            for (const char* Address : Addresses)
                for (const char* Suffix : Suffixes)
                    for (const char* Date : Dates)
                        for (const char* Tail : Tails) {
                            const std::string Line = std::string(Address) + Suffix + Date + Tail;
                            SCOPED_TRACE("line [" + Line + "] age " + std::to_string(AgeLimit));
                            const TReading Want = General(Line, AgeLimit, Clock);
                            const TReading Got = Used(Line, AgeLimit, Clock);
                            ASSERT_EQ(Got.Looked, Want.Looked);
                            // The outputs of a line that was not looked at are not compared.
                            if (Want.Looked) {
                                ASSERT_EQ(Got.Address, Want.Address);
                                ASSERT_EQ(Got.Date, Want.Date);
                            }
                            std::string A;
                            TDateTime D = 0;
                            // ReadPlainListLine returns an optional, and a line counts here when
                            // the optional holds a value, true or false, that is, when the direct
                            // reading decided the line itself.
                            Direct += ReadPlainListLine(Line, AgeLimit, Clock.Now(), A, D) ? 1 : 0;
                        }
    // Requires the direct reading to decide at least some of the combinations rather than none.
    EXPECT_GT(Direct, 0);
}

// The forms a list of the extractor or of a log holds are read without the general way.
TEST(ListLineTest, TheUsualFormsAreReadDirectly) {
    const TFixedClock Clock(EncodeDate(2026, 12, 16) + 0.5);
    const struct {
        const char* Line;
        bool Looked;
        const char* Address;
        TDateTime Date;
    } Cases[] = {
        {"192.0.2.7", true, "192.0.2.7", Clock.Now()},
        {"192.0.2.7/32", true, "192.0.2.7", Clock.Now()},
        {"192.000.002.007,2026/12/01", true, "192.000.002.007", EncodeDate(2026, 12, 1)},
        {"192.0.2.7/32,2026/12/01,mail.example", true, "192.0.2.7", EncodeDate(2026, 12, 1)},
        {"192.0.2.7/32,2004/03/15", false, "192.0.2.7", EncodeDate(2004, 3, 15)},
    };
    // A line without a date takes the clock's present moment as its date. A zero-padded address
    // comes back as written, and fields after the date are ignored. An old date beyond the limit
    // gives false but still fills Address and Date.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Line);
        std::string Address;
        TDateTime Date = 0;
        const std::optional<bool> Looked =
            ReadPlainListLine(C.Line, -180, Clock.Now(), Address, Date);
        // Each of these forms is decided directly, so the optional must hold a value.
        ASSERT_TRUE(Looked.has_value());
        EXPECT_EQ(*Looked, C.Looked);
        EXPECT_EQ(Address, C.Address);
        EXPECT_EQ(Date, C.Date);
    }
}

// The guess at the next line's address, for fetching ahead, reads the address a line
// begins with whatever follows it, and nothing from a line that does not begin with one.
TEST(ListLineTest, TheLeadingAddressIsReadAsANumber) {
    const struct {
        const char* Line;
        bool Found;
        uint32_t Number;
    } Cases[] = {
        {"192.0.2.7", true, 0xC0000207},
        {"192.000.002.007,2026/12/01", true, 0xC0000207},
        {"\"10.1.2.3/32\",x", true, 0x0A010203},
        {"255.255.255.255\r\n", true, 0xFFFFFFFF},
        {"0.0.0.0", true, 0},
        {"256.0.0.1", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.", false, 0},
        {"1..2.3", false, 0},
        {"0001.2.3.4", false, 0},
        {" 1.2.3.4", false, 0},
        {"IPアドレス,日付", false, 0},
        {"", false, 0},
    };
    // A quoted address with a suffix is still found, while a leading blank, a four-digit octet or
    // a missing octet is not.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Line);
        // The seed is non-zero so that a found case proves LeadingAddress wrote the number; in
        // not-found cases Number is not checked.
        uint32_t Number = 12345;
        EXPECT_EQ(LeadingAddress(C.Line, Number), C.Found);
        if (C.Found) {
            EXPECT_EQ(Number, C.Number);
        }
    }
}

} // namespace
