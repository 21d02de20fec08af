// End-to-end runs of "quellar-cli lookup" against fake registry servers on 127.0.0.1,
// reached through the settings' [Connect] section.
#include "common/cli/CommandLine.h"
#include "quellar/db/SrvPriorDb.h"
#include "tests/support/CacheTestKit.h"
#include "tests/support/FakeWhoisServer.h"
#include "tests/support/LookupTestKit.h"
#include "tests/support/RegistryHosts.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SanitizedBuild.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace quellar;

namespace {

// The day passed as --today to every run; the dates the program writes, such as 20261216 in the
// server lines and the cache, follow from it.
const std::string kToday = "2026/12/16";

// The lines a command printed, without their "\n".
std::vector<std::string> OutputLines(const std::string& Out) {
    std::vector<std::string> Lines;
    // Splits at each '\n': "a\nb\n" gives {"a","b"} with no empty last line; "a\nb" gives the
    // same, because the last find returns npos and substr takes the rest; empty output gives no
    // lines.
    for (std::size_t Start = 0; Start < Out.size();) {
        const std::size_t End = Out.find('\n', Start);
        Lines.push_back(Out.substr(Start, End - Start));
        Start = End == std::string::npos ? Out.size() : End + 1;
    }
    return Lines;
}

// Which registry was connected to, in order, across all of them.
class TConnectionLog {
public:
    void Add(const std::string& Host) {
        std::lock_guard Lock(Mutex);
        Hosts.push_back(Host);
    }
    // Returns a copy taken under the lock, so the caller can compare it without further locking.
    std::vector<std::string> Get() const {
        std::lock_guard Lock(Mutex);
        return Hosts;
    }

private:
    // Mutable so that the const Get can lock it too; every Add and Get holds it while touching
    // Hosts.
    mutable std::mutex Mutex;
    std::vector<std::string> Hosts;
};

// One registry's fake server: a reply per query, else the default reply.
class TRegistry {
public:
    // Host is initialised before Server because it is declared first. The callback writes
    // this->Host because the bare name would be the constructor's parameter, which is moved from
    // and not captured.
    TRegistry(std::string Host, TConnectionLog& Log)
        : Host(std::move(Host)),
          Server([this, &Log](int Fd, const std::string& Query, TFakeWhoisServer&) {
              Log.Add(this->Host);
              TFakeWhoisServer::SendAll(Fd, ReplyFor(Query));
          }) {}
    // Replies are keyed by the whole query text as the server receives it; a query with no entry
    // gets Default.
    void Serve(const std::string& Query, std::string Reply) {
        std::lock_guard Lock(Mutex);
        Replies[Query] = std::move(Reply);
    }
    void ServeDefault(std::string Reply) {
        std::lock_guard Lock(Mutex);
        Default = std::move(Reply);
    }
    // Queries and Connections are this fake's own counts; only the shared log gives the order
    // across registries.
    std::vector<std::string> Queries() const { return Server.Queries(); }
    int Connections() const { return Server.Connections(); }
    std::string Endpoint() const { return Server.Endpoint(); }

private:
    // Holds the same lock as Serve and ServeDefault, so a reply is read whole even while a test
    // changes the table.
    std::string ReplyFor(const std::string& Query) {
        std::lock_guard Lock(Mutex);
        const auto Found = Replies.find(Query);
        return Found == Replies.end() ? Default : Found->second;
    }

    std::string Host;
    std::mutex Mutex;
    std::map<std::string, std::string> Replies;
    // A reply that names no range, given to any query that no test has served.
    std::string Default = "% nothing is known of this query here\n";
    TFakeWhoisServer Server; // last: it stops before the replies go
};

class CliLookupTest : public ::testing::Test {
protected:
    // Every test starts from settings with automatic selection and the cache off, and each host
    // mapped to its fake; tests that need more call WriteIni again or overwrite Ini.
    void SetUp() override { WriteIni(""); }

    void WriteIni(const std::string& Extra) {
        std::string Text = "[Settings]\r\nAutoSelect=0\r\nUseCache=0\r\n[Servers]\r\n";
        int Number = 1;
        // Servers are numbered from 1 in this fixed order, so the first registry is the start host
        // when no --server is given.
        for (const std::string& Host : {kArin, kRipe, kApnic, kJpnic})
            Text += std::to_string(Number++) + "=" + Host + "\r\n";
        Text += "[Connect]\r\n";
        for (const auto& [Host, Registry] : Registries)
            Text += Host + "=" + Registry->Endpoint() + "\r\n";
        // Extra goes after [Connect], so a test can add sections such as [ErrRange].
        WriteBytes(Ini, Text + Extra);
    }

    TProgramResult Run(std::vector<std::string> Args) {
        // --ini and --today go before the test's own arguments, so every run reads these settings
        // and takes 2026/12/16 as today.
        Args.insert(Args.begin(), {"--ini", Ini, "--today", kToday});
        const std::string OutName = Folder / "stdout", ErrName = Folder / "stderr";
        // Standard output and error go to the same two files in the scratch folder on every run.
        return WaitForResult(StartProgram(QUELLAR_CLI, Args, OutName, ErrName), OutName, ErrName);
    }

    // What the search shows: server, date, the range lines as given, an empty line, the
    // reply (UTF-8, as the program prints it, lines ending in LF).
    static std::string Shown(const std::string& Host, const std::vector<std::string>& Ranges,
                             const std::string& Reply) {
        // Server, date and each range sit in brackets on their own lines, with the ranges in the
        // order the caller gives them.
        std::string Text = "WhoIsサーバ    [" + Host + "]\n情報取得年月日 [" + kToday + "]\n";
        for (const std::string& Range : Ranges)
            Text += "IPアドレス範囲 [" + Range + "]\n";
        return Text + "\n" + LfLines(Reply);
    }

