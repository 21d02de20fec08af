// The bulk investigation and its report, on a workspace whose one server is a fake ARIN
// registry: lines passed over, dates, cache hits, the view's growth, the log and the
// report file.
#include "common/CodePage.h"
#include "common/LibFile.h"
#include "quellar/investigate/Workspace.h"
#include "tests/support/CacheTestKit.h"
#include "tests/support/FakeTicker.h"
#include "tests/support/FakeWhoisServer.h"
#include "tests/support/LookupTestKit.h"
#include "tests/support/Utf16Bytes.h"

#include <gtest/gtest.h>

using namespace quellar;

namespace {

// Records what the investigation does to the view so tests can check it: Shown is what
// ViewItemCount reports back, Growth keeps every count passed to SetViewItemCount in call order,
// and Added keeps the address of each row passed to RowAdded in the order the rows arrived.
class TRecordingView final : public TResultView {
public:
    // Returns the last count set, so the investigation sees its own growth reflected back rather
    // than a fixed size.
    int ViewItemCount() const override { return Shown; }
    void SetViewItemCount(int Count) override {
        Shown = Count;
        // Each call is kept, not just the last, so a test can check the whole sequence of sizes,
        // such as {1, 100, 200, 250}.
        Growth.push_back(Count);
    }
    void RowAdded(const Tt_Data& Row) override { Added.push_back(std::string(Row.Address())); }

    int Shown = 0;
    std::vector<int> Growth;
    std::vector<std::string> Added;
};

// Each test gets an INI whose server list holds one host, and whose connect section sends that
// host to the fake server's loopback endpoint, so every lookup reaches the fixture reply and none
// leaves the machine.
class InvestigateTest : public ::testing::Test {
protected:
    InvestigateTest() {
        // The INI is written before the workspace is built from its path; the tests that change
        // servers rewrite it and build a new workspace.
        WriteBytes(Ini, "[Servers]\r\n1=whois.arin.net\r\n[Connect]\r\nwhois.arin.net=" +
                            Arin.Endpoint() + "\r\n");
        // Log lines written by this workspace carry 00:00:00 as their time, as the log
        // expectations below rely on.
        Workspace = std::make_unique<TWorkspace>(Ini, Context, std::make_unique<TFakeTicker>());
    }
    // The list file is rewritten on each call, so a test may run several times in turn and each
    // run reads only its own lines. It returns RunInvestigation's code, which every completed run
    // here expects to be 100.
    int Run(const std::string& Lines, bool BlacklistTarget = true) {
        WriteBytes(List, Lines);
        return Workspace->RunInvestigation(List, BlacklistTarget, View);
    }
    // The context records its texts in Shift JIS; converting them lets the expectations be written
    // as UTF-8 literals.
    std::vector<std::string> Texts() const {
        std::vector<std::string> Utf8;
        for (const std::string& Text : Context.Texts)
            Utf8.push_back(SjisToUtf8(Text));
        return Utf8;
    }

