/*
 * Tests LibDate, where a TDateTime is a double counting days from 1899-12-30, with the fraction
 * giving the time of day. A negative value takes its day from the integer part and its time from
 * the absolute fraction. The tests cover encoding and decoding, the calendar limits of 0001 to
 * 9999, token formatting over two-byte text, and day numbers. Day numbers count from 1900-01-01
 * and include a 29 February 1900 as day 60, which is not a real date. The tests also cover AddDays
 * and the date parsers. StrToDateFmt reads strictly, ParseDateText adds a digit-group fallback,
 * and ReformatDateText builds on ParseDateText. These parsers take today and the two-digit-year
 * window from an injected TClock.
 */
#include "common/LibDate.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

using namespace std::string_literals;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Dates are compared as text, so a failure prints a readable date rather than a serial number.
std::string Ymd(TDateTime Value) {
    return FormatDateTime("YYYY-MM-DD", Value);
}

// "Today" of every parse below: 2024-06-15 10:30.
class DateParse : public ::testing::Test {
protected:
    // Tests that need another today move this clock with Set.
    TFixedClock Clock{EncodeDate(2024, 6, 15) + EncodeTime(10, 30, 0, 0)};
};

// Date values follow the real calendar: 1900-02-28 is 60 and 1900-03-01 is 61, with no gap between
// them. Each date is also decoded again with a time of day added.
TEST(EncodeDateTest, CountsDaysFrom18991230) {
    const struct {
        int Y, M, D;
        TDateTime Expected;
    } Cases[] = {
        {1899, 12, 30, 0},  {1899, 12, 29, -1},      {1900, 1, 1, 2},     {1900, 2, 28, 60},
        {1900, 3, 1, 61},   {1970, 1, 1, 25569},     {2000, 1, 1, 36526}, {2004, 2, 29, 38046},
        {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Y) + "-" + std::to_string(C.M) + "-" + std::to_string(C.D));
        TDateTime Value = -99;
        // The value is preset to -99, so a failed encode would show up.
        ASSERT_TRUE(TryEncodeDate(C.Y, C.M, C.D, Value));
        EXPECT_EQ(Value, C.Expected);
        EXPECT_EQ(EncodeDate(C.Y, C.M, C.D), C.Expected);
        int Y, M, D;
        // A time of day lies away from zero: 1899-12-29 18:00 is -1.75.
        ASSERT_TRUE(DecodeDate(Value >= 0 ? Value + 0.75 : Value - 0.75, Y, M, D));
        EXPECT_EQ(Y * 10000 + M * 100 + D, C.Y * 10000 + C.M * 100 + C.D);
    }
}

// Years must lie between 1 and 9999. 1900-02-29 is refused here, even though day numbers count it.
// TryEncodeDate returns false and leaves Value unchanged, while EncodeDate throws EConvertError.
TEST(EncodeDateTest, RejectsDatesThatDoNotExist) {
    const struct {
        int Y, M, D;
    } Cases[] = {{1900, 2, 29}, {2100, 2, 29}, {2003, 2, 29}, {2004, 2, 30}, {2004, 4, 31},
                 {2004, 0, 1},  {2004, 13, 1}, {2004, 1, 0},  {0, 1, 1},     {10000, 1, 1},
                 {-5, 1, 1},    {2004, -1, 1}, {2004, 1, -1}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Y) + "-" + std::to_string(C.M) + "-" + std::to_string(C.D));
        TDateTime Value = 123;
        EXPECT_FALSE(TryEncodeDate(C.Y, C.M, C.D, Value));
        EXPECT_EQ(Value, 123);
        EXPECT_THROW(EncodeDate(C.Y, C.M, C.D), EConvertError);
    }
    // Years divisible by 400 are leap years, so 2000-02-29 exists.
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
}

TEST(DecodeDateTest, ReadsNegativeValuesAsDayAndAbsoluteTime) {
    int Y, M, D, H, N, S, MS;
    ASSERT_TRUE(DecodeDate(-1.25, Y, M, D));
    EXPECT_EQ(Y * 10000 + M * 100 + D, 18991229);
    DecodeTime(-1.25, H, N, S, MS);
    EXPECT_EQ(H, 6);
    EXPECT_EQ(N, 0);
    EXPECT_EQ(FormatTimeStamp(-2.75), "1899/12/28 18:00:00");
}

