/*
 * Tests address extraction end to end. Each test writes an input text to a temporary file, runs
 * ExtractAddresses with a set of conditions, and checks three things: the rows left in the list,
 * the CSV bytes written, and what the run reported through a recording context. The fixture owns
 * the file names, the month and row lists, the conditions and the context, and Run ties them
 * together for a run that must finish. The later tests go down a layer to the row list, the IPv4
 * text check, the history list and TInputText. TInputText hands out lines or line-aligned blocks
 * of a file, reading it in blocks of any size.
 */
#include "common/CodePage.h"
#include "common/LibCSV.h"
#include "common/LibDate.h"
#include "common/LibFile.h"
#include "tavrine/AddressRules.h"
#include "tavrine/InputText.h"
#include "tavrine/LongLineDetail.h"
#include "tavrine/RecognizeDate.h"
#include "tavrine/TRegExp.h"
#include "tavrine/UnitModule.h"
#include "tests/support/ExtractTestKit.h"
#include "tests/support/FileBytes.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace tavrine;

namespace {

// Context that records every call the extraction makes to it, so tests can check status texts,
// progress positions, repaints and the view count afterwards, and can ask for a stop after a set
// number of checks.
class TRecordingContext : public TExtractContext {
public:
    // Every date the run works out sees 2004/03/20 as today, so results do not depend on the day
    // the tests run.
    TFixedClock FixedClock{EncodeDate(2004, 3, 20)};
    int StopAfterLines = -1; // stop when this many stop checks were made
    // Mutable because StopRequested is const. It only counts while StopAfterLines is not negative,
    // so a test that runs again with the same context must reset it.
    mutable int StopChecks = 0;
    std::vector<std::string> Statuses;
    int ViewCount = 0;
    int Repaints = 0;
    bool Hidden = false;
    bool Show = true;

    const TClock& Clock() const override { return FixedClock; }
    bool StopRequested() const override {
        // The short-circuit leaves the counter alone when stops are off. With StopAfterLines = 1,
        // the first check sees 0 >= 1 and passes, leaving 1; the second sees 1 >= 1 and stops.
        return StopAfterLines >= 0 && StopChecks++ >= StopAfterLines;
    }
    void SetStatusText(const std::string& Text) override { Statuses.push_back(Text); }
    int ViewItemCount() const override { return ViewCount; }
    void SetViewItemCount(int Count) override { ViewCount = Count; }
    void RepaintView() override { ++Repaints; }
    void HideProgress() override { Hidden = true; }
    std::vector<long long> Progress;
    // Only the position is kept; the second argument is ignored.
    void SetProgress(long long Position, long long) override { Progress.push_back(Position); }
    // A test sets Show to false to check that no per-line status text is built.
    bool ShowsStatus() const override { return Show; }
};

// One extracted row as plain strings, so results compare with == and failure messages print them
// through the operator<< below.
struct Row {
    std::string Address, Date, Detail;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const Row& R) {
    return Out << "{" << R.Address << ", " << R.Date << ", " << R.Detail << "}";
}

class ExtractTest : public ::testing::Test {
protected:
    std::string Folder = TempDirectory();
    // Fresh names in the temporary folder for each test; TearDown removes both files.
    std::string Input = MakeTempFileName(Folder, "extract-in", ".txt");
    std::string Output = MakeTempFileName(Folder, "extract-out", ".csv");
    Tm_Month_List Months;
    Tt_Data_List Rows;
    TRecordingContext Context;
    TExtractConditions Conditions;

    void TearDown() override {
        ::unlink(Input.c_str());
        ::unlink(Output.c_str());
    }

