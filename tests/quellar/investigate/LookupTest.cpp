// The lookup engine against fake WHOIS servers, in virtual time: a server that cannot
// be reached, the Japanese registry's contact handles, the cache key of a typed text and
// the cache list after a lookup stored new ranges.
#include "quellar/investigate/Lookup.h"

#include "quellar/db/RangeSearch.h"
#include "quellar/investigate/SingleSearch.h"
#include "tests/support/CacheTestKit.h"
#include "tests/support/FakeTicker.h"
#include "tests/support/FakeWhoisServer.h"
#include "tests/support/LookupTestKit.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

using namespace quellar;

namespace {

// The lookup stack is built by Connect in order: a connect map, then the exchange on it, then the
// query environment on the exchange, then the services on the query environment and the cache.
class LookupTest : public ::testing::Test {
protected:
    // The log is removed before and after each test, so LogLines sees only lines written by this
    // test.
    void SetUp() override { std::remove(LogFile.c_str()); }
    void TearDown() override { std::remove(LogFile.c_str()); }

    // Services reaching each host at the endpoint given ("127.0.0.1:port"). Every server
    // here answers, refuses or hangs up: the limits only guard against a hang, and are long
    // enough that a server thread held up on a loaded machine is still waited for.
    void Connect(const std::map<std::string, std::string>& Endpoints) {
        TConnectMap Map;
        for (const auto& [Host, Where] : Endpoints)
            EXPECT_TRUE(ParseEndpoint(Where, Map[Host]));
        Exchange =
            std::make_unique<TWhoisExchange>(Run, Map, TWhoisLimits{10000, 30000, 1u << 20, 20});
        // Query refers to *Exchange and Services to *Query, so a second Connect call replaces all
        // three together, as the tests that reconnect inside a loop need. The refresh callback
        // only counts calls into Refreshes.
        Query = std::make_unique<TQueryEnvironment>(
            TQueryEnvironment{Run, Ticker, *Exchange, LogFile, {}});
        Services = std::make_unique<TLookupServices>(
            TLookupServices{Cache, *Keys, *Query, [this] { ++Refreshes; }});
    }
    // Hosts get positions 0, 1, … in the order given, with priorities 2000 upward in that same
    // order.
    Tm_Server_List ServerList(std::initializer_list<const char*> Hosts) {
        Tm_Server_List List;
        int Order = 0;
        for (const char* Host : Hosts) {
            AddServer(List, Host, Order);
            List[Order].Priority = 2000 + Order;
            ++Order;
        }
        return List;
    }
    // getline splits on LF only, so any CR stays at the end of each line; the counts and prefix
    // checks below are unaffected.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> Lines;
        std::ifstream In(LogFile, std::ios::binary);
        for (std::string Line; std::getline(In, Line);)
            Lines.push_back(Line);
        return Lines;
    }

    TRecordingContext Run;
    TScratchFolder Folder;
    TFakeTicker Ticker;
    std::string LogFile = Folder / "Quellar.LOG";
    std::unique_ptr<const TKeyTables> Keys = BuildKeyTables({});
    Tm_WhoIs_Db Cache{Run, Folder / "DbCache.xdb", TCacheSettings{}};
    std::unique_ptr<TWhoisExchange> Exchange;
    std::unique_ptr<TQueryEnvironment> Query;
    std::unique_ptr<TLookupServices> Services;
    int Refreshes = 0;
};