// -693594 is the day before 0001-01-01 and 2958466 is the day after 9999-12-31. These values, like
// the non-finite ones, decode to zeros.
TEST(DecodeDateTest, GivesZerosOutsideTheCalendar) {
    for (const double Value : {NaN, Inf, -Inf, 1e300, -1e300, -693594.0, 2958466.0}) {
        SCOPED_TRACE(testing::PrintToString(Value));
        // The parts start at 1, so the zeroing can be seen.
        int Y = 1, M = 1, D = 1;
        EXPECT_FALSE(DecodeDate(Value, Y, M, D));
        EXPECT_EQ(Y + M + D, 0);
        EXPECT_EQ(YearOfDate(Value), 0);
        EXPECT_EQ(DateOf(Value), 0);
        EXPECT_EQ(FormatTimeStamp(Value).substr(0, 10), "0000/00/00");
    }
    EXPECT_EQ(FormatTimeStamp(NaN), "0000/00/00 00:00:00");
}

// Times are fractions of a day. Any part outside its range throws EConvertError.
TEST(TimeTest, EncodesAndDecodesToTheMillisecond) {
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
    EXPECT_THROW(EncodeTime(-1, 0, 0, 0), EConvertError);

    int H, N, S, MS;
    DecodeTime(EncodeDate(2004, 3, 5) + EncodeTime(13, 4, 59, 600), H, N, S, MS);
    // All four parts are packed into one integer, so a failure prints them together. Here
    // 13:04:59.600 becomes 130459600.
    EXPECT_EQ(H * 10000000 + N * 100000 + S * 1000 + MS, 130459600);
    DecodeTime(0.99999999999, H, N, S, MS); // rounds to midnight, but stays on this day
    EXPECT_EQ(H * 10000000 + N * 100000 + S * 1000 + MS, 235959999);
}

// Tokens are case-insensitive. YYYY, YY, MM, M, DD, D, HH, H, NN, N, SS and S are written with or
// without zero-padding, and other text is copied. Two-byte characters are copied whole, so a trail
// byte that looks like a token letter is never replaced.
TEST(FormatDateTimeTest, WritesTheTokens) {
    const TDateTime Value = EncodeDate(2004, 3, 5) + EncodeTime(9, 7, 3, 0);
    const std::string Year = "\x94\x4E";  // 年, trail byte 'N'
    const std::string Month = "\x8C\x8E"; // 月
    const std::string Day = "\x93\xFA";   // 日
    const std::string Sa = "\x83\x54";    // サ, trail byte 'T'
    const std::string Ma = "\x83\x7D";    // マ
    const std::string Ha = "\x83\x6E";    // ハ, trail byte 'n'
    const struct {
        std::string Format, Expected;
    } Cases[] = {
        {"YYYY/MM/DD", "2004/03/05"},
        {"yyyy/mm/dd", "2004/03/05"},
        {"DD/MM/YYYY", "05/03/2004"},
        {"YYYYMMDD", "20040305"},
        {"YYYY/MM", "2004/03"},
        {"YY", "04"},
        {"M/D", "3/5"},
        {"HH:NN:SS", "09:07:03"},
        {"h:n:s", "9:7:3"},
        {"YYYY-MM-DD at HH", "2004-03-05 at 09"},
        {"YYYY" + Year + "MM" + Month + "DD" + Day, "2004" + Year + "03" + Month + "05" + Day},
        {Sa + Ma + Ha + "DD", Sa + Ma + Ha + "05"},
        {"YYYY\x81", "2004\x81"}, // lone lead byte at the end
        {"", ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Format));
        EXPECT_EQ(FormatDateTime(C.Format, Value), C.Expected);
    }
    // Four-digit years are zero-padded.
    EXPECT_EQ(FormatDateTime("YYYY/MM/DD", EncodeDate(5, 1, 2)), "0005/01/02");
    EXPECT_EQ(FormatTimeStamp(Value), "2004/03/05 09:07:03");
    // The timestamp drops the milliseconds rather than rounding them, so 59.6 seconds is written
    // as 59.
    EXPECT_EQ(FormatTimeStamp(EncodeDate(2004, 3, 5) + EncodeTime(13, 4, 59, 600)),
              "2004/03/05 13:04:59");
}