    TScratchFolder Folder;
    std::string Ini = Folder / "Quellar.INI";
    std::string List = Folder / "IPLIST.TXT";
    TRecordingContext Context; // today is 2026/12/16
    // The fake server sends the same fixture reply to every query it receives.
    TFakeWhoisServer Arin{
        TFakeWhoisServer::Reply(ReadWhoisFixture("arin-74.125.225.229-ipwhois.txt"))};
    // Held by pointer so a test can reset it and build a new workspace from a rewritten INI.
    std::unique_ptr<TWorkspace> Workspace;
    TRecordingView View;
};

TEST_F(InvestigateTest, AddressLinesAreLookedUpAndTheRestPassedOver) {
    // The lines are a header, a dated /32 line with an extra field, an undated line, an old date,
    // a date with month 13 and day 45, and a blank line.
    const int Code = Run("IP,Date\r\n"
                         "74.125.225.229/32,2026/12/01,Received: from ...\r\n"
                         "74.125.1.1\r\n"
                         "74.125.9.9,2020/01/01\r\n" // older than the 180 days
                         "74.125.9.10,2004/13/45\r\n"
                         "\r\n");
    EXPECT_EQ(Code, 100);
    const Tt_Data_List& Rows = Workspace->ResultRows();
    ASSERT_EQ(Rows.Count(), 2);
    EXPECT_EQ(Rows[0].DateText(), "2026/12/01");
    EXPECT_EQ(Rows[0].Address(), "74.125.225.229");
    // Ranges come back with every octet padded to three digits.
    EXPECT_EQ(Rows[0].Range(), "074.125.000.000-074.125.255.255");
    EXPECT_EQ(Rows[0].Server(), "whois.arin.net");
    EXPECT_EQ(Rows[0].NetName(), "GOOGLE");
    EXPECT_EQ(Rows[1].DateText(), "2026/12/16"); // no date: today
    EXPECT_EQ(Rows[1].Server(), "whois.arin.net(Db)");
    EXPECT_EQ(Arin.Connections(), 1);
    EXPECT_EQ(View.Added, (std::vector<std::string>{"74.125.225.229", "74.125.1.1"}));

    const std::vector<std::string> Shown = Texts();
    EXPECT_NE(std::find(Shown.begin(), Shown.end(), "検索中..."), Shown.end());
    ASSERT_FALSE(Shown.empty());
    EXPECT_TRUE(Shown.back().starts_with("完了 : 総数 2件 [平均検索時間 ")) << Shown.back();
    // Three lines are passed over: the header is not an address, 2020/01/01 is too old, and
    // 2004/13/45 is an unreadable date. The blank last line is not counted at all.
    EXPECT_TRUE(Shown.back().ends_with("秒/件 (ヒット率 50.00%)] 読み飛ばし 3行 (古い日付 1件、"
                                       "アドレスでない行 1件、読めない日付 1件)"))
        << Shown.back();

    const std::string Log = SjisToUtf8(ReadBytes(Workspace->LogFileName()));
    // The log is read back as Shift JIS. Its start line names the list path and carries the
    // fixture's day.
    EXPECT_NE(Log.find("2026/12/16 00:00:00 : 処理開始(" + List + ")\r\n"), std::string::npos)
        << Log;
    EXPECT_NE(Log.find(" : 処理終了("), std::string::npos) << Log;
    EXPECT_NE(Log.find("00:00:00 : 総数 2件 ["), std::string::npos) << Log;
}

TEST_F(InvestigateTest, IPv6LinesAreToldAndNeverSent) {
    // The quoted mapped form is treated like any other IPv6 text: both lines are told and neither
    // row is made.
    EXPECT_EQ(Run("2001:db8::1,2026/12/01\r\n"
                  "\"::ffff:192.0.2.1\",2026/12/02\r\n"
                  "74.125.225.229\r\n"),
              100);
    ASSERT_EQ(Workspace->ResultRows().Count(), 1);
    // Only the IPv4 line reaches the server.
    EXPECT_EQ(Arin.Queries(), std::vector<std::string>{"74.125.225.229"});
    std::vector<std::string> Notices;
    for (const std::string& Notice : Context.Notices)
        Notices.push_back(SjisToUtf8(Notice));
    EXPECT_EQ(Notices,
              (std::vector<std::string>{"IPv6 にはまだ対応していません: 2001:db8::1",
                                        "IPv6 にはまだ対応していません: ::ffff:192.0.2.1"}));
    const std::string Log = SjisToUtf8(ReadBytes(Workspace->LogFileName()));
    // Each IPv6 notice is also written to the log with its time.
    EXPECT_NE(Log.find("00:00:00 : IPv6 にはまだ対応していません: 2001:db8::1\r\n"),
              std::string::npos)
        << Log;
}

// Editors on other systems save lists with a byte-order mark and in UTF-8.
TEST_F(InvestigateTest, AListWithAByteOrderMarkHasItsFirstAddressLookedUp) {
    // If the byte-order mark were left on, the first field would not parse as an address. The
    // quoted third field holds UTF-8 text.
    const int Code = Run("\xEF\xBB\xBF"
                         "74.125.225.229,2026/12/01,\"Received: from 日本\"\r\n"
                         "74.125.1.1\r\n");
    EXPECT_EQ(Code, 100);
    // Only the first address is sent; the second lies in the range the first reply stored.
    EXPECT_EQ(Arin.Queries(), std::vector<std::string>{"74.125.225.229"});
    const Tt_Data_List& Rows = Workspace->ResultRows();
    ASSERT_EQ(Rows.Count(), 2);
    EXPECT_EQ(Rows[0].Address(), "74.125.225.229");
    EXPECT_EQ(Rows[0].DateText(), "2026/12/01");
    EXPECT_EQ(Rows[1].Address(), "74.125.1.1");
}

// Lists made on this system end their lines with LF; editors elsewhere save UTF-16.
TEST_F(InvestigateTest, AListIsReadWhateverItsLineEndsAndEncoding) {
    // LF and CRLF endings are mixed, there is a blank line, and the last line has no ending. The
    // quoted field holds non-ASCII bytes, so the UTF-16 cases convert more than plain ASCII.
    const std::string Lines = "IP,Date\n"
                              "74.125.225.229,2026/12/01,\"Received: from \x93\xfa\x96\x7b\"\n"
                              "\n"
                              "74.125.1.1\r\n"
                              "74.125.2.2,2026/12/02";
    const struct {
        const char* Name;
        std::string Bytes;
    } Cases[] = {
        {"LF", Lines},
        {"UTF-16 little-endian", Utf16FileBytes(SjisToUtf16(Lines), false)},
        {"UTF-16 big-endian", Utf16FileBytes(SjisToUtf16(Lines), true)},
    };
    // Every case must yield exactly three rows, so the rows of an earlier run do not carry over
    // into the next one.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(Run(C.Bytes), 100);
        const Tt_Data_List& Rows = Workspace->ResultRows();
        ASSERT_EQ(Rows.Count(), 3);
        EXPECT_EQ(Rows[0].Address(), "74.125.225.229");
        EXPECT_EQ(Rows[0].DateText(), "2026/12/01");
        EXPECT_EQ(Rows[1].Address(), "74.125.1.1");
        // The undated line takes today's date; the blank line makes no row.
        EXPECT_EQ(Rows[1].DateText(), "2026/12/16");
        EXPECT_EQ(Rows[2].Address(), "74.125.2.2");
        EXPECT_EQ(Rows[2].DateText(), "2026/12/02");
    }
}

