// The range search over the cache list and the acceptance rules of a cached answer.
#include "quellar/db/RangeSearch.h"

#include "tests/quellar/CacheTestKit.h"
#include "tests/quellar/LookupTestKit.h"

#include <gtest/gtest.h>
#include <memory>

using namespace quellar;

namespace {

const std::string kRipeReply =
    "inetnum:        192.0.2.0 - 192.0.2.255\nnetname:        EXAMPLE-NET\n"
    "country:        NL\n";

class RangeSearchTest : public ::testing::Test {
protected:
    RangeSearchTest() {
        AddServer(Servers, "whois.arin.net", 0);
        AddServer(Servers, "whois.ripe.net", 1);
    }

    // A cache entry for Range holding Reply, answered by Host DaysAgo days before today.
    Tm_WhoIs* Add(const std::string& Range, int DaysAgo = 0, const std::string& Reply = kRipeReply,
                  const std::string& Host = "whois.ripe.net") {
        Run.Today.Set(Today - DaysAgo);
        Tm_WhoIs* Entry = &Db.AddRange(Range, Reply);
        Db.SetWhois(Entry, Host);
        Db.SetUpdated(Entry);
        Run.Today.Set(Today);
        return Entry;
    }
    // The range of the entry that FindCachedEntry chooses, "none" for -1.
    std::string Find(const std::string& Address) {
        const std::string CutOff = FormatDateTime("YYYYMMDD", AddDays(-120, Today));
        const int Index = FindCachedEntry(Db, *Keys, Address, Servers, CutOff);
        return Index < 0 ? "none" : Tm_WhoIs_Db::GetRange(&Db[Index]);
    }
    Tm_WhoIs* Cached(const std::string& Address, TDateTime Date = 0) {
        return LookupCached(Db, *Keys, Servers, Address, Date);
    }