TEST(DatePartsTest, ReadYearMonthAndDay) {
    // The time of 0.9 is close to the next day, yet the parts still name the 29th.
    const TDateTime Value = EncodeDate(2004, 2, 29) + 0.9;
    EXPECT_EQ(YearOfDate(Value), 2004);
    EXPECT_EQ(MonthOfDate(Value), 2);
    EXPECT_EQ(DayOfDate(Value), 29);
    EXPECT_EQ(DateOf(Value), EncodeDate(2004, 2, 29));
    // DateOf keeps the integer part, so -1.25 gives day -1.
    EXPECT_EQ(DateOf(-1.25), -1);
}

// Values 0 to 60 map into the 2000s and 61 to 99 into the 1900s. Negative values from -1 to -99
// add 1900, so -1 gives 1899. Anything else is returned unchanged. This window is separate from
// the clock-based one that the parsers use.
TEST(ExpandTwoDigitYearTest, MapsTheTwoDigitRanges) {
    const int Cases[][2] = {{0, 2000},    {4, 2004},    {60, 2060},   {61, 1961},
                            {99, 1999},   {-1, 1899},   {-99, 1801},  {100, 100},
                            {-100, -100}, {2004, 2004}, {1961, 1961}, {10000, 10000}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C[0]);
        EXPECT_EQ(ExpandTwoDigitYear(C[0]), C[1]);
    }
}

// Year 1900 counts as a leap year, so February 1900 has 29 days here. Year 0 passes the
// divisible-by-400 rule. A month outside 1 to 12 has length 0.
TEST(CalendarTest, LeapYearsAndMonthLengthsCount1900AsLeap) {
    const int Leap[][2] = {{1900, 1}, {2000, 1}, {2004, 1}, {2100, 0},
                           {2003, 0}, {1800, 0}, {0, 1}};
    for (const auto& C : Leap)
        EXPECT_EQ(IsLeapYear1900(C[0]), C[1]) << C[0];
    const int Lengths[][3] = {{1900, 2, 29}, {2000, 2, 29}, {2100, 2, 28},  {2003, 2, 28},
                              {2003, 1, 31}, {2003, 4, 30}, {2003, 12, 31}, {2003, 0, 0},
                              {2003, 13, 0}, {2003, -1, 0}};
    for (const auto& C : Lengths)
        EXPECT_EQ(DaysInMonthOf(C[0], C[1]), C[2]) << C[0] << "-" << C[1];
}

// Because day 60 is the 29 February 1900, day numbers catch up with date values from 1900-03-01,
// which is 61. Before that date they are one behind. The time of day is ignored.
TEST(DayNumberTest, DayNumbersCountFromTheFirstOf1900BothWays) {
    const struct {
        int Y, M, D;
        int32_t N;
    } Cases[] = {{1900, 1, 1, 1},     {1900, 1, 31, 31},    {1900, 2, 28, 59},
                 {1900, 3, 1, 61},    {1900, 12, 31, 366},  {1901, 1, 1, 367},
                 {2000, 1, 1, 36526}, {2004, 3, 15, 38061}, {9999, 12, 31, 2958465}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.N);
        const TDateTime Date = EncodeDate(C.Y, C.M, C.D);
        EXPECT_EQ(DateToDayNumber(Date), C.N);
        EXPECT_EQ(DateToDayNumber(Date + 0.999), C.N);
        EXPECT_EQ(DayNumberToDate(C.N), Date);
    }
}

// Day 60, zero, negative numbers, numbers past 9999-12-31 and the int64 extremes all name no date,
// and give 0.
TEST(DayNumberTest, NamesNoDateOutsideTheCalendar) {
    for (const int64_t N : {int64_t{60}, int64_t{0}, int64_t{-1}, int64_t{-36526}, int64_t{2958466},
                            int64_t{INT32_MAX}, INT64_MAX, INT64_MIN}) {
        SCOPED_TRACE(N);
        EXPECT_EQ(DayNumberToDate(N), 0);
    }
}