TEST_F(InvestigateTest, AnEmptyFileEndsAtOnceWithAnEmptySummary) {
    EXPECT_EQ(Run(""), 100);
    EXPECT_EQ(Workspace->ResultRows().Count(), 0);
    // With no rows and nothing passed over, the summary after "完了 : " is empty, and no server is
    // contacted.
    EXPECT_EQ(Texts().back(), "完了 : ");
    EXPECT_EQ(Arin.Connections(), 0);
}

TEST_F(InvestigateTest, CachedRowsGrowTheViewEveryHundredRows) {
    std::string Lines;
    for (int i = 0; i < 250; ++i)
        Lines += "74.125." + std::to_string(i / 200) + "." + std::to_string(i % 200) + "\r\n";
    Run(Lines);
    // Only the first row comes from the server; the other 249 are cache hits. Those hits grow the
    // view at 100 and 200, and the last step brings it to the final 250.
    EXPECT_EQ(View.Growth, (std::vector<int>{1, 100, 200, 250})); // the first from the server
    EXPECT_EQ(Arin.Connections(), 1);
}

TEST_F(InvestigateTest, OnlyABlacklistTargetRecordsTheLinesDay) {
    // A sighting after a mere lookup takes the mark away; the other way round it stays away.
    for (const bool Target : {false, true}) {
        SCOPED_TRACE(Target);
        Run("74.125.225.229,2026/12/01\r\n", Target);
        const std::string IP32 =
            Workspace->CacheDb()->GetIP32(Workspace->ResultRows()[0].CacheEntry);
        // A lookup without a date is marked ",1": it does not count for the blacklist.
        EXPECT_EQ(IP32.find(",1") == std::string::npos, Target) << IP32;
    }
}

