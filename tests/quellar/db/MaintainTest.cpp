// The cleaning at load time: ranges that must not be cached, old days, old addresses,
// old ranges, and the reset that forgets all history. Today is 2026/12/16, so with the
// default 180 days everything before 20260619 is old.
#include "quellar/lookup/KeyTables.h"
#include "tests/support/CacheTestKit.h"

#include <gtest/gtest.h>

using namespace quellar;

namespace {

class CacheMaintain : public ::testing::Test {
protected:
    TRecordingContext Run;
    TScratchFolder Folder;
    std::string Name = Folder / "DbCache.xdb";
    // The lambda runs once per fixture, so the pointer stays alive and fixed for every database
    // that Open creates.
    std::unique_ptr<const TKeyTables> Keys = [] {
        TKeySettingsRows Rows;
        Rows.ErrRange = {"\"192.0.2.0/24\""};
        return BuildKeyTables(Rows);
    }();

    // Rewrites the file from Ranges before each load, so a test can load the same ranges with and
    // without reset; all other settings keep their defaults.
    std::unique_ptr<Tm_WhoIs_Db> Open(const std::vector<TRangeImage>& Ranges, bool Reset = false) {
        WriteBytes(Name, CacheImage(Ranges));
        TCacheSettings Settings;
        Settings.ResetCache = Reset;
        Settings.Keys = Keys.get();
        return std::make_unique<Tm_WhoIs_Db>(Run, Name, Settings);
    }
    // True when the entry's node has a child element named Element.
    static bool Has(Tm_WhoIs_Db& Db, int Index, const char* Element) {
        return static_cast<bool>(Db.Document().FindPath(Db[Index].Node, {Element}));
    }
};

constexpr const char* kOther = "011.000.000.000-011.000.003.255";

// Without reset both kNet entries load and sort next to each other before kOther; with reset only
// one stays, and the document loses its node as well, leaving two children under the root.
TEST_F(CacheMaintain, EqualRangesStayWithoutResetAndOneRemainsWithIt) {
    const std::vector<TRangeImage> Ranges = {
        {kNet, "20261201"}, {kOther, "20261201"}, {kNet, "20261202"}};
    EXPECT_EQ(IndexRanges(*Open(Ranges)), (std::vector<std::string>{kNet, kNet, kOther}));
    auto Db = Open(Ranges, true);
    EXPECT_EQ(IndexRanges(*Db), (std::vector<std::string>{kNet, kOther}));
    EXPECT_EQ(Db->Document().CountChildren(Db->Document().FindRoot()), 2);
}

TEST_F(CacheMaintain, AnErrRangeIsDeletedWhateverItsDates) {
    auto Db =
        Open({{"192.000.002.000-192.000.002.255", "20261216", "20261216"}, {kNet, "20261201"}});
    EXPECT_EQ(IndexRanges(*Db), std::vector<std::string>{kNet});
    EXPECT_FALSE(
        Db->Document().FindPath(Db->Document().FindRoot(), {"IP192.000.002.000-192.000.002.255"}));
}

// Today minus 180 days gives the cut-off 20260619: kNet (updated 108 days ago) keeps only 20260619
// and 20261201, kOther (200 days) goes, and so does the range without a day; a range updated on
// the cut-off day stays.
TEST_F(CacheMaintain, OldRangesGoAndOldDaysOfRecentRangesGo) {
    auto Db = Open({
        {kNet, "20260830", "20260101\r\n20260618\r\n20260619\r\n20261201\r\n"}, // 108 days
        {kOther, "20260530", "20261201\r\n"},                                   // 200 days
        {"012.000.000.000-012.000.003.255", ""},                                // no "updated"
        {"013.000.000.000-013.000.003.255", "20260619"},                        // the cut-off day
    });
    EXPECT_EQ(IndexRanges(*Db),
              (std::vector<std::string>{kNet, "013.000.000.000-013.000.003.255"}));
    EXPECT_EQ(Db->GetHistory(&(*Db)[0]), "20260619\r\n20261201\r\n");
    EXPECT_EQ(Db->GetHistory(&(*Db)[1]), "20260619"); // no history: its "updated" day
}

// The history element stays but is empty, and GetHistory then falls back to the updated day.
TEST_F(CacheMaintain, AHistoryOfOnlyOldDaysIsLeftEmpty) {
    auto Db = Open({{kNet, "20261201", "20260101\r\n"}});
    ASSERT_EQ(Db->Count(), 1);
    ASSERT_TRUE(Has(*Db, 0, "history"));
    EXPECT_EQ(Db->Document().ReadText((*Db)[0].Node, "history", "none"), "");
    EXPECT_EQ(Db->GetHistory(&(*Db)[0]), "20261201");
}

TEST_F(CacheMaintain, OldAddressLinesGoAndUnknownLinesMergeIntoIp32) {
    const struct {
        const char* Label;
        const char* IP32;    // "" : no element
        const char* Unknown; // "" : no element
        const char* After;   // "ip32" afterwards; "" : no element
        bool EmptyIP32 = false;
    } Cases[] = {
        {"old lines go", "010.000.000.001=20260101\r\n010.000.000.002=20261201,1\r\n", "",
         "010.000.000.002=20261201,1\r\n"},
        {"all old: the element goes", "010.000.000.001=20260101\r\n", "", ""},
        {"unknown merged into a missing ip32", "",
         "010.000.000.001=20260101\r\n010.000.000.002=20261201\r\n",
         "010.000.000.002=20261201\r\n"},
        {"unknown all old: neither stays", "", "010.000.000.001=20260101\r\n", ""},
        {"an ip32 line wins over the unknown line of its address", "010.000.000.001=20261201,1\r\n",
         "010.000.000.001=20261210\r\n010.000.000.003=20261205\r\n",
         "010.000.000.001=20261201,1\r\n010.000.000.003=20261205\r\n"},
        {"recent lines stay as they are", "010.000.000.001=20261201,1\r\n", "",
         "010.000.000.001=20261201,1\r\n"},
        {"a line without day goes", "010.000.000.001\r\n010.000.000.002=20261201\r\n", "",
         "010.000.000.002=20261201\r\n"},
        {"an empty ip32 element goes", "", "", "", true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Label);
        // The image fields are range, updated, history, ip32 and unknown, where "" leaves an
        // element out.
        TRangeImage Range{kNet, "20261201", "", Case.IP32, Case.Unknown};
        if (Case.EmptyIP32)
            Range.Extra = "<ip32></ip32>";
        auto Db = Open({Range});
        ASSERT_EQ(Db->Count(), 1);
        EXPECT_EQ(Db->GetIP32(&(*Db)[0]), Case.After);
        EXPECT_EQ(Has(*Db, 0, "ip32"), *Case.After != '\0');
        EXPECT_FALSE(Has(*Db, 0, "unknown"));
        // Cleaning at load never marks the cache Modified, in any case.
        EXPECT_FALSE(Db->Modified());
    }
}

// Reset drops history, ip32 and unknown while keeping the info text; GetHistory then falls back to
// the updated day.
TEST_F(CacheMaintain, ResetForgetsHistoryAndAddresses) {
    auto Db = Open({{kNet, "20261201", "20261201\r\n20261210\r\n", "010.000.000.001=20261201\r\n",
                     "010.000.000.002=20261201\r\n"}},
                   true);
    ASSERT_EQ(Db->Count(), 1);
    for (const char* Element : {"history", "ip32", "unknown"})
        EXPECT_FALSE(Has(*Db, 0, Element)) << Element;
    EXPECT_EQ(Db->GetHistory(&(*Db)[0]), "20261201");
    EXPECT_EQ(Db->GetInfo(&(*Db)[0]), "reply\r\n");
}

TEST_F(CacheMaintain, ALongerKeepingPeriodKeepsMore) {
    WriteBytes(Name, CacheImage({{kOther, "20260530"}}));
    TCacheSettings Settings;
    // 20260530 is 200 days before today, so it survives a period of 400 days where the default 180
    // would drop it.
    Settings.DayDbCached = -400;
    Tm_WhoIs_Db Db(Run, Name, Settings);
    EXPECT_EQ(Db.Count(), 1);
}

// The loaded cache is cleaned: the old range, the old history day and the old ip32 line go, yet
// nothing is modified, so Save leaves the file byte for byte as written.
TEST_F(CacheMaintain, CleaningAloneNeverRewritesTheFile) {
    const std::string Image =
        CacheImage({{kNet, "20261201", "20260101\r\n20261201\r\n", "010.000.000.001=20260101\r\n",
                     "010.000.000.002=20261201\r\n"},
                    {kOther, "20260101"}});
    WriteBytes(Name, Image);
    {
        Tm_WhoIs_Db Db(Run, Name, {});
        EXPECT_EQ(Db.Count(), 1);
        EXPECT_EQ(Db.GetIP32(Db.GetItem(0)), "010.000.000.002=20261201\r\n");
        EXPECT_FALSE(Db.Modified());
        Db.Save();
    }
    EXPECT_EQ(ReadBytes(Name), Image);
}

TEST_F(CacheMaintain, RunOnAnOpenCacheKeepsModifiedAndShowsItsText) {
    // Before Maintain, the cache is modified because of the added range; kOther is old.
    auto Db = Open({{kNet, "20261201"}, {kOther, "20260101"}});
    Tm_WhoIs& Added = Db->AddRange("012.000.000.000-012.000.003.255", "r"); // no "updated"
    Db->SetUpdated(&Added);
    ASSERT_TRUE(Db->Modified());
    // Clearing the texts leaves only what Maintain shows: the progress text, then "" to clear it.
    Run.Texts.clear();
    Db->Maintain(&Run, false);
    EXPECT_TRUE(Db->Modified());
    // kOther goes, and kNet and the added range, now updated today, stay: two.
    EXPECT_EQ(Db->Count(), 2);
    EXPECT_EQ(Run.Texts, (std::vector<std::string>{Sjis("データベース整理中..."), ""}));

    // Cleaning alone leaves an unmodified cache unmodified.
    Db->SetIP32(&Added, "012.000.000.001=20260101\r\n012.000.000.002=20261201\r\n");
    Db->SetUnknown(&Added, "012.000.000.003=20261201\r\n");
    Db->Save();
    ASSERT_FALSE(Db->Modified());
    // With no context, the old ip32 line goes and the unknown line joins the end of ip32, yet the
    // saved cache stays unmodified.
    Db->Maintain(nullptr, false);
    EXPECT_EQ(Db->GetIP32(&Added), "012.000.000.002=20261201\r\n012.000.000.003=20261201\r\n");
    EXPECT_FALSE(Db->Modified());
}

} // namespace