    // Sums the connections over all four fakes, so an unchanged total shows that a run asked
    // nobody.
    int TotalConnections() const {
        int Total = 0;
        for (const auto& [Host, Registry] : Registries)
            Total += Registry->Connections();
        return Total;
    }

    // The ARIN reply for 130.66.76.222 refers to RIPE, whose reply names the /24.
    void ServeArinReferral() {
        // Default replies, so the address and any other query get the same text.
        Registries.at(kArin)->ServeDefault(ArinReply);
        Registries.at(kRipe)->ServeDefault(RipeReply);
    }

    std::string ServerLinesOfBlock(const std::string& Block) {
        // Opens the server list file the runs wrote in the scratch folder, dated by the fixture's
        // own clock; gives "none" when the block has no entry.
        Tm_SrvPrior_Db Db(Folder / "DbSrvLst.xdb", false, Run_.Today);
        const int Index = Db.FindBlock(Block);
        return Index < 0 ? "none" : Db.GetServers(&Db[Index]);
    }

    TScratchFolder Folder;
    TRecordingContext Run_;
    // Folder is declared first, so it exists before these paths are built from it, and it is
    // removed after every other member.
    const std::string Ini = Folder / "Quellar.INI";
    const std::string CacheFile = Folder / "DbCache.xdb";
    // Declared before Registries so that it outlives the fake servers, whose callbacks hold a
    // reference to it.
    TConnectionLog Log;
    // One fake per configured registry, built with the fixture so that SetUp can already write
    // their endpoints.
    std::map<std::string, std::unique_ptr<TRegistry>> Registries = [this] {
        std::map<std::string, std::unique_ptr<TRegistry>> Map;
        for (const std::string& Host : {kArin, kRipe, kApnic, kJpnic})
            Map[Host] = std::make_unique<TRegistry>(Host, Log);
        return Map;
    }();
    const std::string ArinReply =
        ReadWhoisFixture("arin-130.66.76.222-referral-ripe-port43-weppos.txt");
    const std::string RipeReply =
        ReadWhoisFixture("ripe-130.66.76.222-ADAPTED-from-ripe-62.239.237.1.txt");
    const std::string RipeRange = "130.066.076.000-130.066.076.255";
    const std::string ArinRange = "130.066.000.000-130.067.255.255";
};

TEST_F(CliLookupTest, AReferralIsWalkedAndTheSmallestRangeKept) {
    ServeArinReferral();
    const TProgramResult R = Run({"lookup", "--auto", "--no-cache", "130.66.76.222"});
    EXPECT_EQ(R.Code, 0) << R.Err;
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Out, Shown(kRipe, {RipeRange}, RipeReply));
    // Automatic selection follows the referral: the start registry first, then the one it names,
    // each asked for the address once.
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{kArin, kRipe}));
    EXPECT_EQ(Registries.at(kArin)->Queries(), std::vector<std::string>{"130.66.76.222"});
    EXPECT_EQ(Registries.at(kRipe)->Queries(), std::vector<std::string>{"130.66.76.222"});

    // Only the kept reply is filed.
    const std::string Stored = ReadBytes(CacheFile);
    EXPECT_TRUE(Holds(Stored, "<IP" + RipeRange + ">"));
    EXPECT_FALSE(Holds(Stored, "IP" + ArinRange));
    // The answering host leads the block's lines, dated today.
    EXPECT_EQ(ServerLinesOfBlock("130.000.000.000"), "whois.ripe.net=20261216\r\n");
}

TEST_F(CliLookupTest, WithoutAutomaticSelectionOnlyTheStartHostIsAsked) {
    ServeArinReferral();
    // --no-auto stops at the start host, so that host's wider range is shown and filed as the
    // answer.
    const TProgramResult R = Run({"lookup", "--no-auto", "--no-cache", "130.66.76.222"});
    EXPECT_EQ(R.Code, 0) << R.Err;
    EXPECT_EQ(R.Out, Shown(kArin, {ArinRange}, ArinReply));
    EXPECT_EQ(Log.Get(), std::vector<std::string>{kArin});
    EXPECT_TRUE(Holds(ReadBytes(CacheFile), "<IP" + ArinRange + ">"));

    // A chosen start host is asked instead of the first configured one.
    const TProgramResult Chosen =
        Run({"lookup", "--no-auto", "--no-cache", "--server", kRipe, "130.66.76.222"});
    EXPECT_EQ(Chosen.Code, 0) << Chosen.Err;
    EXPECT_EQ(Chosen.Out, Shown(kRipe, {RipeRange}, RipeReply));
    // The log spans both runs of this test, so the second run adds only its one host after the
    // first run's.
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{kArin, kRipe}));
}

TEST_F(CliLookupTest, AnotherAddressOfACachedRangeIsAnsweredWithoutAConnection) {
    ServeArinReferral();
    // The first run, without the cache, files the /24 after two connections, one per registry on
    // the referral walk.
    ASSERT_EQ(Run({"lookup", "--auto", "--no-cache", "130.66.76.222"}).Code, 0);
    ASSERT_EQ(TotalConnections(), 2);
    // With --cache, another address in the same /24 is answered from the stored entry.
    const TProgramResult R = Run({"lookup", "--auto", "--cache", "130.66.76.9"});
    EXPECT_EQ(R.Code, 0) << R.Err;
    EXPECT_EQ(R.Out, Shown(kRipe, {RipeRange}, RipeReply));
    EXPECT_EQ(TotalConnections(), 2);
    // The cached entry now also records the second address.
    TRecordingContext Context;
    Tm_WhoIs_Db Cache(Context, CacheFile, TCacheSettings{});
    const int Index = Cache.FindRange(RipeRange);
    ASSERT_GE(Index, 0);
    EXPECT_TRUE(Holds(Cache.GetIP32(&Cache[Index]), "130.066.076.009"));
}

