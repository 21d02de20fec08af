// The blacklist of the whole cache. Today is 2026/12/16, so with the default 30 days the
// recent days begin at 20261116.
#include "quellar/investigate/Blacklist.h"

#include "quellar/investigate/BlockTree.h"
#include "tests/support/CacheTestKit.h"

#include <gtest/gtest.h>

using namespace quellar;

namespace {

// A /16 and a /8 range in the cache's zero-padded start-end form.
constexpr const char* kNet16 = "010.020.000.000-010.020.255.255";
constexpr const char* kNet8 = "010.000.000.000-010.255.255.255";

// A reply with a network name, a holder, a country and any further lines.
std::string Reply(const std::string& Net, const std::string& Org, const std::string& Extra = {}) {
    // Lines end in CR LF, and the country shows up in headings as "/ JP".
    return "netname: " + Net + "\r\ndescr: " + Org + "\r\ncountry: JP\r\n" + Extra;
}

// "ip32" lines of addresses seen on Day.
std::string Seen(const std::vector<std::string>& Addresses, const std::string& Day = "20261210") {
    // The default day lies within the recent 30 days. Cases append ",1" by hand to mark an
    // address, and a marked address does not count.
    std::string Text;
    for (const std::string& Address : Addresses)
        Text += Address + "=" + Day + "\r\n";
    return Text;
}

// Three recent addresses in two /24 blocks of 10.20.
const std::string kThree = Seen({"010.020.001.005", "010.020.001.009", "010.020.007.001"});
// A fourth address shows that four addresses still get one line each at the default IP32Lv3.
const std::string kFour =
    Seen({"010.020.001.005", "010.020.001.009", "010.020.007.001", "010.020.007.002"});

TRangeImage Range(const std::string& Range, const std::string& Info, const std::string& IP32,
                  const std::string& History = "20261210\r\n") {
    // The history defaults to one recent day. Rate cases pass their own, and an empty history
    // means no recent day at all.
    TRangeImage Image(Range, "20261210", History, IP32);
    Image.Info = Info;
    return Image;
}

// One scenario: the cache's ranges, the expected file bytes, and thresholds that RunCases combines
// with the fixture's servers.
struct TCase {
    const char* Label;
    std::vector<TRangeImage> Ranges;
    std::string Expected; // the whole file
    TBlacklistSettings Settings = {};
};

class Blacklist : public ::testing::Test {
protected:
    Blacklist() {
        // Key rows are quoted CSV. A bare name such as SAFE matches network names that begin with
        // it, a key field with a value matches that reply line, and an IPFilter row's third field
        // is its level, 9 being out of bounds.
        Rows.Safe = {"\"SAFE\"", "\"safe-holder:\",\"yes\""};
        Rows.Warn = {"\"WARN\"", "\"warn-holder:\",\"yes\""};
        Rows.IP32 = {"\"ip32-holder:\""};
        Rows.IPFilter = {"\"netname:\",\"FILT1\",\"1\"", "\"netname:\",\"FILT3\",\"3\"",
                         "\"netname:\",\"FILT9\",\"9\""};
        Rows.IPBlack = {"\"netname:\",\"BLACK\""};
        Settings.Servers = {"whois.arin.net", "whois.apnic.net"};
    }

    std::unique_ptr<Tm_WhoIs_Db> OpenCache(const std::vector<TRangeImage>& Ranges) {
        // The cache file is rewritten and the key tables rebuilt on every call, so changes to Rows
        // made before the call, such as clearing IPBlack, take effect.
        WriteBytes(CacheName, CacheImage(Ranges));
        Keys = BuildKeyTables(Rows);
        TCacheSettings Cache;
        // The cache settings hold only a raw pointer into Keys, so Keys must outlive the database.
        // Write's database is destroyed before the next call replaces Keys.
        Cache.Keys = Keys.get();
        return std::make_unique<Tm_WhoIs_Db>(Run, CacheName, Cache);
    }
    std::string Write(const std::vector<TRangeImage>& Ranges) {
        auto Db = OpenCache(Ranges);
        // A completed run returns 100, the same as its last progress step.
        EXPECT_EQ(WriteBlacklist(*Db, *Keys, Settings, Run, Output), 100);
        return ReadBytes(Output);
    }
    // Each case with its own thresholds and the fixture's servers.
    void RunCases(const std::vector<TCase>& Cases) {
        // Each case's Settings replaces the whole struct, so the fixture's servers are saved first
        // and put back afterwards.
        const std::vector<std::string> Servers = Settings.Servers;
        for (const TCase& C : Cases) {
            SCOPED_TRACE(C.Label);
            Settings = C.Settings;
            Settings.Servers = Servers;
            EXPECT_EQ(Write(C.Ranges), C.Expected);
        }
    }