TEST_F(LookupTest, AServerThatCannotBeReachedEndsWithAnEmptyAnswer) {
    // Ripe would answer, but the test checks it is never reached.
    TFakeWhoisServer Ripe(TFakeWhoisServer::Reply("inetnum: 192.0.2.0 - 192.0.2.255\n"));
    const TClosedLoopbackPort Arin;
    Connect({{"whois.arin.net", Arin.Endpoint()}, {"whois.ripe.net", Ripe.Endpoint()}});
    Tm_Server_List Servers = ServerList({"whois.arin.net", "whois.ripe.net"});
    for (const bool Automatic : {true, false}) {
        SCOPED_TRACE(Automatic ? "automatic" : "start host only");
        std::remove(LogFile.c_str());
        // The null entry's info is filled first so the test can see the empty answer replace it.
        Cache.SetInfo(nullptr, "stale reply");
        // The error count and pending flags are reset so that the second pass starts as the first
        // did.
        Servers[Servers.IndexOfHost("whois.arin.net")].ErrorCount = 0;
        for (int i = 0; i < Servers.Count(); ++i)
            Servers[i].Pending = true;
        EXPECT_EQ(
            LookupAddress(*Services, Servers, "whois.arin.net", false, Automatic, 0, "192.0.2.1"),
            nullptr);
        EXPECT_EQ(Cache.GetInfo(nullptr), "");
        // The null entry still records the host that was asked and today's day, even though
        // nothing came back.
        EXPECT_EQ(Cache.GetWhois(nullptr), "whois.arin.net");
        EXPECT_EQ(Cache.GetUpdated(nullptr), "20261216");
        EXPECT_EQ(Cache.Count(), 0);
        const std::vector<std::string> Lines = LogLines();
        // Every log line is an error for the unreachable host and this address.
        ASSERT_EQ(Lines.size(), 16u);
        for (const std::string& Line : Lines)
            EXPECT_TRUE(Line.starts_with("2026/12/16 00:00:00 : Error whois.arin.net [192.0.2.1] "))
                << Line;
        // An empty reply names nothing: the walk does not go on to the other server.
        EXPECT_EQ(Ripe.Connections(), 0);
    }
    // One refresh per lookup, over the two passes.
    EXPECT_EQ(Refreshes, 2);
}

TEST_F(LookupTest, TheJapaneseRegistryIsAskedForEachContactHandleOnce) {
    const std::string Network =
        ReadWhoisFixture("jpnic-218.43.43.43-ja-ADAPTED-repeated-handle-iso2022jp.txt");
    std::map<std::string, std::string> Contacts;
    for (const std::string Handle : {"AY1361JP", "KK551JP", "TT15086JP"})
        Contacts[Handle] = ContactReply(Handle);
    // The fake registry answers a known handle with its contact text in ISO-2022-JP, and answers
    // anything else with the network reply.
    TFakeWhoisServer Jp([&](int Fd, const std::string& Asked, TFakeWhoisServer&) {
        const auto Contact = Contacts.find(Asked);
        TFakeWhoisServer::SendAll(Fd, Contact == Contacts.end()
                                          ? Network
                                          : Convert(Contact->second, "UTF-8", "ISO-2022-JP"));
    });
    Connect({{"whois.nic.ad.jp", Jp.Endpoint()}});
    Tm_Server_List Servers = ServerList({"whois.nic.ad.jp"});

    const std::string Reply = QueryServer(*Services, Servers[0], "218.43.43.43");
    // The fixture repeats a handle, yet each handle is asked for only once, in the order it first
    // appears.
    EXPECT_EQ(Jp.Queries(),
              (std::vector<std::string>{"218.43.43.43", "AY1361JP", "KK551JP", "TT15086JP"}));
    // The expected reply is the network text in CP932 with CRLF endings, then each contact after a
    // blank line, in the order they were asked.
    std::string Expected = CrLf(Convert(Network, "ISO-2022-JP", "CP932"));
    for (const char* Handle : {"AY1361JP", "KK551JP", "TT15086JP"})
        Expected += "\r\n\r\n" + CrLf(Convert(Contacts.at(Handle), "UTF-8", "CP932"));
    EXPECT_EQ(Reply, Expected);
    EXPECT_NE(SjisToUtf8(Reply).find("m. [管理者連絡窓口]             AY1361JP\r\n"),
              std::string::npos);
    // The label ends with the last handle asked.
    EXPECT_EQ(Query->QueryLabel, "218.43.43.43/TT15086JP");
    EXPECT_EQ(Refreshes, 1);

    // Another registry's reply with the same lines asks for no handle.
    TFakeWhoisServer Apnic(TFakeWhoisServer::Reply(Network));
    Connect({{"whois.apnic.net", Apnic.Endpoint()}});
    Tm_Server_List Other = ServerList({"whois.apnic.net"});
    QueryServer(*Services, Other[0], "218.43.43.43");
    // The handle queries are made only for the Japanese registry's host, so the same lines sent
    // from another host bring no extra queries.
    EXPECT_EQ(Apnic.Queries(), std::vector<std::string>{"218.43.43.43"});
}