// From 1900-03-01 on the serial day number is the date value itself.
TEST(DayNumberTest, AgreesWithTheCalendarEveryDayTo2100) {
    // The loop walks the Gregorian calendar by its own rule and does not use the library's, so
    // 2100 is not a leap year here.
    const TDateTime First = EncodeDate(1900, 3, 1), Last = EncodeDate(2100, 12, 31);
    int Y = 1900, M = 3, D = 1;
    for (TDateTime Date = First; Date <= Last; ++Date) {
        ASSERT_EQ(EncodeDate(Y, M, D), Date) << Y << "-" << M << "-" << D;
        ASSERT_EQ(DateToDayNumber(Date), static_cast<int32_t>(Date)) << Ymd(Date);
        ASSERT_EQ(DayNumberToDate(static_cast<int64_t>(Date)), Date) << Ymd(Date);
        // Walk the calendar by hand: the next day of Y-M-D.
        const bool Leap = Y % 4 == 0 && (Y % 100 != 0 || Y % 400 == 0);
        const int Length = M == 2                                    ? (Leap ? 29 : 28)
                           : (M == 4 || M == 6 || M == 9 || M == 11) ? 30
                                                                     : 31;
        if (++D > Length) {
            D = 1;
            if (++M > 12) {
                M = 1;
                ++Y;
            }
        }
    }
    // The first two months of 1900: one behind the date value (day 60 is not a date).
    for (TDateTime Date = EncodeDate(1900, 1, 1); Date < First; ++Date) {
        // For example, 1900-01-01 has date value 2 and day number 1.
        ASSERT_EQ(DateToDayNumber(Date), static_cast<int32_t>(Date) - 1) << Ymd(Date);
        ASSERT_EQ(DayNumberToDate(static_cast<int64_t>(Date) - 1), Date) << Ymd(Date);
    }
}

TEST(DayNumberTest, RoundTripsAcrossTheWholeCalendar) {
    // A step of 97 days samples the calendar out to 9999 across many months and years.
    for (TDateTime Date = EncodeDate(1900, 3, 1); Date <= EncodeDate(9999, 12, 31); Date += 97) {
        ASSERT_EQ(DateToDayNumber(Date), static_cast<int32_t>(Date)) << Ymd(Date);
        ASSERT_EQ(DayNumberToDate(DateToDayNumber(Date)), Date) << Ymd(Date);
    }
}

// Every day number, counted by hand through the calendar with its 29th of February 1900.
TEST(DayNumberTest, EveryDayNumberNamesTheDayCountedThroughTheCalendar) {
    // This walk uses DaysInMonthOf, so February 1900 has 29 days and only that invented day maps
    // to 0.
    int Y = 1900, M = 1, D = 1;
    int64_t N = 1;
    for (; Y <= 9999; ++N) {
        const bool Invented = Y == 1900 && M == 2 && D == 29;
        ASSERT_EQ(DayNumberToDate(N), Invented ? 0 : EncodeDate(Y, M, D)) << N;
        if (++D > DaysInMonthOf(Y, M)) {
            D = 1;
            if (++M > 12) {
                M = 1;
                ++Y;
            }
        }
    }
    // After 9999-12-31 the count stands one past the last day, which names no date.
    EXPECT_EQ(N, 2958466);
    EXPECT_EQ(DayNumberToDate(N), 0);
}

// The steps are taken in day numbers and the result has no time part. If the result would be day
// 60, lies outside the calendar or comes from an overflowing count, it is 0. For example, one day
// after 1900-02-28 is day 60, so it gives 0. Sixty days back from 2004-03-01 covers January's 31
// and leap February's 29, landing on 2004-01-01.
TEST(AddDaysTest, MovesByDaysAndDropsTheTime) {
    const struct {
        int32_t N;
        TDateTime From;
        TDateTime Expected;
    } Cases[] = {
        {14, EncodeDate(2004, 12, 25) + EncodeTime(10, 30, 0, 0), EncodeDate(2005, 1, 8)},
        {-60, EncodeDate(2004, 3, 1), EncodeDate(2004, 1, 1)},
        {1, EncodeDate(2004, 2, 28), EncodeDate(2004, 2, 29)},
        {1, EncodeDate(2100, 2, 28), EncodeDate(2100, 3, 1)},
        {0, EncodeDate(2004, 3, 1) + 0.5, EncodeDate(2004, 3, 1)},
        {-90, EncodeDate(2024, 6, 15), EncodeDate(2024, 3, 17)},
        {366, EncodeDate(2000, 1, 1), EncodeDate(2001, 1, 1)},
        {-1, EncodeDate(1900, 3, 1), 0}, // would be day 60
        {1, EncodeDate(1900, 2, 28), 0},
        {-1, EncodeDate(1900, 1, 1), 0},
        {1, EncodeDate(9999, 12, 31), 0},
        {INT32_MAX, EncodeDate(2004, 1, 1), 0},
        {INT32_MIN, EncodeDate(2004, 1, 1), 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::to_string(C.N) + " from " + FormatTimeStamp(C.From));
        EXPECT_EQ(AddDays(C.N, C.From), C.Expected);
    }
}