TEST_F(CliLookupTest, TheServerThatAnsweredABlockIsAskedFirstNextTime) {
    ServeArinReferral();
    // This run stores the answering host as the server of block 130.000.000.000.
    ASSERT_EQ(Run({"lookup", "--auto", "--no-cache", "130.66.76.222"}).Code, 0);
    ASSERT_EQ(Log.Get(), (std::vector<std::string>{kArin, kRipe}));
    const TProgramResult R = Run({"lookup", "--auto", "--no-cache", "130.66.1.1"});
    EXPECT_EQ(R.Code, 0) << R.Err;
    // RIPE's reply refers nowhere, so the walk ends there; ARIN is not asked again.
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{kArin, kRipe, kRipe}));
    EXPECT_EQ(ServerLinesOfBlock("130.000.000.000"), "whois.ripe.net=20261216\r\n");
    // Another block still starts with the first configured server.
    ASSERT_EQ(Run({"lookup", "--auto", "--no-cache", "131.1.1.1"}).Code, 0);
    // The fourth logged connection is the third run's first, and it went to the first configured
    // server.
    EXPECT_EQ(Log.Get()[3], kArin);
}

TEST_F(CliLookupTest, AReplyWithTwoRangesFilesBothAndAnswersWithTheSmaller) {
    const std::string Reply = ReadWhoisFixture("apnic-210.107.73.73-kr-ADAPTED-24-and-16.txt");
    Registries.at(kApnic)->ServeDefault(Reply);
    const std::string Small = "210.107.073.000-210.107.073.255",
                      Large = "210.107.000.000-210.107.255.255";
    // --server makes the APNIC fake the start host, without automatic selection.
    const TProgramResult R =
        Run({"lookup", "--no-auto", "--no-cache", "--server", kApnic, "210.107.73.73"});
    EXPECT_EQ(R.Code, 0) << R.Err;
    // Both ranges are shown, the /16 before the /24.
    EXPECT_EQ(R.Out, Shown(kApnic, {Large, Small}, Reply));

    TRecordingContext Context;
    Tm_WhoIs_Db Cache(Context, CacheFile, TCacheSettings{});
    // One reply with two ranges makes two entries that share its text, server and date.
    ASSERT_EQ(Cache.Count(), 2);
    const int SmallIndex = Cache.FindRange(Small), LargeIndex = Cache.FindRange(Large);
    ASSERT_GE(SmallIndex, 0);
    ASSERT_GE(LargeIndex, 0);
    for (const int Index : {SmallIndex, LargeIndex}) {
        EXPECT_EQ(Cache.GetInfo(&Cache[Index]), CrLf(Reply));
        EXPECT_EQ(Cache.GetWhois(&Cache[Index]), kApnic);
        EXPECT_EQ(Cache.GetUpdated(&Cache[Index]), "20261216");
    }
    // The answer is the entry that records the address.
    EXPECT_TRUE(Holds(Cache.GetIP32(&Cache[SmallIndex]), "210.107.073.073="));
    // Only the smaller range records the address; the larger one's address list stays empty.
    EXPECT_EQ(Cache.GetIP32(&Cache[LargeIndex]), "");
}

TEST_F(CliLookupTest, AnErrorRangeIsFiledNowhereAndTheReplyStillShown) {
    WriteIni("[ErrRange]\r\n1=\"130.66.0.0/15\"\r\n");
    ServeArinReferral();
    const TProgramResult R = Run({"lookup", "--no-auto", "--no-cache", "130.66.76.222"});
    EXPECT_EQ(R.Code, 0) << R.Err;
    EXPECT_EQ(R.Out, Shown(kArin, {ArinRange}, ArinReply));
    // Searching for IP130.066 would match any range that starts in that block, so nothing in it
    // was filed.
    EXPECT_FALSE(Holds(ReadBytes(CacheFile), "IP130.066"));
    // Nothing answered for the block, and pacing values alone are not written.
    EXPECT_FALSE(std::filesystem::exists(Folder / "DbSrvLst.xdb"));
}

// RIPE answers in UTF-8: the reply is filed and shown in Shift_JIS, each letter that code
// page 932 lacks as one "?", Cyrillic as it is.
TEST_F(CliLookupTest, AUtf8ReplyIsFiledAndShownInShiftJis) {
    const std::string Utf8 = ReadWhoisFixture("ripe-130.66.76.222-ADAPTED-utf8-accented-names.txt");
    Registries.at(kRipe)->ServeDefault(Utf8);
    const TProgramResult R =
        Run({"lookup", "--no-auto", "--no-cache", "--server", kRipe, "130.66.76.222"});
    EXPECT_EQ(R.Code, 0) << R.Err;

    // The expected text starts as the UTF-8 reply, and each listed spelling is swapped for its
    // marked form; the assert ensures each is present, so find never returns npos.
    std::string Printed = Utf8;
    const std::pair<std::string, std::string> Missing[] = {{"Telefónica", "Telef?nica"},
                                                           {"München", "M?nchen"},
                                                           {"Łódź", "??d?"},
                                                           {"«Ромашка»", "?Ромашка?"}};
    for (const auto& [Letters, Marked] : Missing) {
        ASSERT_TRUE(Holds(Printed, Letters)) << Letters;
        // Only the first occurrence of each spelling is replaced.
        Printed.replace(Printed.find(Letters), Letters.size(), Marked);
    }
    EXPECT_EQ(R.Out, Shown(kRipe, {RipeRange}, Printed));

    TRecordingContext Context;
    Tm_WhoIs_Db Cache(Context, CacheFile, TCacheSettings{});
    const int Index = Cache.FindRange(RipeRange);
    ASSERT_GE(Index, 0);
    // The entry holds the marked text in CP932 with CR LF line ends, while standard output had
    // UTF-8 with LF.
    const std::string Filed = CrLf(Convert(Printed, "UTF-8", "CP932"));
    EXPECT_EQ(Cache.GetInfo(&Cache[Index]), Filed);
    // The raw cache file holds the Cyrillic in CP932, with both guillemets as '?'.
    EXPECT_TRUE(Holds(ReadBytes(CacheFile), Convert("ООО ?Ромашка?, Москва", "UTF-8", "CP932")));
}