TEST_F(LookupTest, TheCacheKeyIsTheCanonicalStartOrTheTextBeforeADashOrSlash) {
    // A full address gives its padded form. A range or block gives its padded start, with or
    // without spaces around the dash. Anything else gives the text before the first dash or slash,
    // as in "abc-def/8" giving "abc"; empty gives empty.
    const std::pair<const char*, const char*> Cases[] = {
        {"192.0.2.1", "192.000.002.001"},
        {"192.0.2.0-192.0.2.255", "192.000.002.000"},
        {"192.0.2.0 - 192.0.2.255", "192.000.002.000"},
        {"192.0.2.0/24", "192.000.002.000"},
        {"10/8", "10"}, // an abbreviated block is no address here
        {"example.com", "example.com"},
        {"AS64496/x-y", "AS64496"},
        {"abc-def/8", "abc"},
        {"", ""},
    };
    for (const auto& [Text, Key] : Cases)
        EXPECT_EQ(AddressKey(Text), Key) << Text;
}

// Two lookups store two /24s after a wider /22 of the loaded cache; a third address of
// the /22 must then be answered from the cache without a server.
TEST_F(LookupTest, RangesStoredByALookupLeaveTheCacheSearchable) {
    const std::map<std::string, std::string> Replies = {
        {"10.0.1.9", "NetRange:       10.0.1.0 - 10.0.1.255\nNetName:        NET-ONE\n"},
        {"10.0.3.9", "NetRange:       10.0.3.0 - 10.0.3.255\nNetName:        NET-THREE\n"},
    };
    TFakeWhoisServer Arin([&](int Fd, const std::string& Asked, TFakeWhoisServer&) {
        const auto Found = Replies.find(Asked);
        // Any address not in Replies gets a reply naming no range.
        TFakeWhoisServer::SendAll(Fd, Found == Replies.end() ? "NetName: NONE\n" : Found->second);
    });
    Connect({{"whois.arin.net", Arin.Endpoint()}});
    Tm_Server_List Servers = ServerList({"whois.arin.net"});
    Tm_WhoIs* Wide =
        &Cache.AddRange("010.000.000.000-010.000.003.255", "NetRange: 10.0.0.0 - 10.0.3.255\n");
    Cache.SetWhois(Wide, "whois.arin.net");
    Cache.SetUpdated(Wide);
    Cache.SortByLevel();

    for (const char* Address : {"10.0.1.9", "10.0.3.9"}) {
        Tm_WhoIs* Entry =
            LookupAddress(*Services, Servers, "whois.arin.net", false, false, 0, Address);
        ASSERT_NE(Entry, nullptr);
        // The stored reply has its LF endings turned into CRLF.
        EXPECT_EQ(Cache.GetInfo(Entry), CrLf(Replies.at(Address)));
        EXPECT_FALSE(Entry->FromCache);
    }
    // The wide range plus the two new /24s.
    ASSERT_EQ(Cache.Count(), 3);
    EXPECT_EQ(Arin.Connections(), 2);

    // The third address lies only in the wide range.
    EXPECT_EQ(LookupAddress(*Services, Servers, "whois.arin.net", true, false, 0, "10.0.2.5"),
              Wide);
    EXPECT_TRUE(Wide->FromCache);
    EXPECT_EQ(Arin.Connections(), 2);
    EXPECT_EQ(Run.Texts.back(), Sjis("[10.0.2.5] : 検索中..."));
}