    // Runs one extraction that must finish and copies whatever the run left in the fixture's row
    // list.
    std::vector<Row> Run(std::string_view Text) {
        WriteBytes(Input, Text);
        // EXPECT rather than ASSERT, so the rows are still returned and compared when the result
        // code is off.
        EXPECT_EQ(ExtractAddresses(Input, Output, Conditions, Months, Rows, Context),
                  ResultCodeNumber(TResultCode::Finished));
        std::vector<Row> Result;
        for (int i = 0; i < Rows.Count(); ++i)
            Result.push_back({std::string(Rows[i].Address), std::string(Rows[i].Date),
                              std::string(Rows[i].Detail)});
        return Result;
    }
};

// Selects relay header lines; the caret anchors the match at the line start.
const std::string Relay = "^Received: from";

// Two messages of three relay lines each, separated by two empty lines.
const std::string Mail = "Received: from a [10.0.0.1]\r\n"
                         "\tMon, 15 Mar 2004 10:00:00 +0900\r\n"
                         "Received: from b [10.0.0.2]\r\n"
                         "Received: from c [10.0.0.3]\r\n"
                         "\r\n"
                         "body 10.9.9.9\r\n"
                         "\r\n"
                         "\r\n"
                         "Received: from d [10.0.1.1]\r\n"
                         "Received: from e [10.0.1.2]\r\n"
                         "Received: from f [10.0.1.3]\r\n";

TEST_F(ExtractTest, RelayLevelsCountPerMessage) {
    Conditions.LineCondition = Relay;
    const struct {
        int Level;
        std::vector<std::string> Addresses;
    } Cases[] = {
        {0, {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.1.1", "10.0.1.2", "10.0.1.3"}},
        {1, {"10.0.0.1", "10.0.1.1"}},
        {2, {"10.0.0.1", "10.0.0.2", "10.0.1.1", "10.0.1.2"}},
        {3, {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.1.1", "10.0.1.2", "10.0.1.3"}},
    };
    // The same fixture row list serves every case, so each expected list holding only this level's
    // addresses shows that a run keeps no rows from the one before.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Level);
        Conditions.Level = C.Level;
        std::vector<std::string> Found;
        for (const Row& R : Run(Mail))
            Found.push_back(R.Address);
        EXPECT_EQ(Found, C.Addresses);
    }
}

// A single empty line keeps b in a's message, so b is its second relay line and level 1 drops it.
TEST_F(ExtractTest, OneEmptyLineDoesNotStartANewMessage) {
    Conditions.LineCondition = Relay;
    Conditions.Level = 1;
    const auto Rows = Run("Received: from a [10.0.0.1]\n\nReceived: from b [10.0.0.2]\n");
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_EQ(Rows[0].Address, "10.0.0.1");
}

// With no line condition, every line with an address gives a row. The first date fills the undated
// rows a and b above it. The second date finds no undated row at the end of the list, so it waits
// for the next selected line, c, and d stays undated.
TEST_F(ExtractTest, DatesFillBackwardsAndPendingDatesForwards) {
    Conditions.DateCondition = MonthDate;
    const auto Found = Run("a 10.0.0.1\n"
                           "b 10.0.0.2\n"
                           "Date: 15 Mar 2004\n"
                           "Date: 16 Mar 2004\n"
                           "c 10.0.0.3\n"
                           "d 10.0.0.4\n");
    const std::vector<Row> Expected = {
        {"10.0.0.1", "2004/03/15", "a 10.0.0.1"},
        {"10.0.0.2", "2004/03/15", "b 10.0.0.2"},
        // The pending date goes to the next selected line only.
        {"10.0.0.3", "2004/03/16", "c 10.0.0.3"},
        {"10.0.0.4", "", "d 10.0.0.4"},
    };
    EXPECT_EQ(Found, Expected);
    // Rows were added, so the view was repainted at least once.
    EXPECT_GT(Context.Repaints, 0);
}

// The date line is not a relay line, so it gives no row and only sets a pending date.
TEST_F(ExtractTest, SelectedLineEndsThePendingDate) {
    Conditions.LineCondition = Relay;
    Conditions.DateCondition = MonthDate;
    const auto Found = Run("Date: 15 Mar 2004\n"
                           "Received: from a [10.0.0.1]\n"
                           "Received: from b [10.0.0.2]\n");
    // The first relay line clears the pending date before its own rows are added.
    ASSERT_EQ(Found.size(), 2u);
    EXPECT_EQ(Found[0].Date, "");
    EXPECT_EQ(Found[1].Date, "");
}

TEST_F(ExtractTest, AddressTextsAreCheckedAndKeptAsFound) {
    const auto Found = Run("x 10.0.0.256 01.02.03.004 1.2.3.4.5 999.1.1.1 8.8.8.8\n");
    std::vector<std::string> Addresses;
    for (const Row& R : Found)
        Addresses.push_back(R.Address);
    EXPECT_EQ(Addresses, (std::vector<std::string>{"01.02.03.004", "1.2.3.4", "8.8.8.8"}));
}

// The dotted tail of an IPv6 address is no IPv4 address of its own; the mapped form
// "::ffff:a.b.c.d" is one.
TEST_F(ExtractTest, AnIPv4AddressInsideIPv6TextIsTakenOnlyInTheMappedForm) {
    // Expected rows: .57 from the bracketed mapped form, .58 with an upper-case prefix, .60 after
    // a plain word and one colon, and .61 with a port after it. The full IPv6 tail .55, the bare
    // "::" form .56 and the mapped tail .59 after further groups give none.
    const auto Found =
        Run("from 2001:db8:1:2:3:4:192.0.2.55 via ::192.0.2.56\n"
            "client [::ffff:192.0.2.57] and ::FFFF:192.0.2.58 but 1::ffff:192.0.2.59\n"
            "host:192.0.2.60 at 10:20:30 192.0.2.61:25\n");
    std::vector<std::string> Addresses;
    for (const Row& R : Found)
        Addresses.push_back(R.Address);
    EXPECT_EQ(Addresses,
              (std::vector<std::string>{"192.0.2.57", "192.0.2.58", "192.0.2.60", "192.0.2.61"}));
}

TEST_F(ExtractTest, OutputLinesSurviveACsvRoundTrip) {
    // Leading spaces and a tab, a comma, double quotes and a trailing space, all of which the CSV
    // writer must keep.
    const std::string Detail = Sjis("  \t名前, \"quoted\" 192.0.2.1 ");
    Run(Detail + "\r\nplain:192.0.2.2\r\n");
    // Expected: the detail is quoted with its inner quotes doubled and its spaces kept, the date
    // field is empty, and lines end in CR LF. The plain detail is written without quotes.
    const std::string Expected = "192.0.2.1,," + std::string("\"") +
                                 Sjis("  \t名前, \"\"quoted\"\" 192.0.2.1 ") +
                                 "\"\r\n192.0.2.2,,plain:192.0.2.2\r\n";
    const std::string Written = ReadBytes(Output);
    EXPECT_EQ(Written, Expected);
    TCSVList Csv;
    // Parses only the first written line, to show that the quoted detail reads back as the
    // original bytes.
    Csv.SetCSVLine(Written.substr(0, Written.find("\r\n")));
    ASSERT_EQ(Csv.Count(), 3);
    EXPECT_EQ(Csv.Field(0), "192.0.2.1");
    EXPECT_EQ(Csv.Field(1), "");
    EXPECT_EQ(Csv.Field(2), Detail);
}

TEST_F(ExtractTest, EmptyConditionsSearchEveryNonBlankLine) {
    // The whitespace-only line and the empty line give no rows. The last line has no line end and
    // is still read. Two addresses on one line give two rows with the same detail.
    const auto Found = Run("  \t \n1.1.1.1 2.2.2.2\n\n" + Sjis("日本 3.3.3.3"));
    const std::vector<Row> Expected = {{"1.1.1.1", "", "1.1.1.1 2.2.2.2"},
                                       {"2.2.2.2", "", "1.1.1.1 2.2.2.2"},
                                       {"3.3.3.3", "", Sjis("日本 3.3.3.3")}};
    EXPECT_EQ(Found, Expected);
    // The first status is the first searched line in brackets after its label, so the blank lines
    // produced no status. The last status is the closing text. The progress is hidden, and the
    // view count equals the row count.
    EXPECT_EQ(Context.Statuses.front(), Sjis("解析中 [1.1.1.1 2.2.2.2]"));
    EXPECT_EQ(Context.Statuses.back(), Sjis("完了"));
    EXPECT_TRUE(Context.Hidden);
    EXPECT_EQ(Context.ViewCount, 3);
}

TEST_F(ExtractTest, StatusTextIsNotBuiltWhenNobodyShowsIt) {
    // The per-line statuses are skipped, and only the closing text is set.
    Context.Show = false;
    Run("1.1.1.1\n");
    EXPECT_EQ(Context.Statuses, (std::vector<std::string>{Sjis("完了")}));
}

// A finished run with no rows still replaces the old output, leaving an empty file.
TEST_F(ExtractTest, NoAddressesGiveAnEmptyFile) {
    WriteBytes(Output, "old");
    EXPECT_TRUE(Run("nothing\r\nhere\r\n").empty());
    EXPECT_EQ(ReadBytes(Output), "");
}

TEST_F(ExtractTest, LineEndsAndTheFirstNul) {
    const auto Found = Run(std::string("1.1.1.1\r2.2.2.2\n3.3.3.3\r\n4.4.4.4\0 5.5.5.5\n", 38));
    std::vector<std::string> Details;
    for (const Row& R : Found)
        Details.push_back(R.Detail);
    EXPECT_EQ(Details, (std::vector<std::string>{"1.1.1.1", "2.2.2.2", "3.3.3.3", "4.4.4.4"}));
}

// A stop throws EExecSuspend, keeps the rows found so far and leaves the old output as it was, yet
// still sets the closing status.
TEST_F(ExtractTest, StopLeavesTheOldOutputAlone) {
    WriteBytes(Output, "old");
    // Through the counter above, the first check passes and the second stops, after the first
    // line's row.
    Context.StopAfterLines = 1;
    WriteBytes(Input, "1.1.1.1\n2.2.2.2\n3.3.3.3\n");
    EXPECT_THROW(ExtractAddresses(Input, Output, Conditions, Months, Rows, Context), EExecSuspend);
    EXPECT_EQ(ReadBytes(Output), "old");
    EXPECT_EQ(Rows.Count(), 1);
    EXPECT_EQ(Context.Statuses.back(), Sjis("完了"));

    // In the middle of many small blocks on several threads the stop is as exact.
    std::string Text;
    // i / 250 and i % 250 keep every octet at 249 or below and make 2000 distinct addresses, one
    // per line.
    for (int i = 0; i < 2000; ++i)
        Text += "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250) + "\n";
    WriteBytes(Input, Text);
    Conditions.Workers = 3;
    Conditions.BlockBytes = 64;
    Context.StopAfterLines = 1500;
    // The counter still holds the checks made by the first run.
    Context.StopChecks = 0;
    EXPECT_THROW(ExtractAddresses(Input, Output, Conditions, Months, Rows, Context), EExecSuspend);
    // Exactly 1500 rows even with three workers on 64-byte blocks: one row for each check that
    // passed.
    EXPECT_EQ(Rows.Count(), 1500);
    EXPECT_EQ(ReadBytes(Output), "old");
}

TEST_F(ExtractTest, ASearchThatRunsOutFailsOnlyWhenTheRunUsesIt) {
    // The date condition is searched ahead on every line, but a line that is passed over
    // and as long as the line before it is not searched by the run, so its failure
    // must not end the run.
    Conditions.LineCondition = Relay;
    // A nested quantifier that backtracks heavily on a run of a's that is not followed by the line
    // end. The test expects ERegExpError whenever the run has to match the runaway line.
    Conditions.DateCondition = "(a+)+$";
    const std::string Runaway = std::string(40, 'a') + "!";
    const std::string SameLength = "Received: from " + std::string(Runaway.size() - 15, 'x');
    ASSERT_EQ(SameLength.size(), Runaway.size());
    WriteBytes(Input, SameLength + "\n" + Runaway + "\n");
    EXPECT_NO_THROW(ExtractAddresses(Input, Output, Conditions, Months, Rows, Context));
    // A shorter relay line before the runaway line means the run searches it, and the failure ends
    // the run.
    WriteBytes(Input, "Received: from a\n" + Runaway + "\n");
    EXPECT_THROW(ExtractAddresses(Input, Output, Conditions, Months, Rows, Context), ERegExpError);
}

TEST_F(ExtractTest, FailuresWriteNoList) {
    WriteBytes(Output, "old");
    WriteBytes(Input, "1.1.1.1\n");
    // An unbalanced parenthesis. The error text is the condition's label followed by the pattern
    // as given.
    Conditions.LineCondition = "Received: (from";
    try {
        ExtractAddresses(Input, Output, Conditions, Months, Rows, Context);
        ADD_FAILURE() << "no error";
    } catch (const ERegExpError& E) {
        EXPECT_EQ(std::string(E.what()), Sjis("検索条件：") + "Received: (from");
    }
    EXPECT_EQ(Context.Statuses.back(), Sjis("完了"));
    // Cleared so that the next failures come from the files alone.
    Conditions.LineCondition.clear();
    EXPECT_THROW(
        ExtractAddresses(Folder + "/no-such-file", Output, Conditions, Months, Rows, Context),
        EFileError);
    // Both a missing output folder and an output name that is a folder give EFileError. After all
    // four failures the old output is untouched.
    EXPECT_THROW(ExtractAddresses(Input, Folder + "/no-such-folder/out.csv", Conditions, Months,
                                  Rows, Context),
                 EFileError);
    EXPECT_THROW(ExtractAddresses(Input, Folder, Conditions, Months, Rows, Context), EFileError);
    EXPECT_EQ(ReadBytes(Output), "old");
}

// Each condition set runs first with one worker as the baseline, then with three workers and
// blocks of 1, 13 and 200 bytes. Each of those runs must give the same rows, file bytes, progress
// positions and repaint count.
TEST_F(ExtractTest, WorkersAndBlockSizesChangeNothing) {
    // Relay headers, dates before and after the rows they date, Japanese text, blank
    // runs and every kind of line end, so that block seams fall everywhere.
    std::string Text;
    for (int i = 0; i < 40; ++i) {
        const std::string N = std::to_string(i);
        Text += "Received: from h" + N + " [10.1." + N + ".1] and 10.2." + N + ".2\r\n";
        // i % 28 + 1 keeps the day between 1 and 28, which is valid in both February and March.
        Text += "\tby mx; " + std::to_string(i % 28 + 1) + " Mar 2004 10:00\r\n";
        Text += "Received: from g [172.16.0." + N + "]\n";
        Text += Sjis("本文の行 ") + "192.0.2." + N + Sjis(" です") + "\r";
        // Otherwise the body line's CR and this LF form one CR LF. Every third time the CR is
        // followed by two CR LF pairs instead, which gives two empty lines that start a new
        // message.
        Text += i % 3 == 0 ? "\r\n\r\n" : "\n";
        Text += "Date: " + std::to_string(i % 28 + 1) + " Feb 2004\r\n";
        // Texts that are rejected or kept with leading zeros, repeated in every message.
        Text += "see 1.2.3.4567 and 10.0.0.256, 01.02.03.004\n";
    }
    // The fields in order are line condition, date condition and level.
    const TExtractConditions Cases[] = {
        {"", "", 0},
        {Relay, MonthDate, 1},
        {"", MonthDate, 0},
        {Relay, "", 2},
    };
    for (const TExtractConditions& Case : Cases) {
        SCOPED_TRACE(Case.LineCondition + " / " + Case.DateCondition);
        // Copying the case also resets the workers and block size, so those are set after it.
        Conditions = Case;
        Conditions.Workers = 1;
        const std::vector<Row> Expected = Run(Text);
        const std::string ExpectedFile = ReadBytes(Output);
        const std::vector<long long> ExpectedProgress = Context.Progress;
        const int ExpectedRepaints = Context.Repaints;
        ASSERT_FALSE(Expected.empty());
        for (const std::size_t BlockBytes : {1, 13, 200}) {
            SCOPED_TRACE(BlockBytes);
            Conditions.Workers = 3;
            Conditions.BlockBytes = BlockBytes;
            Context.Progress.clear();
            Context.Repaints = 0;
            EXPECT_EQ(Run(Text), Expected);
            EXPECT_EQ(ReadBytes(Output), ExpectedFile);
            EXPECT_EQ(Context.Progress, ExpectedProgress);
            EXPECT_EQ(Context.Repaints, ExpectedRepaints);
        }
        // The context keeps adding across runs, so both records are cleared before the next
        // baseline.
        Context.Progress.clear();
        Context.Repaints = 0;
    }
}

TEST_F(ExtractTest, ALineOfManyAddressesIsKeptOnce) {
    std::string Line;
    for (int i = 0; i < 100; ++i)
        Line += "1.1.1.1 ";
    EXPECT_EQ(Run(Line + "\n" + Line + "end\n").size(), 200u);
    // Each line's detail is stored once however many rows use it: 800 + 803 = 1603 bytes.
    EXPECT_EQ(Rows.DetailBytes(), 2 * Line.size() + 3);
    // Rows of the same line point at the same bytes.
    EXPECT_EQ(Rows[0].Detail.data(), Rows[99].Detail.data());
    EXPECT_EQ(Rows[199].Detail, Line + "end");
}

// A line longer than the whole-line bound: every row keeps its address with at most
// kDetailContextBytes on either side, cut between characters and marked where the line
// goes on, so that the list grows with the line and not with its square.
TEST_F(ExtractTest, ALongLineKeepsOnlyTheTextAroundEachAddress) {
    // More than kDetailContextBytes between two addresses: one address in each detail.
    const std::string Unit = Sjis("送信元あいうえおかきくけこさしすせそ ") + "10.0.0.1" +
                             Sjis(" ｶﾀｶﾅ、たちつてとなにぬねの");
    std::string Line;
    // The line is whole units, so Count below is exact.
    while (Line.size() <= kWholeLineBytes * 4)
        Line += Unit;
    const std::size_t Count = Line.size() / Unit.size();
    // Where the address sits in each unit, used to find row i's address in the whole line.
    const std::size_t Offset = Unit.find("10.0.0.1");
    const auto Found = Run(Line + "\r\nshort 10.0.0.2 line\r\n");
    ASSERT_EQ(Found.size(), Count + 1);
    std::size_t Listed = 0;
    for (std::size_t i = 0; i < Count; ++i) {
        SCOPED_TRACE(i);
        const std::string& Detail = Found[i].Detail;
        std::string Body = Detail;
        const bool CutBefore = Body.starts_with(kCutMark), CutAfter = Body.ends_with(kCutMark);
        if (CutBefore)
            Body.erase(0, kCutMark.size());
        if (CutAfter)
            Body.resize(Body.size() - kCutMark.size());
        const std::size_t At = Body.find("10.0.0.1");
        ASSERT_NE(At, std::string::npos);
        EXPECT_LE(At, kDetailContextBytes);
        EXPECT_LE(Body.size() - At - 8, kDetailContextBytes);
        // Only the first row's text reaches the start of the line, and only the last row's text
        // reaches its end.
        EXPECT_EQ(CutBefore, i > 0);
        EXPECT_EQ(CutAfter, i + 1 < Count);
        // The text around is a piece of the line at the address's own place, whole
        // characters only (so it reads back unchanged).
        EXPECT_EQ(Line.substr(i * Unit.size() + Offset - At, Body.size()), Body);
        EXPECT_EQ(Utf8ToSjis(SjisToUtf8(Body)), Body);
        Listed += Detail.size();
    }
    EXPECT_EQ(Found[Count].Detail, "short 10.0.0.2 line");
    // Each row holds at most the context on both sides, the address and two cut marks, so the
    // total grows with Count and not with the line length squared.
    EXPECT_LT(Listed, Count * (2 * kDetailContextBytes + 8 + 2 * kCutMark.size()) + 1);
    EXPECT_LT(ReadBytes(Output).size(), Count * 120 + 100);
}

TEST_F(ExtractTest, AStopInsideALongLineIsHonouredBeforeItsEnd) {
    std::string Line;
    for (int i = 0; i < 20000; ++i)
        Line += "10.0." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + " ";
    WriteBytes(Input, Line + "\n");
    WriteBytes(Output, "old");
    Context.StopAfterLines = 1; // the check before the line passes, the next one stops
    EXPECT_THROW(ExtractAddresses(Input, Output, Conditions, Months, Rows, Context), EExecSuspend);
    // Some rows but not all, so the stop was seen partway through the line.
    EXPECT_GT(Rows.Count(), 0);
    EXPECT_LT(Rows.Count(), 20000);
    EXPECT_EQ(ReadBytes(Output), "old");
}

TEST_F(ExtractTest, HugeDetailCopiesEndTheRunInsteadOfMemory) {
    // A limit on the detail bytes the row list may hold.
    Conditions.DetailBytesLimit = 1000;
    std::string Text;
    // Each line is its own 19- or 20-byte detail, 1990 bytes in all, well over the limit.
    for (int i = 0; i < 100; ++i)
        Text += "line " + std::to_string(i) + " from 1.1.1.1\n";
    WriteBytes(Input, Text);
    WriteBytes(Output, "old");
    EXPECT_THROW(ExtractAddresses(Input, Output, Conditions, Months, Rows, Context),
                 std::runtime_error);
    EXPECT_EQ(ReadBytes(Output), "old");
    // The list never passes the limit, even on the run it ends.
    EXPECT_LE(Rows.DetailBytes(), 1000u);
}

// FillDates dates the undated rows at the end of the list, back to the last dated row, and reports
// whether it dated any. Here it dates the last two rows, the first row stays undated, and an empty
// list returns false.
TEST(Tt_Data_List, FillDatesStopsAtTheFirstDatedRow) {
    Tt_Data_List Rows;
    EXPECT_FALSE(Rows.FillDates("2004/03/15"));
    Rows.AddRow("1", "", "");
    Rows.AddRow("2", "2004/01/01", "");
    Rows.AddRow("3", "", "");
    Rows.AddRow("4", "", "");
    EXPECT_TRUE(Rows.FillDates("2004/03/15"));
    EXPECT_EQ(Rows[0].Date, "");
    EXPECT_EQ(Rows[1].Date, "2004/01/01");
    EXPECT_EQ(Rows[2].Date, "2004/03/15");
    EXPECT_EQ(Rows[3].Date, "2004/03/15");
    // The last row is now dated, so nothing is left to fill.
    EXPECT_FALSE(Rows.FillDates("2004/03/16"));
}

// Without force, the view is refreshed only once ten rows are there. A forced call does refresh,
// but not when no row was added since the last refresh. The return value tells whether it
// refreshed.
TEST(Tt_Data_List, RefreshViewEveryTenRowsUnlessForced) {
    Tt_Data_List Rows;
    TRecordingContext Context;
    for (int i = 0; i < 9; ++i)
        Rows.AddRow("a", "", "");
    EXPECT_FALSE(Rows.RefreshView(Context, false));
    EXPECT_TRUE(Rows.RefreshView(Context, true));
    EXPECT_EQ(Context.ViewCount, 9);
    EXPECT_FALSE(Rows.RefreshView(Context, true));
    Rows.AddRow("a", "", "");
    EXPECT_TRUE(Rows.RefreshView(Context, false));
    EXPECT_EQ(Context.ViewCount, 10);
}

// Leading zeros of any length and a leading space are accepted. Missing or extra parts, an empty
// part, a sign, and values above 255 are rejected.
TEST(IsIPv4Text, FourOctetsOfZeroTo255) {
    const struct {
        const char* Text;
        bool Expected;
    } Cases[] = {
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"01.02.03.004", true},
        {"10.0.0.256", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"1..2.3", false},
        {"1.2.3.", false},
        {"", false},
        {" 1.2.3.4", true},
        {"1.2.3.-1", false},
        {"0000000001.2.3.4", true},
        {"99999999999.1.1.1", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(IsIPv4Text(C.Text), C.Expected);
    }
}

// The name comes back trimmed of spaces and tabs and goes to the front. After 21 names the list
// holds 20, with the oldest gone.
TEST(UpdateHistory, NewestFirstAtMostTwentyWithoutDuplicates) {
    std::vector<std::string> History;
    for (int i = 0; i < 21; ++i) {
        std::string Name(1, 'p');
        Name += std::to_string(i);
        EXPECT_EQ(UpdateHistory("  " + Name + "\t", History), Name);
    }
    ASSERT_EQ(History.size(), 20u);
    EXPECT_EQ(History.front(), "p20");
    EXPECT_EQ(History.back(), "p1"); // p0, the oldest, is gone
    // A name differing only in case replaces the old entry, so the count stays at 20.
    EXPECT_EQ(UpdateHistory("P5", History), "P5");
    EXPECT_EQ(History.size(), 20u);
    EXPECT_EQ(History.front(), "P5");
    EXPECT_EQ(std::count(History.begin(), History.end(), "p5"), 0);
    // A blank name returns empty and leaves the list as it was.
    EXPECT_EQ(UpdateHistory("   ", History), "");
    EXPECT_EQ(History.front(), "P5");
}

// Each text is read in blocks of 1, 2, 3 and 5 bytes and one of 1 MiB. A final line end adds no
// empty line, CR CR LF gives one empty line, and a NUL ends the text. Size still counts every byte
// of the file.
TEST(TInputText, HandsOutTheLinesOfTheText) {
    const std::string Name = MakeTempFileName(TempDirectory(), "input", ".txt");
    const struct {
        std::string Text;
        std::vector<std::string> Lines;
    } Cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\n\n", {"", ""}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {std::string("a\nb\0c\nd", 7), {"a", "b"}},
        {std::string("\0abc", 4), {}},
    };
    for (const auto& C : Cases) {
        WriteBytes(Name, C.Text);
        for (const std::size_t BlockBytes : {1, 2, 3, 5, 1 << 20}) {
            SCOPED_TRACE(testing::PrintToString(C.Text) + " in blocks of " +
                         std::to_string(BlockBytes));
            TInputText Input(Name, BlockBytes);
            std::vector<std::string> Lines;
            std::string_view Line;
            while (Input.NextLine(Line))
                Lines.emplace_back(Line);
            EXPECT_EQ(Lines, C.Lines);
            EXPECT_EQ(Input.Size(), static_cast<int64_t>(C.Text.size()));
        }
    }
    // A CR LF split by the end of a block is one line end; a long line spans blocks.
    std::string Big(TInputText::BlockSize - 1, 'x');
    Big += "\r\n" + std::string(3 * TInputText::BlockSize, 'y') + "\rz";
    WriteBytes(Name, Big);
    TInputText Input(Name);
    std::string_view Line;
    ASSERT_TRUE(Input.NextLine(Line));
    EXPECT_EQ(Line.size(), TInputText::BlockSize - 1);
    ASSERT_TRUE(Input.NextLine(Line));
    EXPECT_EQ(Line.size(), 3 * TInputText::BlockSize);
    ASSERT_TRUE(Input.NextLine(Line));
    EXPECT_EQ(Line, "z");
    EXPECT_FALSE(Input.NextLine(Line));
    ::unlink(Name.c_str());
}

TEST(TInputText, BlockSeamsSplitNoLine) {
    // With blocks of a byte or two, their seams fall on every kind of place, CR LF pairs
    // and the first NUL included.
    const std::string Name = MakeTempFileName(TempDirectory(), "input", ".txt");
    const std::string Pattern = "a\r\nb\rc\n\r\n\rdd";
    // Sizes from 30 to 77 in steps of 3 cut the pattern at different places. Even sizes also put a
    // NUL 12 bytes before the end.
    for (std::size_t Size = 30; Size < 80; Size += 3) {
        std::string Text;
        while (Text.size() < Size)
            Text += Pattern;
        Text.resize(Size);
        if (Size % 2 == 0)
            Text[Size - 12] = '\0';
        WriteBytes(Name, Text);
        std::vector<std::string> Expected;
        // The expected lines come from NextLineOf over the text before the first NUL, read in one
        // piece.
        const std::string_view Before(
            Text.data(), Text.find('\0') == std::string::npos ? Text.size() : Text.find('\0'));
        std::size_t Pos = 0;
        std::string_view Line;
        while (NextLineOf(Before, Pos, Line))
            Expected.emplace_back(Line);
        for (const std::size_t BlockBytes : {1, 2, 3}) {
            SCOPED_TRACE(testing::PrintToString(Text) + " blocks " + std::to_string(BlockBytes));
            TInputText Input(Name, BlockBytes);
            std::vector<std::string> Lines;
            while (Input.NextLine(Line))
                Lines.emplace_back(Line);
            EXPECT_EQ(Lines, Expected);
        }
    }
    ::unlink(Name.c_str());
}

// NextBlock hands out the file in pieces with their byte offsets. Joined, they give back the whole
// file, and each piece but the last ends in a line end without splitting a CR LF.
TEST(TInputText, BlocksEndWithTheirLines) {
    const std::string Name = MakeTempFileName(TempDirectory(), "input", ".txt");
    const std::string Text = "ab\r\ncd\ref\n\r\n\rgh\r\r\nij";
    WriteBytes(Name, Text);
    for (const std::size_t BlockBytes : {1, 2, 3, 4, 7}) {
        SCOPED_TRACE(BlockBytes);
        TInputText Input(Name, BlockBytes);
        std::string Block, Joined;
        std::vector<std::string> Blocks;
        // Starts at -1 so the first check shows that NextBlock set the offset to 0.
        int64_t Offset = -1;
        while (Input.NextBlock(Block, Offset)) {
            EXPECT_EQ(Offset, static_cast<int64_t>(Joined.size()));
            Blocks.push_back(Block);
            Joined += Block;
        }
        // Nothing lost or repeated, and no block ends inside a line or a CR LF pair.
        EXPECT_EQ(Joined, Text);
        for (std::size_t i = 0; i + 1 < Blocks.size(); ++i) {
            const char Last = Blocks[i].back();
            EXPECT_TRUE(Last == '\n' || Last == '\r') << testing::PrintToString(Blocks[i]);
            EXPECT_FALSE(Last == '\r' && Blocks[i + 1].front() == '\n');
        }
    }
    ::unlink(Name.c_str());
}

TEST(TInputText, PipeIsReadWhole) {
    int Fds[2];
    ASSERT_EQ(::pipe(Fds), 0);
    // The write end is closed before reading, so the reader meets the end of input after these
    // five bytes.
    ASSERT_EQ(::write(Fds[1], "a\r\nb\n", 5), 5);
    ::close(Fds[1]);
    TInputText Input("/dev/fd/" + std::to_string(Fds[0]));
    ::close(Fds[0]);
    // A pipe has no file size, yet Size reports the five bytes written.
    EXPECT_EQ(Input.Size(), 5);
    std::string_view Line;
    ASSERT_TRUE(Input.NextLine(Line));
    EXPECT_EQ(Line, "a");
    ASSERT_TRUE(Input.NextLine(Line));
    EXPECT_EQ(Line, "b");
    EXPECT_FALSE(Input.NextLine(Line));
}

} // namespace
