/*
 * Tests the server queue used by the lookup. Servers are added as pending with a priority of 1000
 * plus their order, and are found by exact host. The queue sorts pending servers first, then by
 * priority, then by order. Referrals found in a reply move a host forward, and a reply's score
 * falls for each field found and rises for no-data markers or referrals. Answers rank by smallest
 * range, then score, then order, and NextServer uses all of this to pick the next pending server
 * or end the walk. Every expected number below derives from the six hosts that SetUp adds.
 */
#include "quellar/lookup/ServerQueue.h"

#include "quellar/lookup/KeyTables.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quellar;

namespace {

class ServersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list index becomes Order, so arin gets Order 0 and priority 1000, and nic.ad.jp gets
        // Order 5 and priority 1005; the numbers in every test start from these.
        for (const char* Host : {"whois.arin.net", "whois.apnic.net", "whois.ripe.net",
                                 "whois.lacnic.net", "whois.afrinic.net", "whois.nic.ad.jp"})
            AddServer(List, Host, List.Count());
    }
    // The index from IndexOfHost is used directly, so only hosts added in SetUp may be named.
    Tm_Server& Server(const char* Host) { return List[List.IndexOfHost(Host)]; }

    // Built from an empty argument, yet the tests expect these tables to recognise referral,
    // field, no-data and block markers.
    std::unique_ptr<const TKeyTables> T = BuildKeyTables({});
    Tm_Server_List List;
};

TEST_F(ServersTest, AnAddedServerIsPendingWithAPriorityOfAThousandPlusItsOrder) {
    const Tm_Server& S = List[2];
    EXPECT_TRUE(S.Pending);
    EXPECT_EQ(S.Host, "whois.ripe.net");
    EXPECT_EQ(S.Order, 2);
    // 1000 plus Order 2.
    EXPECT_EQ(S.Priority, 1002);
    EXPECT_EQ(S.RangeSize, 0);
    EXPECT_EQ(S.Score, 0);
    EXPECT_EQ(S.Delay, 0u);
    EXPECT_EQ(S.Entry, nullptr);
    EXPECT_TRUE(S.Reply.empty());
}

TEST_F(ServersTest, GetServerFindsTheExactHostOrAddsItLastAndMarksWhetherItWasAsked) {
    // Passing true for a known host leaves it pending and passing false marks it asked; neither
    // changes the priority.
    Tm_Server& Referred = GetServer(List, "whois.apnic.net", true);
    EXPECT_EQ(Referred.Priority, 1000);
    EXPECT_TRUE(Referred.Pending);
    Tm_Server& Asked = GetServer(List, "whois.apnic.net", false);
    EXPECT_EQ(&Asked, &Referred);
    EXPECT_FALSE(Asked.Pending);
    EXPECT_EQ(Asked.Priority, 1000);

    Asked.Priority = 0;
    // GetServer returns the stored server itself, so the priority set just above shows through.
    EXPECT_EQ(GetServer(List, "whois.apnic.net", true).Priority, 0);

    // Hosts compare case-sensitively; an unknown host is added at the end.
    Tm_Server& Upper = GetServer(List, "WHOIS.APNIC.NET", true);
    // The count goes from six to seven, and the new server's Order is the count before adding.
    EXPECT_EQ(List.Count(), 7);
    EXPECT_EQ(Upper.Order, 6);
    EXPECT_EQ(Upper.Priority, 1005);
}

TEST_F(ServersTest, QueueOrderPutsPendingServersFirstThenByPriorityThenOrder) {
    Server("whois.arin.net").Pending = false; // asked: last
    Server("whois.ripe.net").Priority = 10;   // lowest priority first
    Server("whois.lacnic.net").Priority = 20; // equal priorities: lower Order first
    Server("whois.afrinic.net").Priority = 20;
    SortQueue(List);
    std::vector<std::string> Hosts;
    for (int i = 0; i < List.Count(); ++i)
        Hosts.push_back(List[i].Host);
    // Only pending servers are sorted by priority: ripe (10), then lacnic and afrinic tied at 20
    // with Order 3 before 4, then apnic (1001) and nic.ad.jp (1005). Arin has the lowest priority,
    // 1000, but comes last because it was asked.
    EXPECT_EQ(Hosts,
              (std::vector<std::string>{"whois.ripe.net", "whois.lacnic.net", "whois.afrinic.net",
                                        "whois.apnic.net", "whois.nic.ad.jp", "whois.arin.net"}));
}

