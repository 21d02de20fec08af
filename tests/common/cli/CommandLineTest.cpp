// What both command-line programs read from their arguments and how they end their lines.
#include "common/cli/CommandLine.h"

#include "common/LibDate.h"

#include <gtest/gtest.h>

namespace {

// Years from 1900 to 2099 are accepted as written. Four-digit years outside that range are
// refused, including "0050" and "0099", which are not read as short years. A Year of 0 in the
// table marks a refused text.
TEST(CommandLineTest, TodayTakesAFourDigitYearAsWrittenWithinTwoCenturies) {
    const struct {
        const char* Text;
        int Year; // 0: refused
    } Cases[] = {
        {"2026/12/16", 2026}, {"1900/01/01", 1900}, {"2099/12/31", 2099},
        {"0050/06/01", 0},    {"0099/06/01", 0},    {"1899/12/31", 0},
        {"2100/01/01", 0},    {"9999/12/31", 0},    {"0000/01/01", 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        const std::optional<TDateTime> Today = ParseTodayOption(C.Text);
        // ASSERT ends the whole test at the first case whose acceptance is wrong.
        ASSERT_EQ(Today.has_value(), C.Year != 0);
        if (!Today)
            continue;
        int Year = 0, Month = 0, Day = 0;
        DecodeDate(*Today, Year, Month, Day);
        EXPECT_EQ(Year, C.Year);
    }
    // The refusal message names the accepted range.
    EXPECT_NE(TodayOptionError("0050/06/01").find("1900-2099"), std::string::npos);
}

// Only CRLF pairs become LF. A lone CR, whether in mid-line or at the end, passes through
// unchanged, and an empty text stays empty.
TEST(CommandLineTest, StandardOutputLinesEndInLf) {
    const struct {
        const char* Text;
        const char* Expected;
    } Cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\n", "a\rb\n"}, // a CR alone is no line end of ours
        {"end\r", "end\r"},
        {"", ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(LfLines(C.Text), C.Expected);
    }
}

} // namespace