// A NUL once cut the reply and the cut reply was filed; Latin-1 letters were read as
// Shift_JIS lead bytes that took the next letter with them.
TEST_F(CliLookupTest, ALatin1ReplyWithANulIsFiledWholeAndShownInShiftJis) {
    std::string Reply = RipeReply;
    // \xF3 and \xFC are single Latin-1 bytes, not UTF-8; the NUL goes just before the country
    // line.
    Reply.replace(Reply.find("UDC"), 3, "Telef\xF3nica M\xFCller");
    Reply.insert(Reply.find("country:"), std::string(1, '\0'));
    Registries.at(kRipe)->ServeDefault(Reply);
    const TProgramResult R =
        Run({"lookup", "--no-auto", "--no-cache", "--server", kRipe, "130.66.76.222"});
    EXPECT_EQ(R.Code, 0) << R.Err;
    std::string Printed = RipeReply;
    Printed.replace(Printed.find("UDC"), 3, "Telef?nica M?ller");
    // Each replaced letter shows as one '?' and the NUL as a space, and everything after it is
    // kept.
    Printed.insert(Printed.find("country:"), " ");
    EXPECT_EQ(R.Out, Shown(kRipe, {RipeRange}, Printed));

    TRecordingContext Context;
    Tm_WhoIs_Db Cache(Context, CacheFile, TCacheSettings{});
    const int Index = Cache.FindRange(RipeRange);
    ASSERT_GE(Index, 0);
    // The filed text equals what was shown, in CR LF form, so the text after the NUL was filed
    // too.
    EXPECT_EQ(Cache.GetInfo(&Cache[Index]), CrLf(Printed));
}

TEST_F(CliLookupTest, TheJapaneseRegistryIsAskedForARepeatedHandleOnce) {
    const std::string Network =
        ReadWhoisFixture("jpnic-218.43.43.43-ja-ADAPTED-repeated-handle-iso2022jp.txt");
    // Each handle's reply is written in UTF-8 and served in ISO-2022-JP, like the network reply
    // fixture.
    std::map<std::string, std::string> Contacts;
    for (const std::string Handle : {"AY1361JP", "KK551JP", "TT15086JP"})
        Contacts[Handle] = ContactReply(Handle);
    TRegistry& Jp = *Registries.at(kJpnic);
    Jp.Serve("218.43.43.43", Network);
    for (const auto& [Handle, Text] : Contacts)
        Jp.Serve(Handle, Convert(Text, "UTF-8", "ISO-2022-JP"));

    const TProgramResult R =
        Run({"lookup", "--no-auto", "--no-cache", "--server", kJpnic, "218.43.43.43"});
    EXPECT_EQ(R.Code, 0) << R.Err;
    // One query for the address, then each handle once in this order.
    EXPECT_EQ(Jp.Queries(),
              (std::vector<std::string>{"218.43.43.43", "AY1361JP", "KK551JP", "TT15086JP"}));
    // The expected network part takes the program's path, ISO-2022-JP to CP932 and then to UTF-8
    // for printing; each contact follows after one empty line.
    std::string Reply = Convert(Convert(Network, "ISO-2022-JP", "CP932"), "CP932", "UTF-8");
    for (const char* Handle : {"AY1361JP", "KK551JP", "TT15086JP"})
        Reply += "\n\n" + Contacts.at(Handle);
    EXPECT_EQ(R.Out, Shown(kJpnic, {"218.043.000.000-218.043.127.255"}, Reply));
    // The handle line itself stays in the network part of the output.
    EXPECT_TRUE(Holds(R.Out, "m. [管理者連絡窓口]             AY1361JP\n"));
}