TEST_F(ServersTest, ReferralsFindConfiguredHostsAndEachMentionMovesTheHostForward) {
    const struct {
        const char* Name;
        const char* Reply;
        std::vector<std::string> Found;
    } Cases[] = {
        {"url with scheme and port",
         "ReferralServer: whois://whois.ripe.net:43\n",
         {"whois.ripe.net"}},
        {"final full stop",
         "Please search the other RIRs at whois.arin.net.\n",
         {"whois.arin.net"}},
        {"two markers count twice",
         "Please search the other RIRs at whois.arin.net for WHOIS client.\n",
         {"whois.arin.net", "whois.arin.net"}},
        {"two hosts",
         "Please search the other RIRs at whois.arin.net or whois.ripe.net.\n",
         {"whois.arin.net", "whois.ripe.net"}},
        {"upper case words fold",
         "ReferralServer: whois://WHOIS.LACNIC.NET\n",
         {"whois.lacnic.net"}},
        {"not configured",
         "ReferralServer: rwhois://rwhois.example.net:4321\n"
         "ReferralServer: whois://whois.example.net\n",
         {}},
        {"no marker", "remarks: see whois.apnic.net\n", {}},
        {"marker without whois.", "ReferralServer: example\n", {}},
    };
    // Each case gets a fresh list so priority changes from one case cannot leak into the next.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Tm_Server_List Fresh;
        for (int i = 0; i < List.Count(); ++i)
            AddServer(Fresh, List[i].Host, i);
        std::vector<Tm_Server*> Found;
        // The result counts mentions, not hosts, so a host named after two markers counts twice
        // and appears twice in Found.
        EXPECT_EQ(CollectReferrals(*T, Case.Reply, Fresh, &Found),
                  static_cast<int>(Case.Found.size()));
        std::vector<std::string> Hosts;
        for (const Tm_Server* S : Found)
            Hosts.push_back(S->Host);
        EXPECT_EQ(Hosts, Case.Found);
        // Referrals to hosts not in the list are dropped; none are added.
        EXPECT_EQ(Fresh.Count(), List.Count());
        // Without a Found vector the count is the same.
        EXPECT_EQ(CollectReferrals(*T, Case.Reply, Fresh, nullptr),
                  static_cast<int>(Case.Found.size()));
    }
    // Each mention takes one point off the server's priority.
    std::vector<Tm_Server*> Found;
    // Ripe starts at 1002 and is mentioned twice after the marker, so it ends at 1000.
    CollectReferrals(*T, "for WHOIS client. whois.ripe.net whois.ripe.net\n", List, &Found);
    EXPECT_EQ(Server("whois.ripe.net").Priority, 1000);
    // An upper-case configured host can never be matched.
    AddServer(List, "WHOIS.UPPER.NET", 9);
    // Replies fold to lower case (see the upper case words case) while stored hosts compare
    // exactly, so this host is never found.
    EXPECT_EQ(CollectReferrals(*T, "ReferralServer: whois://WHOIS.UPPER.NET\n", List, nullptr), 0);
}

TEST_F(ServersTest, TheScoreFallsForEachFieldFoundAndRisesForNoDataOrAReferral) {
    const struct {
        const char* Name;
        const char* Reply;
        const char* Host;
        int Score;
    } Cases[] = {
        {"three fields", "netname: N\ndescr: D\ncountry: C\n", "whois.ripe.net", 997},
        {"three fields from a .jp host", "netname: N\ndescr: D\ncountry: C\n", "whois.nic.ad.jp",
         996},
        {"one field from a .jp host", "country: JP\n", "whois.nic.ad.jp", 998},
        {"no field", "nothing here\n", "whois.nic.ad.jp", 1001},
        {"reserved", "netname: RESERVED-X\n", "whois.arin.net", 998},
        {"provider", "netname: IANA-BLK\n", "whois.ripe.net", 1000},
        {"no data with an address", "No match found for 192.0.2.1\n", "whois.arin.net", 1003},
        {"referral", "ReferralServer: whois://whois.apnic.net\n", "whois.arin.net", 1002},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each score counts from the 1000 passed in: three fields at ripe give 997, the same reply
        // from the .jp host one less, 996, and a reply with no field 1001.
        EXPECT_EQ(ScoreReply(*T, Case.Reply, List, Case.Host, 1000), Case.Score);
    }
}

TEST_F(ServersTest, HasNoDataMarkerIgnoresValues) {
    // A marker is found on any line and whatever text follows it; an empty reply has none.
    EXPECT_TRUE(HasNoDataMarker(*T, "x\nNo match found for n + example.\n"));
    EXPECT_TRUE(HasNoDataMarker(*T, "%warning:905: fixed lookup\n"));
    EXPECT_FALSE(HasNoDataMarker(*T, "netname: EXAMPLE\n"));
    EXPECT_FALSE(HasNoDataMarker(*T, ""));
}