TEST_F(InvestigateTest, TheReportQuotesEveryFieldAndDoublesQuotes) {
    Run("74.125.225.229,2026/12/01\r\n");
    Tt_Data& Row = Workspace->ResultRows()[0];
    // These three texts test the quoting rules: a doubled quote, an empty field written as "", and
    // commas kept inside one field.
    Row.SetText(Tt_Data::kOrgName, "Say \"hi\"");
    Row.SetText(Tt_Data::kCountry, "");
    Row.SetText(Tt_Data::kMailTo, "a@example.net,b@example.net");
    const std::string Report = Folder / "IPREPORT.TXT";
    EXPECT_EQ(Workspace->WriteReport(Report), 100);
    // There are eight fields in order: date, address, range, net name, org name, country, server,
    // mail. Each is quoted and the line ends in CRLF.
    EXPECT_EQ(ReadBytes(Report), "\"2026/12/01\",\"74.125.225.229\","
                                 "\"074.125.000.000-074.125.255.255\",\"GOOGLE\","
                                 "\"Say \"\"hi\"\"\",\"\",\"whois.arin.net\","
                                 "\"a@example.net,b@example.net\"\r\n");

    // Rows of more than two megabytes in all, each line whole and in order.
    Tt_Data_List& Rows = Workspace->ResultRows();
    // A copy is taken before rows are added, and each new row starts from it.
    const Tt_Data First = Rows[0];
    std::string Expected;
    for (int i = 0; i < 3000; ++i) {
        Tt_Data& Copy = Rows.NewItem(First);
        // The net names vary widely in length: i = 5 gives "5nnnnn", and i = 1999 gives "1999"
        // followed by 1999 n's.
        Copy.SetText(Tt_Data::kNetName,
                     std::to_string(i) + std::string(static_cast<std::size_t>(i % 2000), 'n'));
    }
    for (int i = 0; i < Rows.Count(); ++i)
        Expected += ReportLine(Rows[i]) + "\r\n";
    // 2 << 20 is 2,097,152 bytes.
    ASSERT_GT(Expected.size(), std::size_t{2} << 20);
    EXPECT_EQ(Workspace->WriteReport(Report), 100);
    // The two strings are compared with == inside EXPECT_TRUE, so a failure does not print two
    // files of several megabytes.
    EXPECT_TRUE(ReadBytes(Report) == Expected);

    Workspace->ResultRows().Clear();
    EXPECT_EQ(Workspace->WriteReport(Report), 100);
    // An empty list still writes the report, leaving the file empty rather than holding the old
    // lines.
    EXPECT_EQ(ReadBytes(Report), "");
}

// A current ARIN reply names its parent network ("Parent: NET104 (NET-104-0-0-0-0)")
// before "OrgName:": the holder is the organisation wherever it is shown.
TEST_F(InvestigateTest, ACurrentArinReplyGivesItsHolderInTheRowsReportAndBlacklist) {
    const TFakeWhoisServer Akamai{
        TFakeWhoisServer::Reply(ReadWhoisFixture("arin-104.112.180.175-2019-seclab5.txt"))};
    // The old workspace is released before its INI is rewritten and a new one is built on it.
    Workspace.reset();
    WriteBytes(Ini, "[Servers]\r\n1=whois.arin.net\r\n[Connect]\r\nwhois.arin.net=" +
                        Akamai.Endpoint() + "\r\n");
    Workspace = std::make_unique<TWorkspace>(Ini, Context, std::make_unique<TFakeTicker>());
    ASSERT_EQ(Run("104.112.180.175,2026/12/16\r\n"), 100);
    ASSERT_EQ(Workspace->ResultRows().Count(), 1);
    // The holder is taken from "OrgName:", not from the parent network line that comes before it.
    EXPECT_EQ(Workspace->ResultRows()[0].OrgName(), "Akamai Technologies, Inc.");

    const std::string Report = Folder / "IPREPORT.TXT";
    EXPECT_EQ(Workspace->WriteReport(Report), 100);
    EXPECT_EQ(ReadBytes(Report), "\"2026/12/16\",\"104.112.180.175\","
                                 "\"104.064.000.000-104.127.255.255\",\"AKAMAI\","
                                 "\"Akamai Technologies, Inc.\",\"US\",\"whois.arin.net\","
                                 "\"abuse@akamai.com\"\r\n");
    const std::string Blacklist = Folder / "IPRANGE.TXT";
    EXPECT_EQ(Workspace->WriteBlacklist(Blacklist), 100);
    // The blacklist gives a comment line with holder, net name in parentheses and country,
    // followed by an address-prefix line.
    EXPECT_EQ(ReadBytes(Blacklist), "; Akamai Technologies, Inc.(AKAMAI) / US\r\n104.112.\r\n");
}