struct TDateCase {
    std::string Text, Format;
    int Y, M, D;
};

// EConvertError is caught so that one unreadable case is reported with its message while the other
// cases still run.
void ExpectDates(const TDateCase* First, const TDateCase* Last, const TClock& Clock,
                 TDateTime (*Parse)(std::string_view, std::string_view, const TClock&)) {
    for (; First != Last; ++First) {
        SCOPED_TRACE(testing::PrintToString(First->Text) + " as " + First->Format);
        try {
            EXPECT_EQ(Ymd(Parse(First->Text, First->Format, Clock)),
                      Ymd(EncodeDate(First->Y, First->M, First->D)));
        } catch (const EConvertError& E) {
            ADD_FAILURE() << E.what();
        }
    }
}

// Numbers are read in the order that Y, M and D take in the format, and only '/' separates them.
// Blanks around the numbers are allowed. With two numbers the clock's year is used. Years of one
// or two digits fall within 50 years before and 49 years after the clock's year.
TEST_F(DateParse, StrictParseReadsNumbersInTheFormatsOrder) {
    const TDateCase Cases[] = {
        {"2004/03/15", "YYYY/MM/DD", 2004, 3, 15},
        {" 2004 / 3 / 5 ", "YYYY/MM/DD", 2004, 3, 5},
        {"15/03/2004", "DD/MM/YYYY", 2004, 3, 15},
        {"03/15/2004", "MM/DD/YYYY", 2004, 3, 15},
        {"2004/03/15", "yyyy/mm/dd", 2004, 3, 15},
        {"2004/03/15", "", 2004, 3, 15}, // blank format: year first
        {"2004/03/15", "  ", 2004, 3, 15},
        {"2004/03/15", "YYYYMMDD", 2004, 3, 15},
        {"3/15", "YYYY/MM/DD", 2024, 3, 15}, // two numbers: this year
        {"15/3", "DD/MM/YYYY", 2024, 3, 15},
        {"3/15", "MM/DD/YYYY", 2024, 3, 15},
        // One- and two-digit years fall in 1974 .. 2073.
        {"04/03/15", "YYYY/MM/DD", 2004, 3, 15},
        {"74/1/1", "YYYY/MM/DD", 1974, 1, 1},
        {"73/1/1", "YYYY/MM/DD", 2073, 1, 1},
        {"5/1/1", "YYYY/MM/DD", 2005, 1, 1},
        {"0/1/1", "YYYY/MM/DD", 2000, 1, 1},
        {"1/1/99", "DD/MM/YYYY", 1999, 1, 1},
        {"0004/1/1", "YYYY/MM/DD", 4, 1, 1}, // four digits: taken as written
        {"2000/02/29", "YYYY/MM/DD", 2000, 2, 29},
    };
    ExpectDates(std::begin(Cases), std::end(Cases), Clock, StrToDateFmt);
}