TEST_F(LookupTest, AnAlreadyCachedRangeTakesTheNewReplyHostAndDay) {
    TFakeWhoisServer Ripe(
        TFakeWhoisServer::Reply("inetnum: 192.0.2.0 - 192.0.2.255\nnetname: NEW\n"));
    Connect({{"whois.ripe.net", Ripe.Endpoint()}});
    Tm_Server_List Servers = ServerList({"whois.ripe.net"});
    // The range is stored under an earlier day so the test can see the lookup move it to today.
    Run.Today.Set(EncodeDate(2026, 10, 1));
    Tm_WhoIs* Old = &Cache.AddRange("192.000.002.000-192.000.002.255",
                                    "inetnum: 192.0.2.0 - 192.0.2.255\nnetname: OLD\n");
    Cache.SetWhois(Old, "whois.arin.net");
    Cache.SetUpdated(Old);
    Cache.SortByLevel();
    Run.Today.Set(EncodeDate(2026, 12, 16));

    EXPECT_EQ(LookupAddress(*Services, Servers, "whois.ripe.net", false, true, 0, "192.0.2.7"),
              Old);
    EXPECT_EQ(Cache.Count(), 1);
    EXPECT_EQ(Cache.GetInfo(Old), "inetnum: 192.0.2.0 - 192.0.2.255\r\nnetname: NEW\r\n");
    EXPECT_EQ(Cache.GetWhois(Old), "whois.ripe.net");
    EXPECT_EQ(Cache.GetUpdated(Old), "20261216");
    EXPECT_FALSE(Old->FromCache);
    // The address's sighting is recorded with today's day and ",1".
    EXPECT_EQ(Cache.GetIP32(Old), "192.000.002.007=20261216,1\r\n");
}

TEST_F(LookupTest, AStopDuringACountdownEndsTheSearchAndKeepsThePacingValues) {
    const TClosedLoopbackPort Arin;
    Connect({{"whois.arin.net", Arin.Endpoint()}});
    Tm_SrvPrior_Db Priority(Folder / "DbSrvLst.xdb", false, Run.Today);
    TSearchRequest Request;
    Request.Address = "192.0.2.1";
    Request.Servers = {"whois.arin.net", "whois.ripe.net"};
    Request.StartHost = "whois.arin.net";
    // The stop flag is set before the search begins, so it ends after a single failed exchange,
    // leaving one log line.
    Run.Stop = true;
    EXPECT_THROW(SearchOne(*Services, Priority, Request), EExecSuspend);
    EXPECT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(Cache.Count(), 0);

    // The failed exchange grew the server's delay; the stopped search still stored it.
    Tm_Server_List Loaded = ServerList({"whois.arin.net", "whois.ripe.net"});
    Priority.LoadServerStats(Loaded);
    EXPECT_EQ(Loaded[0].Delay, 200u);
    EXPECT_EQ(Loaded[1].Delay, 0u);
    EXPECT_FALSE(Priority.Modified()); // nothing answered: nothing to write
}

