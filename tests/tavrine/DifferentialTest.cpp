// The engine's run against the line-by-line reference run (ReferenceRun.h): the same IP
// list and the same rows for mail, Japanese text in its three encodings and random
// bytes, under conditions that search whole blocks and conditions that cannot, and with
// block seams falling everywhere.
#include "common/CodePage.h"
#include "common/LibDate.h"
#include "common/LibFile.h"
#include "tavrine/TRegExp.h"
#include "tavrine/UnitModule.h"
#include "tests/support/ExtractTestKit.h"
#include "tests/support/FileBytes.h"
#include "tests/tavrine/ReferenceRun.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace tavrine;

namespace {

// A generator of its own, so that an input is the same wherever the test runs.
class TRandom {
public:
    explicit TRandom(uint64_t Seed) : State(Seed * 0x9E3779B97F4A7C15ULL + 1) {}
    uint32_t Next() {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        return static_cast<uint32_t>(State >> 32);
    }
    // Uses the remainder of Next, so N must be positive: Below(0) divides by zero. Below(5), for
    // example, yields 0 through 4.
    int Below(int N) { return static_cast<int>(Next() % static_cast<uint32_t>(N)); }
    bool OneIn(int N) { return Below(N) == 0; }
    // The array size is deduced, so a table can weight a choice by listing an entry more than
    // once.
    template <class T, std::size_t N> const T& Pick(const T (&Items)[N]) {
        return Items[Below(static_cast<int>(N))];
    }

private:
    uint64_t State;
};

std::string Number(int N) {
    return std::to_string(N);
}

// The first group ranges 0..259 and the third 0..299, so some addresses carry a group above 255.
// Separately, one in ten gets a leading zero and one in fifteen a fifth group.
std::string RandomAddress(TRandom& R) {
    std::string A = Number(R.Below(260)) + "." + Number(R.Below(256)) + "." + Number(R.Below(300)) +
                    "." + Number(R.Below(256));
    if (R.OneIn(10))
        A = "0" + A; // leading zeros are kept
    if (R.OneIn(15))
        A += "." + Number(R.Below(9)); // five groups
    return A;
}

// Dates around the tests' today (2004/03/20) in the forms mail uses, some of them out of
// the window, some no dates at all.
std::string DateText(TRandom& R) {
    // March appears as "Mar", "MAR" and "mar", so the same month comes in three spellings.
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "MAR", "mar", "Dec"};
    const std::string Day = Number(R.Below(31) + 1);
    // This gives "2000" one time in eight and "2003" in 7 of 64. The remaining 49 of 64 are
    // "2004".
    const std::string Year = R.OneIn(8) ? "2000" : R.OneIn(8) ? "2003" : "2004";
    switch (R.Below(5)) {
    case 0:
        return "Mon, " + Day + " " + R.Pick(Months) + " " + Year + " 10:00:00 +0900";
    case 1:
        // The month is "0" followed by 1..5, giving 01 through 05. The day is not padded, so
        // "2004/03/7" occurs.
        return Year + "/0" + Number(R.Below(5) + 1) + "/" + Day;
    case 2:
        return Day + "-0" + Number(R.Below(5) + 1) + "-" + Year;
    case 3:
        // The year here is 0..99 with no padding, so the date has a one- or two-digit year.
        return Day + " " + R.Pick(Months) + " " + Number(R.Below(100));
    default:
        return Day + " " + R.Pick(Months) + " " + Year;
    }
}

std::string LineEndOf(TRandom& R) {
    // Three of the six entries are CRLF, so half the line ends are "\r\n", a third "\n" and a
    // sixth a lone "\r".
    static const char* const Ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\n", "\r"};
    return R.Pick(Ends);
}