TEST_F(CliLookupTest, InvestigatePrintsEachRowAndTheSecondRunIsAnsweredFromTheCache) {
    ServeArinReferral();
    const std::string List = Folder / "IPLIST.TXT";
    const std::string Report = Folder / "IPREPORT.TXT";
    // Four rows: a header, an address with /32, a date and a trailing field, an address with no
    // date, and an address with the impossible date 2004/13/45.
    WriteBytes(List, "IP,Date\r\n130.66.76.222/32,2026/12/10,Received: from x\r\n"
                     "130.66.76.9\r\n130.66.76.10,2004/13/45\r\n");
    const std::string Row1 = "\"2026/12/10\",\"130.66.76.222\",\"" + RipeRange + "\"";
    // The address without a date takes today's date, 2026/12/16.
    const std::string Row2 = "\"2026/12/16\",\"130.66.76.9\",\"" + RipeRange + "\"";

    const TProgramResult First = Run({"investigate", "--report", Report, List});
    EXPECT_EQ(First.Code, 0) << First.Err;
    const std::vector<std::string> Lines = OutputLines(First.Out);
    ASSERT_EQ(Lines.size(), 2u) << First.Out;
    EXPECT_TRUE(Lines[0].starts_with(Row1)) << Lines[0];
    EXPECT_TRUE(Holds(Lines[0], ",\"whois.ripe.net\",")) << Lines[0];
    EXPECT_TRUE(Lines[1].starts_with(Row2)) << Lines[1];
    // "(Db)" after the server marks the second address as answered from the entry the first
    // address just filed, which gives the 50% hit rate.
    EXPECT_TRUE(Holds(Lines[1], "\"whois.ripe.net(Db)\"")) << Lines[1];
    EXPECT_TRUE(First.Err.starts_with("完了 : 総数 2件 [平均検索時間 ")) << First.Err;
    // The header and the bad-date row are the two lines passed over.
    EXPECT_TRUE(Holds(First.Err, "(ヒット率 50.00%)] 読み飛ばし 2行 "
                                 "(アドレスでない行 1件、読めない日付 1件)\n"))
        << First.Err;
    // The report holds the same rows as standard output, in Shift_JIS with CR LF.
    EXPECT_EQ(SjisToUtf8(ReadBytes(Report)), Lines[0] + "\r\n" + Lines[1] + "\r\n");
    const std::string LogText = SjisToUtf8(ReadBytes(Folder / "Quellar.LOG"));
    EXPECT_TRUE(Holds(LogText, " : 処理開始(" + List + ")\r\n")) << LogText;
    EXPECT_TRUE(Holds(LogText, " : 総数 2件 [")) << LogText;
    const int Connections = TotalConnections();

    // No --report this time; the settings still keep the report name from the first run.
    const TProgramResult Second = Run({"investigate", List});
    EXPECT_EQ(Second.Code, 0) << Second.Err;
    // Every row comes from the cache, so the connection total stays the same and the hit rate is
    // 100%.
    EXPECT_EQ(TotalConnections(), Connections);
    for (const std::string& Line : OutputLines(Second.Out))
        EXPECT_TRUE(Holds(Line, "\"whois.ripe.net(Db)\"")) << Line;
    EXPECT_TRUE(Holds(Second.Err, "(ヒット率 100.00%)]")) << Second.Err;
    const std::string Settings = SjisToUtf8(ReadBytes(Ini));
    EXPECT_TRUE(Holds(Settings, "IPFileName=" + List)) << Settings;
    EXPECT_TRUE(Holds(Settings, "RPFileName=" + Report)) << Settings;

    const std::string Blacklist = Folder / "IPRANGE.TXT";
    // blacklist writes its file, prints nothing, and stores the file name as BLFileName.
    const TProgramResult Listed = Run({"blacklist", Blacklist});
    EXPECT_EQ(Listed.Code, 0) << Listed.Err;
    EXPECT_EQ(Listed.Out, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(Blacklist));
    EXPECT_TRUE(Holds(SjisToUtf8(ReadBytes(Ini)), "BLFileName=" + Blacklist));

    // "-": the same bytes on standard output, and the file name stays as it was.
    const TProgramResult Printed = Run({"blacklist", "-"});
    EXPECT_EQ(Printed.Code, 0) << Printed.Err;
    EXPECT_EQ(Printed.Out, ReadBytes(Blacklist));
    EXPECT_TRUE(Holds(SjisToUtf8(ReadBytes(Ini)), "BLFileName=" + Blacklist));
}

// One address at a time on request, whatever the setting "Parallel" says.
TEST_F(CliLookupTest, InvestigateOneAtATimeIsAcceptedAndGivesTheSameRows) {
    ServeArinReferral();
    const std::string List = Folder / "IPLIST.TXT";
    WriteBytes(List, "130.66.76.222,2026/12/10\r\n130.66.76.9,2026/12/11\r\n");
    const TProgramResult R = Run({"investigate", "--one-at-a-time", List});
    EXPECT_EQ(R.Code, 0) << R.Err;
    const std::vector<std::string> Lines = OutputLines(R.Out);
    ASSERT_EQ(Lines.size(), 2u) << R.Out;
    EXPECT_TRUE(Lines[0].starts_with("\"2026/12/10\",\"130.66.76.222\",\"" + RipeRange + "\""))
        << Lines[0];
    // The second row is answered from the entry the first row filed.
    EXPECT_TRUE(Holds(Lines[1], "\"whois.ripe.net(Db)\"")) << Lines[1];
}

TEST_F(CliLookupTest, CtrlCInTheMiddleOfARunKeepsTheRowsSoFarInTheReport) {
    // HoldOpen keeps each connection open without a reply, so a run that reaches it waits there.
    TFakeWhoisServer Silent(TFakeWhoisServer::HoldOpen);
    WriteBytes(Ini, "[Servers]\r\n1=" + kArin + "\r\n[Connect]\r\n" + kArin + "=" +
                        Silent.Endpoint() + "\r\n");
    WriteBytes(CacheFile, CacheImage({{"192.000.002.000-192.000.002.255", "20261216"}}));
    const std::string List = Folder / "IPLIST.TXT", Report = Folder / "IPREPORT.TXT";
    WriteBytes(List, "192.0.2.7\r\n198.51.100.1\r\n192.0.2.8\r\n");
    const pid_t Pid = StartProgram(
        QUELLAR_CLI, {"--ini", Ini, "--today", kToday, "investigate", "--report", Report, List},
        Folder / "stdout", Folder / "stderr");
    // Ctrl+C must find the run waiting for the server on the second address.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 10 ms until the fake sees a connection, the program ends, or 60 seconds pass.
    while (Silent.Connections() == 0 && !HasExited(Pid) &&
           std::chrono::steady_clock::now() < Deadline)
        ::usleep(10000);
    const int Reached = Silent.Connections();
    if (Reached == 0 && Pid > 0)
        ::kill(Pid, SIGKILL); // it never got there: no run left behind by the failure
    ASSERT_EQ(Reached, 1);
    ::kill(Pid, SIGINT);
    // Ctrl+C ends the run with code 3.
    EXPECT_EQ(WaitForExit(Pid), 3);

    const std::string Out = ReadBytes(Folder / "stdout");
    // Only the first address has a row; the third, though its range is cached, gets none.
    EXPECT_EQ(OutputLines(Out).size(), 1u) << Out;
    EXPECT_TRUE(Holds(Out, "\"192.0.2.7\"")) << Out;
    // The report holds that one row, so it was written before the stop.
    EXPECT_EQ(SjisToUtf8(ReadBytes(Report)), OutputLines(Out)[0] + "\r\n");
    // The run did not finish: no "完了" before the stop.
    EXPECT_EQ(ReadBytes(Folder / "stderr"), "quellar-cli: 中断しました。\n");
    EXPECT_TRUE(Holds(ReadBytes(CacheFile), "<ip32>")); // the sighting was saved
}