TEST_F(LookupTest, ASearchThatNoServerAnsweredFailsWithTheLastError) {
    TFakeWhoisServer Ripe(TFakeWhoisServer::Reply("% no such network here\n"));
    // This server closes each connection without sending anything.
    TFakeWhoisServer Silent([](int, const std::string&, TFakeWhoisServer&) {});
    const TClosedLoopbackPort Refusing;
    Tm_SrvPrior_Db Priority(Folder / "DbSrvLst.xdb", false, Run.Today);
    const struct {
        const char* Name;
        std::string Arin; // where whois.arin.net is reached
        bool Answered;
        std::string Cause; // the end of the message
    } Cases[] = {
        {"refused", Refusing.Endpoint(), false,
         "WHOISサーバに接続できません。 whois.arin.net (Connection refused)"},
        {"closed without a word", Silent.Endpoint(), false,
         "WHOISサーバが何も送らずに接続を閉じました。 whois.arin.net"},
        {"an answer without ranges", Ripe.Endpoint(), true, ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Connect({{"whois.arin.net", Case.Arin}});
        TSearchRequest Request;
        Request.Address = "192.0.2.1";
        Request.Servers = {"whois.arin.net"};
        Request.StartHost = "whois.arin.net";
        Run.Notices.clear();
        if (Case.Answered) {
            EXPECT_EQ(SearchOne(*Services, Priority, Request), nullptr);
            // An answer that names no range is no failure: the search returns null and tells
            // nothing.
            EXPECT_TRUE(Run.Notices.empty());
            continue;
        }
        try {
            SearchOne(*Services, Priority, Request);
            ADD_FAILURE() << "a search that nobody answered passed as answered";
        } catch (const ENoAnswer& Failure) {
            EXPECT_EQ(SjisToUtf8(Failure.what()),
                      "どのWHOISサーバからも応答がありませんでした。最後のエラー: " + Case.Cause);
        }
        // Each failure is told with its cause, and so is the giving up.
        ASSERT_FALSE(Run.Notices.empty());
        // Every notice starts with the address and the same cause as the exception's message.
        for (const std::string& Notice : Run.Notices)
            EXPECT_TRUE(SjisToUtf8(Notice).starts_with("[192.0.2.1] " + Case.Cause))
                << SjisToUtf8(Notice);
        EXPECT_TRUE(
            SjisToUtf8(Run.Notices.back()).ends_with(" このサーバへの問い合わせをあきらめます。"));
    }
}

TEST_F(LookupTest, AnAddressThatWouldBreakTheQueryLineIsRefusedBeforeTheCache) {
    TFakeWhoisServer Arin(TFakeWhoisServer::Reply("inetnum: 192.0.2.0 - 192.0.2.255\n"));
    Connect({{"whois.arin.net", Arin.Endpoint()}});
    Cache.SetUpdated(&Cache.AddRange("192.000.002.000-192.000.002.255", "cached\r\n"));
    Tm_SrvPrior_Db Priority(Folder / "DbSrvLst.xdb", false, Run.Today);
    TSearchRequest Request;
    Request.Address = "192.0.2.1\r\nhelp";
    Request.Servers = {"whois.arin.net"};
    Request.StartHost = "whois.arin.net";
    Request.CacheFirst = true;
    // The CRLF in the address would add a second line to the query, so the search throws without
    // connecting.
    EXPECT_THROW(SearchOne(*Services, Priority, Request), EBadQuery);
    EXPECT_EQ(Arin.Connections(), 0);
    EXPECT_EQ(LogLines().size(), 1u);
    // No sighting is recorded on the cached entry.
    EXPECT_EQ(Cache.GetIP32(Cache.GetItem(0)), "");
}

TEST_F(LookupTest, TheShownTextPutsTheLastRangeFirstAndLeavesOutAnUnknownDay) {
    Connect({});
    // An empty entry shows only its server line with empty brackets. The day line is left out
    // because the day is unknown.
    EXPECT_EQ(SjisToUtf8(EntryText(*Services, nullptr)), "WhoIsサーバ    []\r\n\r\n");
    Cache.SetInfo(nullptr, "inetnum: 10.0.0.0 - 10.0.0.255\ninetnum: 10.0.0.0/16\n");
    Cache.SetWhois(nullptr, "whois.ripe.net");
    Cache.SetUpdated(nullptr);
    // Ranges are listed from the last inetnum line to the first, so the /16 comes before the /24,
    // followed by the reply with CRLF endings.
    EXPECT_EQ(SjisToUtf8(EntryText(*Services, nullptr)),
              "WhoIsサーバ    [whois.ripe.net]\r\n情報取得年月日 [2026/12/16]\r\n"
              "IPアドレス範囲 [010.000.000.000-010.000.255.255]\r\n"
              "IPアドレス範囲 [010.000.000.000-010.000.000.255]\r\n\r\n"
              "inetnum: 10.0.0.0 - 10.0.0.255\r\ninetnum: 10.0.0.0/16\r\n");
}

} // namespace