// Shift_JIS text, with trail bytes that read as '\', '|', '@' and letters.
std::string JapaneseText(TRandom& R) {
    static const std::string Texts[] = {Sjis("日本語の本文です。"), Sjis("ソ表能申"),
                                        Sjis("ｶﾀｶﾅ ﾃｽﾄ"),           Sjis("ＩＰアドレス"),
                                        Sjis("【重要】お知らせ"),   Sjis("株式会社テスト")};
    return R.Pick(Texts);
}

// Bytes as an ISO-2022-JP or an EUC-JP line has them, read as Shift_JIS.
std::string ForeignText(TRandom& R) {
    std::string Text;
    // Half the texts are JIS: an ESC $ B shift, pairs of bytes in 0x21..0x7E, then ESC ( B back.
    // The other half are EUC-style pairs in 0xA1..0xFE, both with 1 to 8 pairs.
    const bool Jis = R.OneIn(2);
    if (Jis)
        Text += "\x1b$B";
    for (int i = R.Below(8) + 1; i > 0; --i)
        for (int Byte = 0; Byte < 2; ++Byte)
            Text += static_cast<char>(Jis ? 0x21 + R.Below(0x5E) : 0xA1 + R.Below(0x5E));
    if (Jis)
        Text += "\x1b(B";
    return Text;
}

// One generator feeds every choice in order, so a seed always yields the same mail. Each message
// has a From line, 1 to 5 Received pairs, Date, Subject, a blank line, 0 to 7 body lines and a
// closing blank, with a second blank three times in four.
std::string GeneratedMail(uint64_t Seed, int Messages) {
    TRandom R(Seed);
    std::string Mail;
    // The argument is built before the call, so a line's own draws come before the draw for its
    // line end.
    const auto Add = [&](const std::string& Line) { Mail += Line + LineEndOf(R); };
    for (int m = 0; m < Messages; ++m) {
        Add("From MAILER-DAEMON " + DateText(R));
        for (int i = R.Below(5) + 1; i > 0; --i) {
            Add("Received: from mx" + Number(R.Below(99)) + ".example.net ([" + RandomAddress(R) +
                "])");
            Add("\tby mail.example.jp; " + DateText(R));
        }
        Add("Date: " + DateText(R));
        Add("Subject: " + JapaneseText(R) + (R.OneIn(3) ? " " + RandomAddress(R) : ""));
        Add("");
        for (int i = R.Below(8); i > 0; --i) {
            const int Kind = R.Below(6);
            Add(Kind == 0   ? "see http://" + RandomAddress(R) + "/ or version 1.2.3.4567"
                : Kind == 1 ? JapaneseText(R) + " " + RandomAddress(R)
                : Kind == 2 ? ForeignText(R) + " " + RandomAddress(R)
                : Kind == 3 ? std::string(R.Below(3), ' ') + "\t"
                : Kind == 4
                    ? "Received: in the body " + DateText(R)
                    : "lorem ipsum " + RandomAddress(R) + ", \"quoted\" " + RandomAddress(R));
        }
        Add("");
        if (!R.OneIn(4))
            Add("");
    }
    return Mail;
}

// Each line takes 1 to 5 parts, since Part runs from Below(5) down to 0. Two parts in three are
// followed by a space.
std::string JapaneseLines(uint64_t Seed, int Lines) {
    TRandom R(Seed);
    std::string Text;
    for (int i = 0; i < Lines; ++i) {
        std::string Line;
        for (int Part = R.Below(5); Part >= 0; --Part) {
            const int Kind = R.Below(5);
            Line += Kind == 0   ? JapaneseText(R)
                    : Kind == 1 ? ForeignText(R)
                    : Kind == 2 ? RandomAddress(R)
                    : Kind == 3 ? DateText(R)
                                : std::string("Received: from ");
            Line += R.OneIn(3) ? "" : " ";
        }
        Text += Line + LineEndOf(R);
    }
    return Text;
}