// A line of fifty megabytes (ten under a sanitizer).
TEST_F(CliLookupTest, InvestigatePassesOverAHugeLineAndRefusesADamagedCache) {
    const std::string List = Folder / "IPLIST.TXT";
    // 50u << 20 is 52,428,800 bytes of 'x' and 10u << 20 is 10,485,760; that line is no address,
    // so only the line after it gives a row.
    WriteBytes(List, std::string((kSanitizedBuild ? 10u : 50u) << 20, 'x') + "\r\n192.0.2.7\r\n");
    WriteBytes(CacheFile, CacheImage({{"192.000.002.000-192.000.002.255", "20261216"}}));
    const TProgramResult Huge = Run({"investigate", List});
    EXPECT_EQ(Huge.Code, 0) << Huge.Err;
    EXPECT_EQ(OutputLines(Huge.Out).size(), 1u);
    EXPECT_TRUE(Holds(Huge.Out, "\"192.0.2.7\"")) << Huge.Out;

    // Cut off after <IP192; the message puts the failure at column 54, which is the text's own
    // length: 42 for the declaration, 6 for <ROOT>, 6 for <IP192.
    const std::string Damaged = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT><IP192";
    WriteBytes(CacheFile, Damaged);
    const TProgramResult Refused = Run({"investigate", List});
    // A damaged cache ends the run with code 1, before any row or connection, and leaves the file
    // as it was.
    EXPECT_EQ(Refused.Code, 1);
    EXPECT_EQ(Refused.Out, "");
    EXPECT_EQ(Refused.Err,
              "quellar-cli: " + SjisToUtf8(DamagedMessage(CacheFile, "1行54桁目で")) + "\n");
    EXPECT_EQ(ReadBytes(CacheFile), Damaged);
    EXPECT_EQ(TotalConnections(), 0);
}

TEST_F(CliLookupTest, InvestigateTellsBadListsAndReportsThatCannotBeWritten) {
    const std::string Binary = Folder / "binary.dat", Empty = Folder / "empty.txt";
    // Ten bytes given by count, because the text holds NULs; they split at CR LF into two lines,
    // neither of them an address.
    WriteBytes(Binary, std::string("\x00\x01\xFF\x81\r\n\x7F,\"\x00", 10));
    WriteBytes(Empty, "");
    const std::string OldReport = Folder / "old-report.txt";
    WriteBytes(OldReport, "old");
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        int Code;
        std::string Err; // a part of standard error
    } Cases[] = {
        {"missing list", {"investigate", Folder / "none.txt"}, 1, "ファイルを開けません。"},
        {"folder as list", {"investigate", Folder / ""}, 1, "ファイルを開けません。"},
        {"binary list",
         {"investigate", Binary},
         0,
         "完了 : 読み飛ばし 2行 (アドレスでない行 2件)\n"},
        {"report in a missing folder",
         {"investigate", "--report", Folder / "none/r.txt", Empty},
         1,
         "ファイルに書き込めません。"},
    };
    // A list that cannot be opened, a folder given as the list, and a report that cannot be
    // created end with code 1; a list with no addresses still ends with 0.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TProgramResult R = Run(Case.Args);
        EXPECT_EQ(R.Code, Case.Code) << R.Err;
        EXPECT_EQ(R.Out, "");
        EXPECT_TRUE(Holds(R.Err, Case.Err)) << R.Err;
    }
    // None of these runs asks a server.
    EXPECT_EQ(TotalConnections(), 0);
    EXPECT_EQ(ReadBytes(OldReport), "old");
}

TEST_F(CliLookupTest, ExitCodesTellUsageErrorsAndFailures) {
    const struct {
        const char* Name;
        std::vector<std::string> Args;
    } Usage[] = {
        {"no address", {"lookup"}},
        {"no command", {}},
        {"unknown command", {"find", "192.0.2.1"}},
        {"unknown option", {"lookup", "--fast", "192.0.2.1"}},
        {"two addresses", {"lookup", "192.0.2.1", "192.0.2.2"}},
        {"bad date", {"--today", "16.12.2026", "lookup", "192.0.2.1"}},
        {"short date", {"--today", "2026/1/5", "lookup", "192.0.2.1"}},
        {"two-digit year", {"--today=26/01/05", "lookup", "192.0.2.1"}},
        {"no such day", {"--today", "2026/02/29", "lookup", "192.0.2.1"}},
        {"no list", {"investigate"}},
        {"two lists", {"investigate", "a.txt", "b.txt"}},
        {"empty settings file name", {"--ini=", "lookup", "192.0.2.1"}},
        {"empty settings file name apart", {"--ini", "", "lookup", "192.0.2.1"}},
        {"line break in the address", {"lookup", "192.0.2.1\r\nhelp"}},
        {"line feed in the address", {"lookup", "192.0.2.1\n"}},
    };
    // Each usage error gives code 2, nothing on standard output, and an error text that starts
    // with the program name.
    for (const auto& Case : Usage) {
        SCOPED_TRACE(Case.Name);
        const TProgramResult R = Run(Case.Args);
        EXPECT_EQ(R.Code, 2);
        EXPECT_EQ(R.Out, "");
        EXPECT_TRUE(R.Err.starts_with("quellar-cli: ")) << R.Err;
    }

    // Here the text ends after <IP192.000, at 58 characters, which matches the column in the
    // message below.
    WriteBytes(CacheFile, "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT><IP192.000");
    // A failure gives exit code 1, apart from the usage errors' 2.
    const TProgramResult Damaged = Run({"lookup", "--cache", "192.0.2.1"});
    EXPECT_EQ(Damaged.Code, 1);
    EXPECT_EQ(Damaged.Out, "");
    // One sentence: the file, where the parser stopped and what to do.
    EXPECT_EQ(Damaged.Err, "quellar-cli: データベースファイル(" + CacheFile +
                               ")は1行58桁目で壊れているので、コピーから戻すか、"
                               "別の場所へ移して空のキャッシュから始めてください。\n");
    EXPECT_EQ(TotalConnections(), 0);
    // The damaged file is not rewritten.
    EXPECT_EQ(ReadBytes(CacheFile),
              "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT><IP192.000");
}