// Each of these fails the strict parse: another separator, a missing or extra field, trailing
// text, a sign, a time, year 0, a year over 9999, an overflowing digit run, NUL, full-width
// digits, a lone lead byte or a tab.
TEST_F(DateParse, StrictParseRaisesForAnythingElse) {
    const std::string Texts[] = {
        "2004-03-15",
        "2004/13/01",
        "2004/02/30",
        "1900/02/29",
        "2004",
        "",
        " ",
        "2004/03/15/",
        "2004/03/",
        "/03/15",
        "2004//15",
        "2004/03/15x",
        "+2004/03/15",
        "2004/3/5 10:30",
        "10000/01/01",
        "99999999999999999999/1/1",
        "0000/01/01",
        "2004/03/15\0"s,
        "\x82\x51\x82\x4F/1/1",
        "2004/1/1\x81",
        "2004\t/1/1",
    };
    for (const auto& Text : Texts) {
        SCOPED_TRACE(testing::PrintToString(Text));
        EXPECT_THROW(StrToDateFmt(Text, "YYYY/MM/DD", Clock), EConvertError);
    }
}

TEST_F(DateParse, StrictParseTakesTheWindowFromTheClock) {
    // Moving the clock to 2060 moves the window to 2010 through 2109.
    Clock.Set(EncodeDate(2060, 1, 1));
    EXPECT_EQ(Ymd(StrToDateFmt("05/1/1", "YYYY/MM/DD", Clock)), "2105-01-01");
    EXPECT_EQ(Ymd(StrToDateFmt("10/1/1", "YYYY/MM/DD", Clock)), "2010-01-01");
    EXPECT_EQ(Ymd(StrToDateFmt("1/2", "YYYY/MM/DD", Clock)), "2060-01-02");
}

// The strict parse is tried first. On failure the fallback reads the last three digit groups, or
// splits a single run by its length: eight digits as YYYYMMDD, six as YYMMDD, four as MMDD and two
// as DD. A zero month takes this month, a day too large is clamped to the month's last day, and
// text with no digits gives today.
TEST_F(DateParse, ParseDateTextFallsBackToDigitGroups) {
    const TDateCase Cases[] = {
        {"2004/03/15", "YYYY/MM/DD", 2004, 3, 15},
        {"2004-03-15", "YYYY/MM/DD", 2004, 3, 15},
        {"20040315", "YYYY/MM/DD", 2004, 3, 15},
        {"20040315", "YYYYMMDD", 2004, 3, 15},
        {"040315", "YYYY/MM/DD", 2004, 3, 15},
        {"000315", "YYYY/MM/DD", 2000, 3, 15},
        {"0315", "YYYY/MM/DD", 2024, 3, 15},
        {"03", "YYYY/MM/DD", 2024, 6, 3},
        {"15.03.04", "YYYY/MM/DD", 2015, 3, 4},
        {"2004 03 15", "YYYY/MM/DD", 2004, 3, 15},
        {"2004.3.5", "YYYY/MM/DD", 2004, 3, 5},
        {"2004-3-5", "YYYY/MM/DD", 2004, 3, 5},
        {"Mar 2004-03-15", "YYYY/MM/DD", 2004, 3, 15}, // only the last three groups count
        {"2004/03/15", "DD/MM/YYYY", 2004, 3, 15},     // strict fails, the fallback reads it
        {"15/03/2004", "DD/MM/YYYY", 2004, 3, 15},
        {"2004/00/15", "YYYY/MM/DD", 2004, 6, 15}, // zero month: this month
        {"2004/02/99", "YYYY/MM/DD", 2004, 2, 29},
        {"2003/02/99", "YYYY/MM/DD", 2003, 2, 28},
        {"99", "YYYY/MM/DD", 2024, 6, 30},
        {"-", "YYYY/MM/DD", 2024, 6, 15}, // no digits at all: today
        {"", "YYYY/MM/DD", 2024, 6, 15},
        // Without D in the format the groups are year and month.
        {"2004/03", "YYYY/MM", 2004, 3, 1},
        {"2004-03", "yyyy/mm", 2004, 3, 1},
        {"200403", "YYYY/MM", 2004, 3, 1},
        {"0403", "YYYY/MM", 2004, 3, 1},
        {"04/3", "YYYY/MM", 2024, 4, 3}, // the strict parse reads it first, as month/day
        {"99/12", "YYYY/MM", 1999, 12, 1},
        {"3", "YYYY/MM", 2024, 3, 1},
    };
    ExpectDates(std::begin(Cases), std::end(Cases), Clock, ParseDateText);
}