    const TDateTime Today = EncodeDate(2026, 12, 16);
    TRecordingContext Run;
    TScratchFolder Folder;
    std::unique_ptr<const TKeyTables> Keys = BuildKeyTables({});
    Tm_WhoIs_Db Db{Run, Folder / "DbCache.xdb", TCacheSettings{}};
    Tm_Server_List Servers;
};

TEST_F(RangeSearchTest, CompareCallbacksCutTheRangeToTheKey) {
    Add("192.000.002.000-192.000.002.255");
    ASSERT_EQ(Db[0].Level, 3);
    const struct {
        const char* Key;
        int Sign;
    } Levels[] = {
        {"192.000.002", 0}, {"192.000.001", 1}, {"192.000.003", -1},
        {"192", 1},         {"192.000", 1},     {"192.000.002.007", -1},
    };
    for (const auto& Case : Levels) {
        SCOPED_TRACE(Case.Key);
        TRangeScan Scan;
        const int Result = LevelKeyCompare(Db, 0, Case.Key, Scan);
        EXPECT_EQ((Result > 0) - (Result < 0), Case.Sign);
        // Only a comparison at the key's own level remembers the probe.
        EXPECT_EQ(Scan.ProbeIndex, std::string_view(Case.Key).size() == 11 ? 0 : -1);
    }
    const struct {
        const char* Address;
        int Sign;
    } Covers[] = {
        {"192.000.002.000", 0},  {"192.000.002.255", 0}, {"192.000.001.255", 1},
        {"192.000.003.000", -1}, {"192.000.002", 0},     {"193", -1},
    };
    for (const auto& Case : Covers) {
        SCOPED_TRACE(Case.Address);
        const int Result = CoverCompare(Db, 0, Case.Address);
        EXPECT_EQ((Result > 0) - (Result < 0), Case.Sign);
    }
}

TEST_F(RangeSearchTest, TheMostSpecificUnexpiredLevelAnswers) {
    Add("192.000.000.000-192.255.255.255");
    Tm_WhoIs* Small = Add("192.000.002.000-192.000.002.255");
    Add("010.000.000.000-010.000.000.255");
    Db.SortByLevel();
    EXPECT_EQ(Find("192.000.002.001"), "192.000.002.000-192.000.002.255");
    EXPECT_EQ(Find("192.000.003.001"), "192.000.000.000-192.255.255.255");
    EXPECT_EQ(Find("193.000.002.001"), "none");

    // The /24 falls behind the cut-off: the /8 answers.
    Run.Today.Set(Today - 121);
    Db.SetUpdated(Small);
    Run.Today.Set(Today);
    EXPECT_EQ(Find("192.000.002.001"), "192.000.000.000-192.255.255.255");
    // A day inside the limit still counts.
    Run.Today.Set(Today - 120);
    Db.SetUpdated(Small);
    Run.Today.Set(Today);
    EXPECT_EQ(Find("192.000.002.001"), "192.000.002.000-192.000.002.255");
}

TEST_F(RangeSearchTest, WithinALevelTheSmallerRangeThenTheBetterReplyWins) {
    Add("010.000.000.000-010.000.003.255");
    Add("010.000.002.000-010.000.002.255");
    Db.SortByLevel();
    EXPECT_EQ(Find("010.000.002.009"), "010.000.002.000-010.000.002.255");
    EXPECT_EQ(Find("010.000.003.009"), "010.000.000.000-010.000.003.255");

    // One range twice: the reply that also names the country scores lower, in either order.
    const std::string Good = kRipeReply;
    const std::string Worse =
        "inetnum:        192.0.2.0 - 192.0.2.255\nnetname:        EXAMPLE-NET\n";
    for (const bool GoodFirst : {true, false}) {
        SCOPED_TRACE(GoodFirst ? "good reply added first" : "good reply added last");
        Db.Clear();
        Add("192.000.002.000-192.000.002.255", 0, GoodFirst ? Good : Worse);
        Add("192.000.002.000-192.000.002.255", 0, GoodFirst ? Worse : Good);
        Db.SortByLevel();
        const std::string CutOff = FormatDateTime("YYYYMMDD", AddDays(-120, Today));
        const int Index = FindCachedEntry(Db, *Keys, "192.000.002.001", Servers, CutOff);
        ASSERT_GE(Index, 0);
        EXPECT_EQ(Db.GetInfo(&Db[Index]), CrLf(Good));
    }
}

TEST_F(RangeSearchTest, OnlyTheWholeSpaceIsFoundInTheLevelZeroPass) {
    Add("000.000.000.000-255.255.255.255");
    Add("010.000.000.000-010.255.255.255");
    Db.SortByLevel();
    EXPECT_EQ(Find("203.000.113.005"), "000.000.000.000-255.255.255.255");
    EXPECT_EQ(Find("010.001.002.003"), "010.000.000.000-010.255.255.255");
}

TEST_F(RangeSearchTest, AnEmptyCacheFindsNothing) {
    EXPECT_EQ(Find("192.000.002.001"), "none");
    TRangeScan Scan;
    EXPECT_EQ(FirstCandidate(Db, "192.000.002", Scan), -1);
    EXPECT_EQ(Cached("192.000.002.001"), nullptr);
}

// The wide 010.000.000.000/22 comes first in its level; the bisection for 010.000.002.x
// lands on a later /24 that does not cover the address, and only the covers lead back.
TEST_F(RangeSearchTest, TheWideningFollowsTheCoversBackToAnEarlierWiderEntry) {
    const std::string Wide = "010.000.000.000-010.000.003.255";
    const std::string Address = "010.000.002.005";

    // Indexed and sorted, then one more range added without re-sorting: the older
    // neighbour's cover still carries the window back.
    Add(Wide);
    Add("010.000.001.000-010.000.001.255");
    Db.SortByLevel();
    Add("010.000.003.000-010.000.003.255");
    ASSERT_EQ(Db[2].CoverStart, "");
    EXPECT_EQ(Find(Address), Wide);
    EXPECT_EQ(Find("010.000.003.007"), "010.000.003.000-010.000.003.255");

    // Two ranges added after the sort: the lookup re-sorts when it adds, which gives
    // every new entry its cover.
    Db.Clear();
    Add(Wide);
    Db.SortByLevel();
    Add("010.000.001.000-010.000.001.255");
    Add("010.000.003.000-010.000.003.255");
    Db.SortByLevel();
    EXPECT_EQ(Db[1].CoverStart + "|" + Db[1].CoverEnd, "010.000.000.000|010.000.003.255");
    EXPECT_EQ(Db[2].CoverStart + "|" + Db[2].CoverEnd, "010.000.000.000|010.000.003.255");
    EXPECT_EQ(Find(Address), Wide);
    TRangeScan Scan;
    EXPECT_EQ(FirstCandidate(Db, "010.000.002", Scan), 0);
    EXPECT_EQ(Scan.Low, "010.000.000.000");
    EXPECT_EQ(Scan.High, "010.000.003.255");
    EXPECT_EQ(NextCandidate(Db, 0, Scan), 1);
    EXPECT_EQ(NextCandidate(Db, 2, Scan), -1);
    // A search of another level meanwhile leaves this walk's window alone.
    TRangeScan Other;
    EXPECT_EQ(FirstCandidate(Db, "010", Other), -1);
    EXPECT_EQ(Other.High, "010");
    EXPECT_EQ(NextCandidate(Db, 0, Scan), 1);
}

TEST_F(RangeSearchTest, ARegistryBlockAnswersOnlyAnAddressAlreadyRecordedInIt) {
    const struct {
        const char* Name;
        std::string Reply;
        bool Refused;
    } Cases[] = {
        {"plain reply", kRipeReply, false},
        {"registry block",
         "NetRange: 192.0.0.0 - 192.0.255.255\nOrgName: Internet Assigned Numbers Authority\n",
         true},
        {"registry block that is reserved",
         "inetnum: 192.0.0.0 - 192.0.255.255\nnetname: IANA-NETBLOCK-192\n"
         "OrgName: Internet Assigned Numbers Authority\n",
         false},
        {"referral to a configured server",
         "NetRange: 192.0.0.0 - 192.0.255.255\nReferralServer: whois://whois.ripe.net\n", true},
        {"referral to an unknown server",
         "NetRange: 192.0.0.0 - 192.0.255.255\nReferralServer: whois://whois.example.org\n", false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Db.Clear();
        Tm_WhoIs* Entry = Add("192.000.000.000-192.000.255.255", 0, Case.Reply);
        Db.SortByLevel();
        EXPECT_EQ(Cached("192.000.002.001"), Case.Refused ? nullptr : Entry);
        // An address the entry has already answered is served from it.
        Db.CheckAddress(Entry, "192.000.002.001", true, 0);
        EXPECT_EQ(Cached("192.000.002.001"), Entry);
        EXPECT_EQ(Cached("192.000.002.002"), Case.Refused ? nullptr : Entry);
    }
}

TEST_F(RangeSearchTest, AGivenDateIsRecordedEvenWhenTheEntryIsRefused) {
    Tm_WhoIs* Entry = Add("192.000.000.000-192.000.255.255", 0,
                          "NetRange: 192.0.0.0 - 192.0.255.255\nReferralServer: whois.arin.net\n");
    Db.SortByLevel();
    ASSERT_EQ(Db.GetHistory(Entry), "20261216"); // no history yet: the updated day
    EXPECT_EQ(Cached("192.000.002.001", EncodeDate(2026, 11, 3)), nullptr);
    EXPECT_EQ(Db.GetHistory(Entry), "20261103\r\n20261216\r\n");
    EXPECT_EQ(Cached("192.000.002.001"), nullptr); // no date: nothing more recorded
    EXPECT_EQ(Db.GetHistory(Entry), "20261103\r\n20261216\r\n");
    // Expired entries are not found at all, so nothing is recorded in them.
    Run.Today.Set(Today - 200);
    Db.SetUpdated(Entry);
    Run.Today.Set(Today);
    EXPECT_EQ(Cached("192.000.002.001", EncodeDate(2026, 12, 1)), nullptr);
    EXPECT_EQ(Db.GetHistory(Entry), "20261103\r\n20261216\r\n");
}

} // namespace
