/*
 * Checks that month names become two-digit numbers and that a date read from text is kept only
 * inside a window set by a fixed clock and the current date; otherwise the current date comes
 * back. The fixture's clock stands at noon on 2004-03-20. Every date case runs through both the
 * free RecognizeDate and one long-lived TDateRecognizer, which must give the same answer each
 * time.
 */
#include "tavrine/RecognizeDate.h"

#include "common/CodePage.h"
#include "common/LibDate.h"

#include <gtest/gtest.h>

using namespace tavrine;

namespace {

TEST(Tm_Month_List, NamesBecomeNumbersInAnyCaseAndWidth) {
    const Tm_Month_List Months;
    ASSERT_EQ(Months.Count(), 12);
    // The names must be in strictly rising order, each one less than the next.
    for (int i = 1; i < Months.Count(); ++i)
        EXPECT_LT(Months[i - 1].Name, Months[i].Name);
    // Two digits pass through as they are. A full name such as "June" is not one of the twelve and
    // comes back unchanged. Full-width letters fold as ASCII does, so the Shift_JIS "ＪＡＮ" gives
    // "01".
    const struct {
        std::string Text;
        std::string Expected;
    } Cases[] = {
        {"Jan", "01"}, {"feb", "02"},    {"MAR", "03"}, {"apr", "04"},
        {"May", "05"}, {"jun", "06"},    {"Jul", "07"}, {"aug", "08"},
        {"Sep", "09"}, {"oct", "10"},    {"Nov", "11"}, {"DEC", "12"},
        {"12", "12"},  {"June", "June"}, {"", ""},      {Sjis("ＪＡＮ"), "01"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(Months.MonthNumber(C.Text), C.Expected);
    }
}

class RecognizeDateTest : public ::testing::Test {
protected:
    Tm_Month_List Months;
    TFixedClock Clock{EncodeDate(2004, 3, 20) + 0.5}; // today: 2004-03-20, noon
};

TEST_F(RecognizeDateTest, DateGroupsAndPlausibilityWindow) {
    // Window arithmetic: 2004/03/15 less 60 days is 2004/01/15 (29 days of February, then 31 of
    // January), and today plus 14 days is 2004/04/03. Also rejected whatever the window: a day the
    // month lacks, the years 2000 and 1999, a two-digit year, and a month written before its day.
    const struct {
        const char* Text;
        const char* Current;
        const char* Expected;
    } Cases[] = {
        {"Mon, 15 Mar 2004 10:00:00 +0900", "2004/03/20", "2004/03/15"},
        {"2004-03-18 09:12:01", "2004/03/20", "2004/03/18"},
        {"2004/3/18", "2004/03/20", "2004/03/18"},
        {"18-03-2004", "2004/03/20", "2004/03/18"},
        {"15 MAR 2004", "2004/03/20", "2004/03/15"},
        {"15 mar 2004", "2004/03/20", "2004/03/15"},
        // 72 days before the current date, which lies before today: rejected.
        {"3 Jan 2004", "2004/03/15", "2004/03/15"},
        // 60 days before is still inside; 61 is not.
        {"15 Jan 2004", "2004/03/15", "2004/01/15"},
        {"14 Jan 2004", "2004/03/15", "2004/03/15"},
        // No lower bound while the current date is not before today.
        {"3 Jan 2004", "2004/03/20", "2004/01/03"},
        {"1 Jan 2003", "2004/03/25", "2003/01/01"},
        // Today + 14 days is the latest date accepted.
        {"01 Apr 2004", "2004/03/20", "2004/04/01"},
        {"03 Apr 2004", "2004/03/20", "2004/04/03"},
        {"04 Apr 2004", "2004/03/20", "2004/03/20"},
        {"10 Apr 2004", "2004/03/20", "2004/03/20"},
        {"31 Feb 2004", "2004/03/20", "2004/03/20"},
        {"15 Jan 2000", "2004/03/20", "2004/03/20"},
        {"1 Jan 1999", "2004/03/20", "2004/03/20"},
        {"15-01-04", "2004/03/20", "2004/03/20"},
        {"Mar 15 2004", "2004/03/20", "2004/03/20"},
        {"no date here", "2004/03/19", "2004/03/19"},
        // The last group of the text counts.
        {"2004/03/01 then 2004/03/02", "2004/03/20", "2004/03/02"},
    };
    // One recognizer serves every case, and each text is asked for twice. The repeated call must
    // match the uncached free function.
    TDateRecognizer Recognizer(Months, Clock);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(RecognizeDate(C.Text, C.Current, Months, Clock), C.Expected);
        EXPECT_EQ(Recognizer.Recognize(C.Text, C.Current), C.Expected); // cached path
        EXPECT_EQ(Recognizer.Recognize(C.Text, C.Current), C.Expected);
    }
}

// The answer of one call is the current date of the next. After 2004/03/15 is taken, which is
// before today, 3 Jan is 72 days back and falls outside the 60-day bound.
TEST_F(RecognizeDateTest, DatesFollowOneAnotherThroughTheCurrentDate) {
    TDateRecognizer Recognizer(Months, Clock);
    std::string Current = "2004/03/20";
    Current = Recognizer.Recognize("15 Mar 2004", Current);
    EXPECT_EQ(Current, "2004/03/15");
    Current = Recognizer.Recognize("3 Jan 2004", Current);
    EXPECT_EQ(Current, "2004/03/15");
}

// The window follows the clock at each call. With today 2004-03-20 the limit is 04-03, so 10 Apr
// is refused. Once the clock reads 2004-04-01 the limit is 04-15, and 10 Apr is accepted.
TEST_F(RecognizeDateTest, WindowMovesWithTheClock) {
    TDateRecognizer Recognizer(Months, Clock);
    EXPECT_EQ(Recognizer.Recognize("10 Apr 2004", "2004/03/20"), "2004/03/20");
    Clock.Set(EncodeDate(2004, 4, 1));
    EXPECT_EQ(Recognizer.Recognize("10 Apr 2004", "2004/03/20"), "2004/04/10");
}

} // namespace