// Bytes drawn from the pieces the conditions and the address scan look for.
std::string RandomInput(uint64_t Seed, int Pieces) {
    TRandom R(Seed);
    // Besides digits, separators and words, the pieces include lone bytes and byte pairs. Some
    // have no following byte, so pieces can split or join characters at random.
    static const char* const Alphabet[] = {
        "0",     "1",  "9",    "25",       "256",      ".",          ".",    " ",        "\t",
        "\r",    "\n", "\r\n", "\r\n\r\n", "R",        "Received: ", "from", "Mar",      "jan",
        " 2004", "/",  "-",    "\x81",     "\x83\x5C", "\x82\xA0",   "\xB1", "\xE0\x40", "\xFC",
        "a",     "\"", ",",    "1.2.",     "10.0.0.1", "3.4",        ".5"};
    std::string Text;
    for (int i = 0; i < Pieces; ++i)
        Text += R.Pick(Alphabet);
    // One input in four gets a NUL at a random offset. Text is never empty here, because every
    // piece has at least one byte and Pieces is positive.
    if (R.OneIn(4))
        Text.insert(static_cast<std::size_t>(R.Below(static_cast<int>(Text.size()))), 1, '\0');
    return Text;
}

// Conditions that search whole blocks, that find matches across line ends, that empty
// matches and anchors meet, and that look around their matches (searched line by line).
const TExtractConditions Cases[] = {
    {"", "", 0},
    {"^Received:", MonthDate, 1},
    {"^Received:", MonthDate, 2},
    {"^Received: from", MonthDate, 0},
    {"", MonthDate, 0},
    {"received", "", 3},
    {"from\\s+\\S+", "[0-9]+\\s+[a-z]+\\s+[0-9]+", 1},
    {"^|x*", "$|[0-9]*", 2},
    {"\\bfrom\\b", "\\b[0-9]+[ /-][0-9a-z]+[ /-][0-9]+\\b", 2},
    {"^.{2,9}[:\\]]", "[0-9]+.(...|[0-9]+).[0-9]+[^\\r\\n]*$", 1},
    {"(?<=\\n)Received|(?<=: )from|[0-9]$", "[0-9]+ [A-Za-z]{3} [0-9]+(?![\\r\\n])", 1},
    {"\\AReceived|\\.jp;?\\z", "\\A[^\\r\\n]*?[0-9]+ [a-z]+ [0-9]+(?!.*[0-9]+ [a-z]+ [0-9]+)", 2},
    {Sjis("日本|ｶﾀｶﾅ|ソ"), Sjis("[^日]+ ([0-9]+ mar [0-9]+)"), 1},
};

// Each test gets its own input and output names in the temporary folder, and TearDown removes
// both. RowsSeen and DatedRowsSeen add up over every Compare call in one test.
class DifferentialTest : public ::testing::Test {
protected:
    std::string Folder = TempDirectory();
    std::string Input = MakeTempFileName(Folder, "differential-in", ".txt");
    std::string Output = MakeTempFileName(Folder, "differential-out", ".csv");
    Tm_Month_List Months;
    TQuietContext Context;
    int RowsSeen = 0;
    int DatedRowsSeen = 0;

    void TearDown() override {
        ::unlink(Input.c_str());
        ::unlink(Output.c_str());
    }

    // Every case on Text, on one thread in large blocks and on several in small ones.
    void Compare(const std::string& Text) {
        // The input is written once per text and then read by every case and every run. Output is
        // rewritten by each run and checked right after it.
        WriteBytes(Input, Text);
        for (const TExtractConditions& Case : Cases) {
            SCOPED_TRACE(Case.LineCondition + " / " + Case.DateCondition + " / level " +
                         std::to_string(Case.Level));
            Tt_Data_List Expected;
            std::string ExpectedList, ExpectedError;
            // A condition that fails to compile throws ERegExpError in the reference run. The
            // engine must then throw the same text, and no rows are compared.
            try {
                ExpectedList = ReferenceRun(Text, Case, Months, Context.Clock(), Expected);
            } catch (const ERegExpError& Failure) {
                ExpectedError = Failure.what();
            }
            // Expected rows are counted once per case, not once per run, so the totals reflect
            // what the reference found.
            Count(Expected);
            const struct {
                int Workers;
                std::size_t BlockBytes;
            } Runs[] = {{1, std::size_t{1} << 20}, {2, 61}, {3, 997}};
            for (const auto& Run : Runs) {
                SCOPED_TRACE("workers " + std::to_string(Run.Workers) + ", blocks of " +
                             std::to_string(Run.BlockBytes));
                // The case is copied, so changing Workers and BlockBytes leaves the shared Cases
                // table untouched.
                TExtractConditions Conditions = Case;
                Conditions.Workers = Run.Workers;
                Conditions.BlockBytes = Run.BlockBytes;
                CompareRun(Conditions, Expected, ExpectedList, ExpectedError);
            }
        }
    }