    // Records status texts and message pumps for the progress checks.
    TRecordingContext Run;
    TScratchFolder Folder;
    std::string CacheName = Folder / "DbCache.xdb";
    std::string Output = Folder / "IPRANGE.TXT";
    TKeySettingsRows Rows;
    std::unique_ptr<const TKeyTables> Keys;
    TBlacklistSettings Settings;
};

// Sets one integer threshold through a member pointer and leaves the rest at their defaults.
TBlacklistSettings With(int32_t TBlacklistSettings::*Field, int32_t Value) {
    TBlacklistSettings S;
    S.*Field = Value;
    return S;
}

TBlacklistSettings RateMin(double Min) {
    TBlacklistSettings S;
    S.IPBlRateMin = Min;
    return S;
}

const std::string kReferral = "ReferralServer: whois://whois.apnic.net\r\n";

TEST_F(Blacklist, OrdinaryHoldersByCountAndReferral) {
    // A heading is "; ", the holder, the network name in parentheses, " / " and the country.
    const std::string Head = "; Org A(NET-A) / JP\r\n";
    // IPLv2 and IPLv1 are address counts. Above IPLv2 a referred /16 is listed whole instead of as
    // /24 blocks; above IPLv1 a /8 is listed whole instead of as /16 blocks.
    const std::vector<TCase> Cases = {
        {"no referral: the /16 itself",
         {Range(kNet16, Reply("NET-A", "Org A"), kThree)},
         Head + "10.20.\r\n"},
        {"a referral and few addresses: the /24 blocks",
         {Range(kNet16, Reply("NET-A", "Org A", kReferral), kThree)},
         Head + "10.20.1.\r\n10.20.7.\r\n"},
        {"a referral but more than IPLv2 addresses: the /16",
         {Range(kNet16, Reply("NET-A", "Org A", kReferral), kThree)},
         Head + "10.20.\r\n",
         With(&TBlacklistSettings::IPLv2, 2)},
        {"a /8 range with few addresses: its /16 blocks",
         {Range(kNet8, Reply("NET-A", "Org A"), kThree + Seen({"010.030.002.006"}))},
         Head + "10.20.\r\n10.30.\r\n"},
        {"a /8 range with more than IPLv1 addresses: the /8",
         {Range(kNet8, Reply("NET-A", "Org A"), kThree)},
         Head + "10.\r\n",
         With(&TBlacklistSettings::IPLv1, 2)},
        {"no recent address: nothing", {Range(kNet16, Reply("NET-A", "Org A"), "")}, ""},
        {"an old and a marked address do not count",
         {Range(kNet16, Reply("NET-A", "Org A", kReferral),
                Seen({"010.020.001.005"}) + Seen({"010.020.002.001"}, "20261001") +
                    "010.020.003.001=20261210,1\r\n")},
         Head + "10.20.1.\r\n"},
    };
    // In the last case only one address is recent and unmarked, so a single /24 block remains.
    RunCases(Cases);
}

TEST_F(Blacklist, IP32HoldersWithAndWithoutWarn) {
    // The IP32 group follows the ordinary one after a blank line, so even when it stands alone the
    // file begins with CR LF.
    const std::string IP32 = "ip32-holder: yes\r\n";
    const std::string Head = "; Org B(NET-B) / JP\r\n";
    const std::string Singles = "10.20.1.5\r\n10.20.1.9\r\n10.20.7.1\r\n";
    const std::string Blocks = "10.20.1.\r\n10.20.7.\r\n";
    const auto Holder = [&](const std::string& Net, const std::string& Extra,
                            const std::string& Addresses, const char* Where = kNet16) {
        return std::vector<TRangeImage>{Range(Where, Reply(Net, "Org B", IP32 + Extra), Addresses)};
    };
    const std::string WarnHead = "; Org B(WARN-B) / JP\r\n";
    // An IP32WarnLv3 of 2 puts three addresses above the single-line limit but within the default
    // IP32WarnAll, so a warned holder gets /24 blocks. The same settings leave a holder that is
    // not warned at single lines.
    TBlacklistSettings WarnMiddle;
    WarnMiddle.IP32WarnLv3 = 2;
    const std::vector<TCase> Cases = {
        {"up to IP32Lv3 addresses: one line each", Holder("NET-B", "", kFour),
         "\r\n" + Head + "10.20.1.5\r\n10.20.1.9\r\n10.20.7.1\r\n10.20.7.2\r\n"},
        {"more than IP32Lv3 in a wider range: the /24 blocks", Holder("NET-B", "", kThree),
         "\r\n" + Head + Blocks, With(&TBlacklistSettings::IP32Lv3, 2)},
        {"more than IP32Lv3 in a range finer than /24: the whole range",
         Holder("NET-B", "", kThree, "010.020.001.000-010.020.001.001"),
         "\r\n" + Head + "10.20.1.0\r\n10.20.1.1\r\n", With(&TBlacklistSettings::IP32Lv3, 2)},
        {"warn by name, up to IP32WarnLv3: one line each", Holder("WARN-B", "", kThree),
         "\r\n" + WarnHead + Singles},
        {"warn by a pair, more than IP32WarnAll: the whole range",
         Holder("NET-B", "warn-holder: yes\r\n", kThree), "\r\n" + Head + "10.20.\r\n",
         With(&TBlacklistSettings::IP32WarnAll, 2)},
        {"warn, between IP32WarnLv3 and IP32WarnAll: the /24 blocks", Holder("WARN-B", "", kThree),
         "\r\n" + WarnHead + Blocks, WarnMiddle},
        {"not warn with the counts of the warn case before: one line each",
         Holder("NET-B", "", kThree), "\r\n" + Head + Singles, WarnMiddle},
    };
    RunCases(Cases);
}

TEST_F(Blacklist, FilterBlackAndSafeHolders) {
    // An IPBlack holder with no addresses and no history still gets its whole /16, while the same
    // empty history makes an ordinary holder fail a rate minimum of 50.
    const std::vector<TCase> Cases = {
        {"IPFilter level 3: the /24 blocks",
         {Range(kNet16, Reply("FILT3", "Org C"), kThree)},
         "; Org C(FILT3) / JP\r\n10.20.1.\r\n10.20.7.\r\n"},
        {"IPFilter level out of bounds counts as 4",
         {Range(kNet16, Reply("FILT9", "Org C"), kThree)},
         "; Org C(FILT9) / JP\r\n10.20.1.5\r\n10.20.1.9\r\n10.20.7.1\r\n"},
        // The mark stops at the first octet, so the /16 block of the range is pruned away
        // and its /8 parent is what remains.
        {"IPFilter level 1 on a /16 range: the /8",
         {Range(kNet16, Reply("FILT1", "Org C"), kThree)},
         "; Org C(FILT1) / JP\r\n10.\r\n"},
        {"IPBlack without any recent day passes the rate test and lists the whole range",
         {Range(kNet16, Reply("BLACK-D", "Org D"), "", "")},
         "; Org D(BLACK-D) / JP\r\n10.20.\r\n",
         RateMin(50)},
        {"no recent day and a rate minimum: not listed",
         {Range(kNet16, Reply("NET-A", "Org A"), kThree, "")},
         "",
         RateMin(50)},
        {"safe by the network name's beginning",
         {Range(kNet16, Reply("SAFE-E", "Org E"), kThree)},
         ""},
        {"safe by a pair",
         {Range(kNet16, Reply("NET-E", "Org E", "safe-holder: yes\r\n"), kThree)},
         ""},
        {"safe wins over IPBlack",
         {Range(kNet16, Reply("BLACK-E", "Org E", "safe-holder: yes\r\n"), kThree)},
         ""},
    };
    RunCases(Cases);
}

TEST_F(Blacklist, TheRateOfRecentDays) {
    const auto Listed = [](const std::string& History) {
        return std::vector<TRangeImage>{Range(kNet16, Reply("NET-A", "Org A"), kThree, History)};
    };
    const std::string Text = "; Org A(NET-A) / JP\r\n10.20.\r\n";
    // Two days in a span of 10, the last 7 days ago: 2 / 10 / 7 * 100 = 2.86.
    const std::string TwoDays = "20261201\r\n20261210\r\n";
    // The old day lies before the recent 30 days and is ignored, leaving 2.86, which is below 2.9.
    const std::vector<TCase> Cases = {
        {"at least the minimum", Listed(TwoDays), Text, RateMin(2.8)},
        {"below the minimum", Listed(TwoDays), "", RateMin(2.9)},
        {"an old day does not count", Listed("20261101\r\n" + TwoDays), "", RateMin(2.9)},
        // A day after today counts as today: 1 / 1 / 1 * 100.
        {"a single future day", Listed("20261218\r\n"), Text, RateMin(100)},
        // 20261210 and (for 20261220) today: 2 / 7 / 1 * 100 = 28.6.
        {"a future last day", Listed("20261210\r\n20261220\r\n"), Text, RateMin(28)},
    };
    RunCases(Cases);
}

TEST_F(Blacklist, RegistryLevelAnswersGoUnderUnknownAtTheEnd) {
    const std::string Registry = Reply("APNIC-AP", "Asia Pacific");
    const std::vector<TCase> Cases = {
        {"only registry answers",
         {Range("011.000.000.000-011.255.255.255", Registry,
                Seen({"011.002.003.004", "011.001.001.001"}) + "011.005.005.005=20261210,1\r\n" +
                    Seen({"011.006.006.006"}, "20261001")),
          Range("012.000.000.000-012.255.255.255", Registry, Seen({"012.000.000.001"}))},
         "\r\n; Unknown\r\n11.1.1.1\r\n11.2.3.4\r\n12.0.0.1\r\n"},
        {"registry answers before an ordinary holder",
         {Range("009.000.000.000-009.255.255.255", Registry, Seen({"009.000.000.001"})),
          Range(kNet16, Reply("NET-A", "Org A"), kThree)},
         "; Org A(NET-A) / JP\r\n10.20.\r\n\r\n; Unknown\r\n9.0.0.1\r\n"},
        // The ordinary holder's lines are the last made: they must not reach Unknown (a
        // blank line would follow them).
        {"no recent address of a registry answer: no separator",
         {Range(kNet16, Reply("NET-A", "Org A"), kThree),
          Range("011.000.000.000-011.255.255.255", Registry, "")},
         "; Org A(NET-A) / JP\r\n10.20.\r\n"},
    };
    RunCases(Cases);
}

TEST_F(Blacklist, OverlappingBlocks) {
    const std::vector<TCase> Cases = {
        // The /8 range comes first in range order and lists 10.20. at level 2 too.
        {"a block under two holders is written once, under the first",
         {Range(kNet16, Reply("NET-A", "Org A"), kThree),
          Range(kNet8, Reply("NET-F", "Org F"), kThree)},
         "; Org F(NET-F) / JP\r\n10.20.\r\n"},
        {"the IP32 holder's finer block wins over the main group's coarser one",
         {Range(kNet16, Reply("NET-A", "Org A"), kThree),
          Range("010.020.030.000-010.020.030.255", Reply("NET-B", "Org B", "ip32-holder: yes\r\n"),
                Seen({"010.020.030.040"}))},
         "\r\n; Org B(NET-B) / JP\r\n10.20.30.40\r\n"},
        {"a finer block inside an active coarser one goes",
         {Range(kNet16, Reply("NET-A", "Org A"), kThree),
          Range("010.020.001.000-010.020.001.255", Reply("NET-G", "Org G"), kThree)},
         "; Org A(NET-A) / JP\r\n10.20.\r\n"},
    };
    RunCases(Cases);
}

// Ancestors that an IP32 block cleared no longer cover what lies beside it.
TEST_F(Blacklist, ACoarserBlockClearedByAnIP32BlockCoversNothing) {
    // In the first case the BLACK-X /8 would list 10., but clearing it for the IP32 address lets
    // the NET-A /24 beside it be written. In the second no IP32 block intervenes, so the /8
    // absorbs the /16 and /24 lines, and only the 11.0.0. block outside it stays.
    const std::vector<TCase> Cases = {
        {"the /8 goes for the IP32 address, the /24 beside it stays",
         {Range(kNet8, Reply("BLACK-X", "Org X"), ""),
          Range("010.020.030.000-010.020.030.255", Reply("NET-B", "Org B", "ip32-holder: yes\r\n"),
                Seen({"010.020.030.040"})),
          Range("010.021.000.000-010.021.255.255", Reply("NET-A", "Org A", kReferral),
                Seen({"010.021.005.001"}))},
         "; Org A(NET-A) / JP\r\n10.21.5.\r\n\r\n; Org B(NET-B) / JP\r\n10.20.30.40\r\n"},
        {"an active /8 covers a /16 and the /24 inside it",
         {Range(kNet8, Reply("BLACK-X", "Org X"), ""),
          Range(kNet16, Reply("NET-A", "Org A"), kThree),
          Range("010.020.001.000-010.020.001.255", Reply("NET-G", "Org G", kReferral), kThree),
          Range("011.000.000.000-011.000.000.255", Reply("NET-H", "Org H"),
                Seen({"011.000.000.001"}))},
         "; Org X(BLACK-X) / JP\r\n10.\r\n; Org H(NET-H) / JP\r\n11.0.0.\r\n"},
    };
    RunCases(Cases);
}

// Without an "IPBlack" list a holder with no recent address is listed only when the IP32
// thresholds ask for its whole range.
TEST_F(Blacklist, HoldersWithoutRecentAddressesWhenNothingIsBlack) {
    // IPBlack is cleared before OpenCache builds the tables, so BLACK-D matches nothing.
    Rows.IPBlack.clear();
    const std::string IP32 = "ip32-holder: yes\r\n";
    const char* Finer = "010.020.001.000-010.020.001.001"; // finer than a /24
    TBlacklistSettings WarnLv3;
    // A threshold below 0 asks for the whole range even with no recent address.
    WarnLv3.IP32WarnLv3 = -1;
    const std::vector<TCase> Cases = {
        {"an ordinary holder: nothing, the one with an address is listed",
         {Range(kNet16, Reply("NET-A", "Org A"), ""),
          Range("011.020.000.000-011.020.255.255", Reply("NET-C", "Org C"),
                Seen({"011.020.000.001"}))},
         "; Org C(NET-C) / JP\r\n11.20.\r\n"},
        {"a holder named like a black one is ordinary now",
         {Range(kNet16, Reply("BLACK-D", "Org D"), "", "")},
         ""},
        {"an IP32 holder at the default thresholds: nothing",
         {Range(Finer, Reply("NET-B", "Org B", IP32), "")},
         ""},
        {"an IP32 holder with IP32Lv3 below 0: the whole range",
         {Range(Finer, Reply("NET-B", "Org B", IP32), "")},
         "\r\n; Org B(NET-B) / JP\r\n10.20.1.0\r\n10.20.1.1\r\n",
         With(&TBlacklistSettings::IP32Lv3, -1)},
        {"a warned IP32 holder with IP32WarnAll below 0: the whole range",
         {Range(kNet16, Reply("WARN-B", "Org B", IP32), "")},
         "\r\n; Org B(WARN-B) / JP\r\n10.20.\r\n",
         With(&TBlacklistSettings::IP32WarnAll, -1)},
        {"a warned IP32 holder with IP32WarnLv3 below 0: the whole range",
         {Range(Finer, Reply("WARN-B", "Org B", IP32), "")},
         "\r\n; Org B(WARN-B) / JP\r\n10.20.1.0\r\n10.20.1.1\r\n",
         WarnLv3},
        {"a registry answer: no separator, no heading",
         {Range("011.000.000.000-011.255.255.255", Reply("APNIC-AP", "Asia Pacific"), "")},
         ""},
    };
    RunCases(Cases);
}

TEST_F(Blacklist, RangesAreCutIntoAlignedBlocks) {
    const std::vector<TCase> Cases = {
        {"a /16 and a /24",
         {Range("010.000.000.000-010.001.000.255", Reply("BLACK-H", "Org H"), "")},
         "; Org H(BLACK-H) / JP\r\n10.0.\r\n10.1.0.\r\n"},
        {"an address outside the range still selects its block",
         {Range("010.020.001.000-010.020.001.255", Reply("NET-A", "Org A"),
                Seen({"010.020.009.009"}))},
         "; Org A(NET-A) / JP\r\n10.20.9.\r\n"},
        {"a range that ends with the last address",
         {Range("240.000.000.000-255.255.255.255", Reply("BLACK-I", "Org I"), "")},
         "; Org I(BLACK-I) / JP\r\n240.\r\n241.\r\n242.\r\n243.\r\n244.\r\n245.\r\n246.\r\n247.\r\n"
         "248.\r\n249.\r\n250.\r\n251.\r\n252.\r\n253.\r\n254.\r\n255.\r\n"},
    };
    RunCases(Cases);
}

TEST_F(Blacklist, HeadingsWithoutNetworkNameOrCountry) {
    // Bare has no netname or country, and NoOrg has no descr; the heading drops the missing parts
    // along with their parentheses or slash. NoOrg's ordinary group comes first even though Bare
    // was passed first.
    TRangeImage Bare = Range(kNet16, "descr: Org J\r\nip32-holder: yes\r\n", kThree);
    TRangeImage NoOrg =
        Range("011.020.000.000-011.020.255.255", "netname: NET-K\r\n", Seen({"011.020.000.001"}));
    EXPECT_EQ(Write({Bare, NoOrg}),
              "; (NET-K)\r\n11.20.\r\n\r\n; Org J\r\n10.20.1.5\r\n10.20.1.9\r\n10.20.7.1\r\n");
}

TEST_F(Blacklist, AnEmptyCacheGivesAnEmptyFile) {
    // An existing file is replaced, and it is empty when nothing is listed.
    WriteBytes(Output, "old\r\n");
    EXPECT_EQ(Write({}), "");
    // The run ends with the same final status text as the failing run below.
    EXPECT_EQ(Run.Texts.back(), Sjis("完了"));
}

TEST_F(Blacklist, AnUnreadableHistoryDayEndsTheRunWithoutWritingTheFile) {
    for (const char* Net : {"NET-B", "BLACK-B"}) { // a black holder passes without its rate
        SCOPED_TRACE(Net);
        WriteBytes(Output, "old\r\n");
        auto Db = OpenCache({Range(kNet16, Reply("NET-A", "Org A"), kThree),
                             Range("009.000.000.000-009.000.000.255", Reply(Net, "Org B"), kThree,
                                   "20261399\r\n")});
        const std::vector<std::string> Before = IndexRanges(*Db);
        EXPECT_THROW(WriteBlacklist(*Db, *Keys, Settings, Run, Output), EConvertError);
        // The old file keeps its bytes and the cache index returns to level order despite the
        // exception.
        EXPECT_EQ(ReadBytes(Output), "old\r\n");
        EXPECT_EQ(IndexRanges(*Db), Before); // back in level order
        EXPECT_EQ(Run.Texts.back(), Sjis("完了"));
    }
}

TEST_F(Blacklist, TheCacheIsSortedBackByLevel) {
    auto Db = OpenCache({Range(kNet8, Reply("NET-A", "Org A"), kThree),
                         Range("009.000.000.000-009.000.000.255", Reply("NET-B", "Org B"), kThree),
                         Range(kNet16, Reply("NET-C", "Org C"), kThree)});
    const std::vector<std::string> Before = IndexRanges(*Db);
    // The index is not in range order here, so its restoration after the run's own range ordering
    // can be observed.
    ASSERT_NE(Before.front(), "009.000.000.000-009.000.000.255");
    Run.Texts.clear();
    // Pumps are counted from this point so that only the run's own pumps are compared.
    const int Pumps = Run.Pumps;
    EXPECT_EQ(WriteBlacklist(*Db, *Keys, Settings, Run, Output), 100);
    EXPECT_EQ(IndexRanges(*Db), Before);
    EXPECT_EQ(Run.Pumps - Pumps, 4); // after the status text, then at 33, 67 and 100 percent
    EXPECT_EQ(Run.Texts.front(), Sjis("ブラックリスト出力中..."));
}

// BlockTree appends block texts to Lines after what is already there. Levels 1 to 4 give /8, /16,
// /24 or single-address blocks, as the cases show.
TEST(BlockTree, BlocksOfARange) {
    TListString In;
    for (const char* A : {"010.020.001.005", "010.020.007.001", "010.030.000.001"})
        In.Add(A);
    TListString Below;
    // Below holds an address under the range and a duplicate, and the duplicate produces only one
    // line.
    for (const char* A : {"010.020.001.005", "009.001.002.003", "010.020.001.005"})
        Below.Add(A);
    const struct {
        const char* Label;
        const char* Start;
        const char* End;
        const TListString* Addresses;
        int Level;
        std::vector<std::string> Expected;
    } Cases[] = {
        {"every block of a mixed range",
         "010.000.255.254",
         "010.002.000.000",
         nullptr,
         4,
         {"10.0.255.254", "10.0.255.255", "10.1.", "10.2.0.0"}},
        {"the whole address space", "000.000.000.000", "000.255.255.255", nullptr, 4, {"0."}},
        {"the last /8 blocks end the walk",
         "254.000.000.000",
         "255.255.255.255",
         nullptr,
         4,
         {"254.", "255."}},
        {"one address", "010.020.030.040", "010.020.030.040", nullptr, 3, {"10.20.30.40"}},
        // Missing parts read 0; a part with other characters is read leniently.
        {"short and untidy range texts", "10.0.1", "10.0.1.255x", nullptr, 3, {"10.0.1."}},
        {"addresses at level 4",
         "010.000.000.000",
         "010.255.255.255",
         &In,
         4,
         {"10.20.1.5", "10.20.7.1", "10.30.0.1"}},
        {"addresses at level 3",
         "010.000.000.000",
         "010.255.255.255",
         &In,
         3,
         {"10.20.1.", "10.20.7.", "10.30.0."}},
        // An address outside the range marks a path of its own, which stays.
        {"addresses at level 2 in a /16 range",
         "010.020.000.000",
         "010.020.255.255",
         &In,
         2,
         {"10.20.", "10.30."}},
        {"addresses at level 1 in a /16 range",
         "010.020.000.000",
         "010.020.255.255",
         &In,
         1,
         {"10."}},
        // Paths are kept in the order they were made: the range's blocks first.
        {"an address below the range comes after the range's block",
         "010.020.000.000",
         "010.020.255.255",
         &Below,
         2,
         {"10.20.", "9.1."}},
        {"level 0 with addresses marks the first octet only",
         "010.020.000.000",
         "010.020.255.255",
         &In,
         0,
         {"10."}},
        {"addresses at level 3 in a /24 range",
         "010.020.001.000",
         "010.020.001.255",
         &In,
         3,
         {"10.20.1.", "10.20.7.", "10.30.0."}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Label);
        std::vector<std::string> Lines = {"before"};
        // Lines starts with "before" so the test checks that BlockTree appends rather than
        // replaces.
        BlockTree(Lines, C.Addresses, C.Start, C.Level, C.End);
        std::vector<std::string> Expected = {"before"};
        Expected.insert(Expected.end(), C.Expected.begin(), C.Expected.end());
        EXPECT_EQ(Lines, Expected);
    }
}

// SortKey is the block's octets up to its level, each padded to three digits and followed by a
// dot: {10, 20} at level 2 gives "010.020.". Duplicate blocks are kept.
TEST(BlipList, SortKeys) {
    Tt_BLIP_List Group;
    AddBlocks(Group, "A",
              {{{10, 20, 0, 0}, 2}, {{10, 20, 30, 40}, 4}, {{9, 0, 0, 0}, 1}, {{10, 20, 0, 0}, 2}});
    // Empty arguments add a fifth entry whose key is empty.
    Group.AddBlip({}, {}, {});
    const std::vector<std::string> Keys = {"010.020.", "010.020.030.040.", "009.", "010.020.", ""};
    ASSERT_EQ(Group.Count(), 5);
    for (int i = 0; i < Group.Count(); ++i) {
        EXPECT_EQ(Group[i].SortKey, Keys[static_cast<std::size_t>(i)]);
        // Seq numbers the entries in insertion order, and each entry starts active.
        EXPECT_EQ(Group[i].Seq, i);
        EXPECT_TRUE(Group[i].Active);
    }
}

} // namespace