// Each asked server gets its reply; answers are then ranked.
struct TAnswer {
    const char* Host;
    const char* Reply;
};

// Stores each reply on its host through GetServer, which also marks the host asked, then ranks
// with BestAnswer. The asked servers then lead the list, so their hosts in list order are the
// ranking, and the best answer must sit at index 0.
std::vector<std::string> RankAnswers(const TKeyTables& Keys, Tm_Server_List& List,
                                     std::initializer_list<TAnswer> Answers) {
    for (const TAnswer& A : Answers)
        GetServer(List, A.Host, false).Reply = A.Reply;
    const Tm_Server* Best = BestAnswer(Keys, List);
    std::vector<std::string> Hosts;
    // Stops at the first pending server, which relies on every asked server being sorted ahead of
    // any pending one.
    for (int i = 0; i < List.Count() && !List[i].Pending; ++i)
        Hosts.push_back(List[i].Host);
    EXPECT_TRUE(Best == nullptr || Best == &List[0]);
    return Hosts;
}

TEST_F(ServersTest, AnswerOrderPutsTheSmallestRangeFirstWhateverItsScore) {
    // A /24 with a poor score beats a /8 with all fields.
    const char* Slash24Poor = "inetnum: 192.0.2.0/24\nNo match found for 192.0.2.1\n";
    const char* Slash8Good = "inetnum: 10.0.0.0/8\nnetname: N\ndescr: D\ncountry: C\n";
    EXPECT_EQ(
        RankAnswers(*T, List, {{"whois.arin.net", Slash8Good}, {"whois.ripe.net", Slash24Poor}}),
        (std::vector<std::string>{"whois.ripe.net", "whois.arin.net"}));
    // A /24 covers 2^8 = 256 addresses.
    EXPECT_EQ(List[0].RangeSize, 256);
    EXPECT_EQ(List[0].Score, 1003); // no-data +2, no field +1
    // A /8 covers 2^24 = 16777216 addresses.
    EXPECT_EQ(List[1].RangeSize, 16777216);
    // Same as three fields scored from 1000 above.
    EXPECT_EQ(List[1].Score, 997);
}

TEST_F(ServersTest, AnswerOrderEqualRangesByScoreThenNoRangeLast) {
    // Ripe and apnic both cover 256 addresses, one as a prefix and one as a start-end pair. Ripe's
    // three fields score below apnic's one field, and arin, with no inetnum line, comes last.
    EXPECT_EQ(RankAnswers(*T, List,
                          {{"whois.arin.net", "netname: NO-RANGE\ndescr: D\ncountry: C\n"},
                           {"whois.apnic.net", "inetnum: 192.0.2.0 - 192.0.2.255\nnetname: A\n"},
                           {"whois.ripe.net",
                            "inetnum: 192.0.2.0/24\nnetname: B\ndescr: D\ncountry: C\n"}}),
              (std::vector<std::string>{"whois.ripe.net", "whois.apnic.net", "whois.arin.net"}));
}

TEST_F(ServersTest, AnswerOrderEqualsByOrder) {
    // The same answer from two hosts without ".jp": Order decides.
    const char* Same = "inetnum: 192.0.2.0/24\nnetname: N\n";
    // Lacnic and ripe tie on range and score, so the lower Order goes first: ripe's 2 before
    // lacnic's 3. Apnic's reply has no range and ranks last.
    EXPECT_EQ(
        RankAnswers(
            *T, List,
            {{"whois.lacnic.net", Same}, {"whois.ripe.net", Same}, {"whois.apnic.net", "nothing"}}),
        (std::vector<std::string>{"whois.ripe.net", "whois.lacnic.net", "whois.apnic.net"}));
    // From a ".jp" host the same answer scores one better.
    EXPECT_EQ(RankAnswers(*T, List, {{"whois.nic.ad.jp", Same}})[0], "whois.nic.ad.jp");
}

TEST_F(ServersTest, BestAnswerOfAnEmptyList) {
    Tm_Server_List Empty;
    EXPECT_EQ(BestAnswer(*T, Empty), nullptr);
}

TEST_F(ServersTest, NextServerStopsOnAFinalAnswer) {
    Tm_Server& Arin = GetServer(List, "whois.arin.net", false);
    Arin.Reply = "NetRange: 192.0.2.0 - 192.0.2.255\nNetName: EXAMPLE\n";
    std::vector<Tm_Server*> Found;
    // A reply with a range and a name but no referral ends the walk.
    EXPECT_EQ(NextServer(*T, List, Found, Arin), nullptr);
}