    void CompareRun(const TExtractConditions& Conditions, const Tt_Data_List& Expected,
                    const std::string& ExpectedList, const std::string& ExpectedError) {
        Tt_Data_List Rows;
        std::string Error;
        try {
            ExtractAddresses(Input, Output, Conditions, Months, Rows, Context);
        } catch (const ERegExpError& Failure) {
            Error = Failure.what();
        }
        EXPECT_EQ(Error, ExpectedError);
        // The error texts are compared first; once either side threw, no output or rows exist to
        // compare.
        if (!Error.empty() || !ExpectedError.empty())
            return;
        EXPECT_EQ(ReadBytes(Output), ExpectedList);
        // This is an ASSERT so that a count mismatch stops the run before the loop indexes past
        // the end of Expected.
        ASSERT_EQ(Rows.Count(), Expected.Count());
        for (int i = 0; i < Rows.Count(); ++i) {
            EXPECT_EQ(Rows[i].Address, Expected[i].Address) << "row " << i;
            EXPECT_EQ(Rows[i].Date, Expected[i].Date) << "row " << i;
            EXPECT_EQ(Rows[i].Detail, Expected[i].Detail) << "row " << i;
        }
    }

    // A row counts as dated when its Date text is non-empty.
    void Count(const Tt_Data_List& Rows) {
        RowsSeen += Rows.Count();
        for (int i = 0; i < Rows.Count(); ++i)
            DatedRowsSeen += !Rows[i].Date.empty();
    }

    // The inputs must give rows, and dates to some of them, or nothing was compared.
    void ExpectRowsAndDates() const {
        EXPECT_GT(RowsSeen, 0);
        EXPECT_GT(DatedRowsSeen, 0);
    }
};

TEST_F(DifferentialTest, GeneratedMail) {
    for (const uint64_t Seed : {1, 2, 3}) {
        SCOPED_TRACE(Seed);
        Compare(GeneratedMail(Seed, 60));
    }
    ExpectRowsAndDates();
}

TEST_F(DifferentialTest, RealLookingMail) {
    // The folder comes from the build as TAVRINE_FIXTURES_DIR. A fixture that cannot be read
    // compares as empty input.
    const std::string Dir = TAVRINE_FIXTURES_DIR;
    for (const char* Name : {"realmail.txt", "mail.txt", "log.txt"}) {
        SCOPED_TRACE(Name);
        Compare(ReadBytes(Dir + "/" + Name));
    }
    ExpectRowsAndDates();
}

TEST_F(DifferentialTest, JapaneseLinesInShiftJisJisAndEuc) {
    for (const uint64_t Seed : {11, 12}) {
        SCOPED_TRACE(Seed);
        Compare(JapaneseLines(Seed, 300));
    }
    ExpectRowsAndDates();
}

TEST_F(DifferentialTest, RandomInputs) {
    for (uint64_t Seed = 100; Seed < 112; ++Seed) {
        SCOPED_TRACE(Seed);
        Compare(RandomInput(Seed, 1500));
    }
    // Random bytes are only required to give rows: dated rows are not demanded here, unlike the
    // other tests.
    EXPECT_GT(RowsSeen, 0);
}

} // namespace