// An IPv6 reply block read octet by octet once filed "20018.000.000.000": an IPv6 text
// is refused before anything is asked or filed.
TEST_F(CliLookupTest, AnIPv6AddressIsRefusedAndNeverSent) {
    // Every fake would answer with an IPv6 block, so any query sent would show in the connection
    // count or the cache.
    for (const auto& Registry : Registries)
        Registry.second->ServeDefault("inetnum:        2001:db8::/32\nnetname: EXAMPLE-V6\n");
    // A plain address, an IPv4-mapped form and a prefix are all IPv6 text, and each is refused
    // with code 2.
    for (const char* Address : {"2001:db8::1", "::ffff:192.0.2.1", "2001:db8::/32"}) {
        SCOPED_TRACE(Address);
        const TProgramResult R = Run({"lookup", "--auto", "--no-cache", Address});
        EXPECT_EQ(R.Code, 2);
        EXPECT_EQ(R.Out, "");
        EXPECT_EQ(R.Err,
                  std::string("quellar-cli: IPv6 にはまだ対応していません: ") + Address + "\n");
    }
    EXPECT_EQ(TotalConnections(), 0);
    // The text 20018 appears nowhere in the cache file.
    EXPECT_FALSE(Holds(ReadBytes(CacheFile), "20018"));
}

// A run that finished but left addresses unanswered ends with a code of its own; a bound
// on the retries makes a server that is down given up within it (0: at its first failure).
TEST_F(CliLookupTest, InvestigateTellsUnansweredAddressesByItsExitCode) {
    // A loopback port with nothing listening, so each connect is refused.
    const TClosedLoopbackPort Refusing;
    WriteBytes(Ini, "[Servers]\r\n1=" + kRipe + "\r\n[Connect]\r\n" + kRipe + "=" +
                        Refusing.Endpoint() + "\r\n");
    const std::string List = Folder / "list.txt";
    WriteBytes(List, "192.0.2.1,2026/12/01\r\n192.0.2.9,2004/03/15\r\n");
    // --give-up-after 0 gives up the server at its first failure, so nothing waits for a retry;
    // code 4 tells that an address stayed unanswered.
    const TProgramResult R = Run({"--give-up-after", "0", "investigate", List});
    EXPECT_EQ(R.Code, 4) << R.Err;
    // The unanswered address still gets a row: empty range fields, and the server followed by the
    // no-answer mark.
    EXPECT_EQ(R.Out, "\"2026/12/01\",\"192.0.2.1\",\"\",\"\",\"\",\"\","
                     "\"whois.ripe.net(応答なし)\",\"\"\n");
    // The cause names the host and the system's reason for the failed connect.
    const std::string Cause = "WHOISサーバに接続できません。 whois.ripe.net (Connection refused)";
    EXPECT_TRUE(Holds(R.Err, "quellar-cli: [192.0.2.1] " + Cause +
                                 " このサーバへの問い合わせをあきらめます。\n"))
        << R.Err;
    // 2004/03/15 is passed over as an old date, so it is neither asked nor counted as unanswered.
    EXPECT_TRUE(R.Err.ends_with("応答なし 1件 読み飛ばし 1行 (古い日付 1件)\n")) << R.Err;

    const struct {
        const char* Name;
        std::vector<std::string> Args;
    } Usage[] = {
        {"no seconds", {"investigate", List, "--give-up-after"}},
        {"not a number", {"--give-up-after", "soon", "investigate", List}},
        {"negative", {"--give-up-after=-1", "investigate", List}},
    };
    // A missing value, a word and a negative number are each usage errors.
    for (const auto& Case : Usage) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(Run(Case.Args).Code, 2);
    }
}

TEST_F(CliLookupTest, AFolderInTheCachesPlaceIsToldAsSuchNotAsDamage) {
    // A folder made at the path where the cache file belongs.
    ASSERT_EQ(::mkdir(CacheFile.c_str(), 0755), 0);
    const TProgramResult R = Run({"lookup", "--cache", "192.0.2.1"});
    EXPECT_EQ(R.Code, 1);
    EXPECT_EQ(R.Out, "");
    EXPECT_TRUE(Holds(R.Err, CacheFile)) << R.Err;
    EXPECT_TRUE(Holds(R.Err, "(フォルダ)")) << R.Err;
    // The message names the path as a folder and does not call the cache damaged.
    EXPECT_FALSE(Holds(R.Err, "壊れて")) << R.Err;
    EXPECT_EQ(TotalConnections(), 0);
}