// Neither reading gives a date here. The cases include an invalid month, a day missing from its
// month, an eleven-digit run, full-width digits, NUL and a lone lead byte.
TEST_F(DateParse, ParseDateTextRaisesWhenNeitherReadingGivesADate) {
    const std::string Texts[] = {
        "Jan",
        "2004/13/01",
        "2004/02/30",
        "1900/02/99",
        "2004/03/1x",
        "99999999999",
        "\x82\x51\x82\x4F\x82\x4F\x82\x53", // full-width 2004
        "2004/03/15\0"s,
        "2004/3/5\x81",
    };
    for (const auto& Text : Texts) {
        SCOPED_TRACE(testing::PrintToString(Text));
        EXPECT_THROW(ParseDateText(Text, "YYYY/MM/DD", Clock), EConvertError);
    }
}

// Every value returned must be a whole date with a positive year. Only EConvertError is caught, so
// any other exception escapes and fails the test. The formats include a blank one and a lone lead
// byte.
TEST_F(DateParse, ParsersRaiseNothingButConversionErrorsOnArbitraryBytes) {
    std::mt19937 Random(315);
    const std::string Alphabet = "/-. 0123456789+9\x81\x82\x9F\xE0\xFC\xA0"
                                 "Dd\0"s;
    const std::string Formats[] = {"YYYY/MM/DD", "DD/MM/YYYY", "YYYY/MM", "", "\x81"};
    // These counts show that the random mix produced many results of both kinds.
    int Parsed = 0, Refused = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string S(Random() % 16, '\0');
        for (char& C : S)
            C = Random() % 5 == 0 ? static_cast<char>(Random())
                                  : Alphabet[Random() % Alphabet.size()];
        const std::string& Format = Formats[n % std::size(Formats)];
        for (auto* Parse : {StrToDateFmt, ParseDateText}) {
            try {
                const TDateTime Value = Parse(S, Format, Clock);
                ASSERT_TRUE(DateOf(Value) == Value && YearOfDate(Value) > 0)
                    << testing::PrintToString(S);
                ++Parsed;
            } catch (const EConvertError&) {
                ++Refused;
            }
        }
    }
    // The mix must reach both outcomes, or the loop proves little.
    EXPECT_GT(Parsed, 1000);
    EXPECT_GT(Refused, 1000);
}

// Blank or whitespace-only text gives Default. Otherwise the trimmed text goes through
// ParseDateText and is written in Format. A date value of 0 also gives Default. Text that cannot
// be read raises EConvertError.
TEST_F(DateParse, ReformatDateTextWritesTheFormatOrTheDefault) {
    const struct {
        std::string Text, Format, Default, Expected;
    } Cases[] = {
        {"", "YYYY/MM/DD", "none", "none"},
        {"   ", "YYYY/MM/DD", "none", "none"},
        {"20040315", "YYYY/MM/DD", "", "2004/03/15"},
        {" 2004-3-5 ", "YYYY/MM/DD", "", "2004/03/05"},
        {" 000315 ", "YYYY/MM/DD", "", "2000/03/15"}, // trimmed before the fallback counts
        {"2004/03/15", "YYYYMMDD", "", "20040315"},
        {"1899/12/30", "YYYY/MM/DD", "none", "none"}, // the date value 0
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Text));
        EXPECT_EQ(ReformatDateText(C.Text, C.Format, C.Default, Clock), C.Expected);
    }
    EXPECT_THROW(ReformatDateText("Jan", "YYYY/MM/DD", "", Clock), EConvertError);
}

// The local date is read before and after Now, so a midnight crossing between the reads does not
// fail the test. The time part must fall within the day.
TEST(SystemClockTest, GivesTheLocalDateAndTimeOfDay) {
    const auto LocalDate = [] {
        const std::time_t Now = std::time(nullptr);
        std::tm Local{};
        localtime_r(&Now, &Local);
        return EncodeDate(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday);
    };
    const TDateTime Before = LocalDate();
    const TDateTime Now = TSystemClock().Now();
    const TDateTime After = LocalDate();
    EXPECT_TRUE(DateOf(Now) == Before || DateOf(Now) == After) << FormatTimeStamp(Now);
    EXPECT_GE(Now - DateOf(Now), 0);
    EXPECT_LT(Now - DateOf(Now), 1);
}

} // namespace