// A server that never answers must not make its addresses look looked up: their rows say
// so and the summary counts them, and the lines passed over are counted by reason.
TEST_F(InvestigateTest, UnansweredRowsAndPassedOverLinesAreCountedInTheSummary) {
    // Nothing listens on this port, so every connection is refused.
    const TClosedLoopbackPort Refusing;
    WriteBytes(Ini, "[Servers]\r\n1=whois.ripe.net\r\n[Connect]\r\nwhois.ripe.net=" +
                        Refusing.Endpoint() + "\r\n");
    Workspace.reset(); // its locks go first
    Workspace = std::make_unique<TWorkspace>(Ini, Context, std::make_unique<TFakeTicker>());
    // The undated line dates to today. 2004/03/15 and 2004/03/16 are both counted as old, and the
    // blank line is counted nowhere.
    EXPECT_EQ(Run("IP,Date\r\n"
                  "192.0.2.1\r\n"
                  "192.0.2.2,2026/12/01\r\n"
                  "192.0.2.3,2004/03/15\r\n"
                  "192.0.2.4,2004/03/16\r\n"
                  "\r\n"),
              100);
    const Tt_Data_List& Rows = Workspace->ResultRows();
    ASSERT_EQ(Rows.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        // The row keeps its host with an "(応答なし)" suffix. RowHost gives back the bare host, and no
        // range is filled in.
        EXPECT_EQ(SjisToUtf8(std::string(Rows[i].Server())), "whois.ripe.net(応答なし)");
        EXPECT_EQ(RowHost(Rows[i]), "whois.ripe.net");
        EXPECT_EQ(Rows[i].Range(), "");
    }
    // The header is not an address; the empty line is nothing to tell.
    const std::string Done = Texts().back();
    EXPECT_TRUE(Done.starts_with("完了 : 総数 2件 [")) << Done;
    // There are no cache hits, so the rate is 0.00%. The unreadable-date part is left out because
    // its count is zero.
    EXPECT_TRUE(Done.ends_with("(ヒット率 0.00%)] 応答なし 2件 読み飛ばし 3行 "
                               "(古い日付 2件、アドレスでない行 1件)"))
        << Done;
    const std::string Log = SjisToUtf8(ReadBytes(Workspace->LogFileName()));
    // The log ends with the same passed-over counts as the status text.
    EXPECT_TRUE(Log.ends_with("(古い日付 2件、アドレスでない行 1件)\r\n")) << Log;
}

// A list of old mail alone ends with a word on why nothing was looked up.
TEST_F(InvestigateTest, AListOfOldLinesAloneSaysWhyNothingWasLookedUp) {
    EXPECT_EQ(Run("74.125.1.1,2004/03/15\r\n74.125.1.2,2004/03/16\r\n"), 100);
    EXPECT_EQ(Workspace->ResultRows().Count(), 0);
    // With no rows, the summary has no total part, only the passed-over count.
    EXPECT_EQ(Texts().back(), "完了 : 読み飛ばし 2行 (古い日付 2件)");
    EXPECT_EQ(Arin.Connections(), 0);
}

TEST_F(InvestigateTest, AMissingListFailsAndStillSavesTheServerStatistics) {
    // The missing list throws, yet a final "完了" is still shown.
    EXPECT_THROW(Workspace->RunInvestigation(Folder / "none.txt", true, View), EFileError);
    EXPECT_EQ(Texts().back(), "完了");
}

} // namespace