TEST_F(CliLookupTest, SettingsThatCannotServeALookupAreToldBeforeAnythingIsAsked) {
    // A reachable endpoint, so the cases differ only in what the settings say.
    const std::string Arin = Registries.at(kArin)->Endpoint();
    const struct {
        const char* Name;
        std::string Settings;
        std::string Err; // a part of standard error
    } Cases[] = {
        {"no servers at all", "[Settings]\r\nAutoSelect=0\r\n",
         "の[Servers]にWHOISサーバがありません。"},
        {"empty server section", "[Servers]\r\n[Connect]\r\n" + kArin + "=" + Arin + "\r\n",
         "の[Servers]にWHOISサーバがありません。"},
        {"port out of range",
         "[Servers]\r\n1=" + kArin + "\r\n[Connect]\r\n" + kArin + "=127.0.0.1:99999\r\n",
         "の[Connect]の値を読めません: whois.arin.net=127.0.0.1:99999 ("},
        {"port not a number",
         "[Servers]\r\n1=" + kArin + "\r\n[Connect]\r\n" + kArin + "=127.0.0.1:abc\r\n",
         "の[Connect]の値を読めません: whois.arin.net=127.0.0.1:abc ("},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteBytes(Ini, Case.Settings);
        for (const char* Command : {"lookup", "investigate"}) {
            SCOPED_TRACE(Command);
            const TProgramResult R = Run({Command, "192.0.2.1"});
            EXPECT_EQ(R.Code, 2);
            EXPECT_EQ(R.Out, "");
            EXPECT_TRUE(R.Err.starts_with("quellar-cli: 設定ファイル(" + Ini + ")" + Case.Err))
                << R.Err;
        }
    }
    EXPECT_EQ(TotalConnections(), 0);
}

TEST_F(CliLookupTest, ANewSettingsFileHasTheRegistriesServersToAsk) {
    // With no settings file present, the program writes a new one.
    std::filesystem::remove(Ini);
    // A command that asks no server makes the file...
    const TProgramResult Made = Run({"blacklist", "-"});
    ASSERT_EQ(Made.Code, 0) << Made.Err;
    const std::string Written = ReadBytes(Ini);
    // The new file lists six registry servers in this order, followed by its other sections.
    EXPECT_TRUE(Written.starts_with("[Servers]\r\n1=whois.arin.net\r\n2=whois.apnic.net\r\n"
                                    "3=whois.ripe.net\r\n4=whois.lacnic.net\r\n"
                                    "5=whois.afrinic.net\r\n6=whois.nic.ad.jp\r\n["))
        << Written;
    EXPECT_TRUE(Holds(Written, "AutoSelect=0\r\nUseCache=0\r\n")) << Written;

    // ...and a lookup with it asks the first of them (here a fake one) without being told
    // to follow the referral.
    std::string Connect = "[Connect]\r\n";
    for (const auto& [Host, Registry] : Registries)
        Connect += Host + "=" + Registry->Endpoint() + "\r\n";
    // The written file plus a [Connect] section sends whois.arin.net, the first server, to its
    // fake.
    WriteBytes(Ini, Written + Connect);
    ServeArinReferral();
    const TProgramResult R = Run({"lookup", "130.66.76.222"});
    EXPECT_EQ(R.Code, 0) << R.Err;
    EXPECT_EQ(R.Out, Shown(kArin, {ArinRange}, ArinReply));
    // Automatic selection is off in the new file, so the referral is not walked and only the first
    // server is asked.
    EXPECT_EQ(Log.Get(), std::vector<std::string>{kArin});

    // --auto and --cache turn both on (the cache answers now), and the file keeps them for
    // the next lookups.
    ASSERT_EQ(Run({"lookup", "--auto", "--cache", "130.66.76.222"}).Code, 0);
    // No new connection: the cache answers from the entry the previous run filed.
    EXPECT_EQ(Log.Get(), std::vector<std::string>{kArin});
    // Both switches are now saved as 1 in the settings file.
    EXPECT_TRUE(Holds(ReadBytes(Ini), "AutoSelect=1\r\nUseCache=1\r\n"));
}

TEST_F(CliLookupTest, ARefusingServerIsToldAtOnceAndEachRetryLoggedWithItsCause) {
    // A loopback port with nothing listening, so the connect is refused at once.
    const TClosedLoopbackPort Refusing;
    WriteBytes(Ini, "[Servers]\r\n1=" + kArin + "\r\n[Connect]\r\n" + kArin + "=" +
                        Refusing.Endpoint() + "\r\n");
    const auto Started = std::chrono::steady_clock::now();
    const pid_t Pid =
        StartProgram(QUELLAR_CLI, {"--ini", Ini, "--today", kToday, "lookup", "192.0.2.1"},
                     Folder / "stdout", Folder / "stderr");
    const std::string Cause = "WHOISサーバに接続できません。 whois.arin.net (Connection refused)";
    // Standard error is no terminal here: the cause must come all the same, long before
    // the first countdown of 30 seconds is over.
    std::string Err;
    auto Seen = Started;
    // Polls every 10 ms until standard error holds a whole line, the program has ended, or 60
    // seconds pass.
    for (;;) {
        const bool Ended = HasExited(Pid); // before the read, which then holds all it wrote
        Err = ReadBytes(Folder / "stderr");
        Seen = std::chrono::steady_clock::now();
        if (Holds(Err, "\n") || Ended || Seen - Started >= std::chrono::seconds(60))
            break;
        ::usleep(10000);
    }
    // The countdown began after the start: a line seen within 30 seconds of it came first.
    EXPECT_LT(Seen - Started, std::chrono::seconds(30));
    ::kill(Pid, SIGINT);
    // Ctrl+C during the retry countdown ends the run with code 3.
    EXPECT_EQ(WaitForExit(Pid), 3);
    // Exactly one line: the cause and the 30-second wait.
    EXPECT_EQ(Err, "quellar-cli: [192.0.2.1] " + Cause + " 30秒後に再試行します。\n");
    // The log file is in Shift_JIS; it records the error with its cause, the retry number and the
    // delay.
    const std::string Log = SjisToUtf8(ReadBytes(Folder / "Quellar.LOG"));
    EXPECT_TRUE(
        Holds(Log, " : Error whois.arin.net [192.0.2.1] " + Cause + " : Retry 1 in 30s\r\n"))
        << Log;
}

} // namespace
