// The range search over the cache list and the acceptance rules of a cached answer.
#include "quellar/db/RangeSearch.h"

#include "quellar/lookup/Address.h"
#include "tests/support/CacheTestKit.h"
#include "tests/support/LookupTestKit.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>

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

// A range of one of the shapes a cache holds, in a small space so that they overlap;
// now and then one that ends before it starts.
std::string RandomRange(std::mt19937& Random) {
    const auto Pick = [&Random](int Low, int High) {
        return std::uniform_int_distribution<int>(Low, High)(Random);
    };
    const int Firsts[] = {0, 10, 192, 255};
    const int A = Firsts[Pick(0, 3)], B = Pick(0, 2), C = Pick(0, 6), D = Pick(0, 255);
    switch (Pick(0, 6)) {
    case 0:
        return FormatRange(FormatAddress(A, 0, 0, 0), FormatAddress(A, 255, 255, 255));
    case 1:
        return FormatRange(FormatAddress(A, B, 0, 0), FormatAddress(A, B, 255, 255));
    case 2:
        return FormatRange(FormatAddress(A, B, C, 0), FormatAddress(A, B, C, 255));
    case 3:
        return FormatRange(FormatAddress(A, B, C, 0), FormatAddress(A, B, C + Pick(1, 3), 255));
    case 4:
        return FormatRange(FormatAddress(A, B, C, D), FormatAddress(A, B, C, D));
    case 5:
        return FormatRange(FormatAddress(A, B, C + 1, 0), FormatAddress(A, B, C, 255));
    default:
        return Pick(0, 3) == 0
                   ? "000.000.000.000-255.255.255.255"
                   : FormatRange(FormatAddress(A, B, C, 16), FormatAddress(A, B, C, 200));
    }
}

// The entries each walk meets for the key of the first Parts octets of Address.
std::vector<int> TextWalk(const Tm_WhoIs_Db& Db, std::string_view Key, TRangeScan& Scan) {
    std::vector<int> Met;
    for (int i = FirstCandidate(Db, Key, Scan); i != -1; i = NextCandidate(Db, i, Scan))
        Met.push_back(i);
    return Met;
}
std::vector<int> NumberWalk(const TRangeKeys& Keys, uint32_t Address, int Parts,
                            TNumberScan& Scan) {
    std::vector<int> Met;
    for (int i = FirstNumberCandidate(Keys, Address, Parts, Scan); i != -1;
         i = NextNumberCandidate(Keys, i, Scan))
        Met.push_back(i);
    return Met;
}

// The walk over the number keys must meet the entries the walk over the texts meets, in
// the same order, at every level of every address: random lists of overlapping ranges,
// some added after the sort (stale covers), searched at their edges and next to them.
TEST_F(RangeSearchTest, TheNumberWalkMeetsTheEntriesTheTextWalkMeets) {
    std::mt19937 Random(20261217);
    for (int Round = 0; Round < 40; ++Round) {
        Db.Clear();
        std::vector<std::string> Addresses;
        const int Sorted = static_cast<int>(Random() % 30);
        for (int i = 0; i < 40; ++i) {
            const std::string Range = RandomRange(Random);
            Add(Range);
            for (const std::string_view Address : {Range.substr(0, 15), Range.substr(16)}) {
                uint32_t Number = 0;
                ASSERT_TRUE(CanonicalAddressNumber(Address, Number));
                for (const uint32_t Near : {Number - 1, Number, Number + 1, Number + 256})
                    Addresses.push_back(FormatAddress(Near >> 24, (Near >> 16) & 255,
                                                      (Near >> 8) & 255, Near & 255));
            }
            if (i == Sorted)
                Db.SortByLevel();
        }
        const TRangeKeys& Keys = Db.RangeKeys();
        ASSERT_TRUE(Keys.Numeric());
        for (int i = 0; i < Db.Count(); ++i)
            ASSERT_EQ(RangeKeySize(Keys[i]), RangeSize(Db[i].StartIP, Db[i].EndIP)) << i;
        for (const std::string& Address : Addresses) {
            uint32_t Number = 0;
            ASSERT_TRUE(CanonicalAddressNumber(Address, Number));
            for (int Parts = 4; Parts >= 0; --Parts) {
                SCOPED_TRACE(Address + " at " + std::to_string(Parts));
                TRangeScan Texts;
                TNumberScan Numbers;
                const std::vector<int> Met = TextWalk(
                    Db, std::string_view(Address).substr(0, Parts * 4 - (Parts > 0)), Texts);
                ASSERT_EQ(NumberWalk(Keys, Number, Parts, Numbers), Met);
                ASSERT_EQ(Numbers.ProbeIndex, Texts.ProbeIndex);
                for (const int i : Met)
                    ASSERT_EQ(NumberCovers(Keys[i], Number), CoverCompare(Db, i, Address) == 0);
            }
        }
    }
}

// A range that is not canonical leaves the search to the texts, and it still finds.
TEST_F(RangeSearchTest, AListWithARangeThatIsNotCanonicalIsSearchedByItsTexts) {
    Add("192.000.002.000-192.000.002.255");
    Db.SortByLevel();
    EXPECT_TRUE(Db.RangeKeys().Numeric());
    Add("10.0.0.0-10.0.0.255");
    Db.SortByLevel();
    EXPECT_FALSE(Db.RangeKeys().Numeric());
    EXPECT_EQ(Find("192.000.002.009"), "192.000.002.000-192.000.002.255");
    Db.Delete(Db.FindRange("10.0.0.0-10.0.0.255"));
    EXPECT_TRUE(Db.RangeKeys().Numeric());
    EXPECT_EQ(Find("192.000.002.009"), "192.000.002.000-192.000.002.255");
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