TEST_F(ServersTest, NextServerFollowsAReferral) {
    // A referral takes one point off; the queue order still decides.
    Tm_Server& Arin = GetServer(List, "whois.arin.net", false);
    Arin.Reply = "ReferralServer: whois://whois.afrinic.net\n";
    std::vector<Tm_Server*> Found;
    Tm_Server* Next = NextServer(*T, List, Found, Arin);
    ASSERT_NE(Next, nullptr);
    // Afrinic drops from 1004 to 1003, still behind apnic at 1001, so apnic is next and is marked
    // asked.
    EXPECT_EQ(Next->Host, "whois.apnic.net");
    EXPECT_FALSE(Next->Pending);
    ASSERT_EQ(Found.size(), 1u);
    EXPECT_EQ(Found[0]->Host, "whois.afrinic.net");
    EXPECT_EQ(Found[0]->Priority, 1003);
}

TEST_F(ServersTest, NextServerFollowsAReferralAmongEqualPriorities) {
    for (int i = 0; i < List.Count(); ++i)
        List[i].Priority = 2000;
    Tm_Server& Arin = GetServer(List, "whois.arin.net", false);
    Arin.Reply = "ReferralServer: whois://whois.afrinic.net\n";
    std::vector<Tm_Server*> Found;
    Tm_Server* Next = NextServer(*T, List, Found, Arin);
    ASSERT_NE(Next, nullptr);
    EXPECT_EQ(Next->Host, "whois.afrinic.net");
    // With all servers at 2000, the one point off makes afrinic the lowest and thus next.
    EXPECT_EQ(Next->Priority, 1999);
    // The referred server, now asked, leaves Found at the next step.
    Next->Reply = "inetnum: 192.0.2.0/24\nnetname: X\n";
    // Afrinic's reply has a range and no referral, which ends the walk.
    EXPECT_EQ(NextServer(*T, List, Found, *Next), nullptr);
    EXPECT_TRUE(Found.empty());
}

TEST_F(ServersTest, NextServerAfterNoDataOrRegistryBlock) {
    Tm_Server& Jp = GetServer(List, "whois.nic.ad.jp", false);
    Jp.Reply = "No match!!\nReference: WHOIS servers of RIRs\n";
    std::vector<Tm_Server*> Found;
    Tm_Server* Next = NextServer(*T, List, Found, Jp);
    ASSERT_NE(Next, nullptr);
    EXPECT_EQ(Next->Host, "whois.arin.net"); // first pending in queue order
    // The no-data reply raises nic.ad.jp from 1005 to 1006.
    EXPECT_EQ(Jp.Priority, 1006);

    // A provider block alone does not end the walk; apnic at 1001 is the lowest pending priority.
    Next->Reply = "netname: IANA-BLK\n";
    Tm_Server* Third = NextServer(*T, List, Found, *Next);
    ASSERT_NE(Third, nullptr);
    EXPECT_EQ(Third->Host, "whois.apnic.net");

    // A reserved block stops the provider walk.
    Third->Reply = "netname: IANA-BLK\nnetname: RESERVED-1\n";
    EXPECT_EQ(NextServer(*T, List, Found, *Third), nullptr);
}

TEST_F(ServersTest, NextServerEndsWhenEveryServerWasAsked) {
    for (int i = 0; i < List.Count(); ++i)
        List[i].Pending = false;
    Tm_Server& Ripe = Server("whois.ripe.net");
    Ripe.Reply = "ReferralServer: whois://whois.arin.net\n";
    Ripe.Priority = 4999;
    Ripe.Reply += "ALLOCATED UNSPECIFIED\n";
    std::vector<Tm_Server*> Found;
    EXPECT_EQ(NextServer(*T, List, Found, Ripe), nullptr);
    EXPECT_TRUE(Found.empty()); // asked servers leave the found list
    // The reply raises ripe from 4999 to 5000.
    EXPECT_EQ(Ripe.Priority, 5000);
    Ripe.Priority = 5000;
    NextServer(*T, List, Found, Ripe);
    // A second step starting at 5000 leaves the priority unchanged.
    EXPECT_EQ(Ripe.Priority, 5000);
}

TEST_F(ServersTest, WalkAsksEachServerOnce) {
    // Every reply points elsewhere; the walk ends after all six.
    int Asked = 1;
    // Arin counts as the first server asked, hence the count starts at 1.
    Tm_Server* Current = &GetServer(List, "whois.arin.net", false);
    std::vector<Tm_Server*> Found;
    while (Current != nullptr) {
        Current->Reply = "Please search the other RIRs at whois.ripe.net\n";
        Current = NextServer(*T, List, Found, *Current);
        if (Current != nullptr)
            ++Asked;
        // Ends the test if the walk keeps returning servers beyond the six that exist.
        ASSERT_LE(Asked, 6);
    }
    EXPECT_EQ(Asked, 6);
}

} // namespace
