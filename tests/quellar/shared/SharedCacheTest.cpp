// The shared cache's server side, driven directly: where it may live, what it keeps of two
// users' changes to one entry, moving a cache file in and out, and what it refuses.
#include "quellar/shared/SharedCache.h"

#include "tests/quellar/shared/SharedCluster.h"
#include "tests/support/CacheTestKit.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace quellar;

namespace {

struct TLocationCase {
    const char* Location;
    bool Accepted;
    const char* Told; // a part of the message (UTF-8)
};

TEST(SharedLocationTest, APasswordInTheLocationIsRefusedAndNeverRepeated) {
    const TLocationCase Cases[] = {
        {"postgresql://cachehost:5433/quellar?sslmode=require", true, ""},
        {"postgres:///quellar?host=/run/postgresql", true, ""},
        {"postgresql://analyst:s3cret@cachehost/quellar", false, "~/.pgpass"},
        {"postgresql://cachehost/quellar?password=s3cret", false, "PGPASSWORD"},
        {"postgresql://cachehost/quellar?nosuchparameter=1", false, "読めません"},
    };
    for (const TLocationCase& Case : Cases) {
        SCOPED_TRACE(Case.Location);
        EXPECT_TRUE(IsSharedCacheLocation(Case.Location));
        try {
            CheckSharedCacheLocation(Case.Location);
            EXPECT_TRUE(Case.Accepted);
        } catch (const ESharedCacheError& Error) {
            EXPECT_FALSE(Case.Accepted);
            const std::string Message = Error.what();
            EXPECT_NE(Message.find(Sjis(Case.Told)), std::string::npos) << SjisToUtf8(Message);
            EXPECT_EQ(Message.find("s3cret"), std::string::npos);
        }
    }
    EXPECT_FALSE(IsSharedCacheLocation("/home/analyst/DbCache.xdb"));
    EXPECT_FALSE(IsSharedCacheLocation("postgresql.xdb"));
}

class SharedCacheTest : public ::testing::Test {
protected:
    TRecordingContext Run;
    TCacheSettings Settings;
    std::string Database = FreshDatabase();
    std::string Uri = SharedCluster().Uri(Database);

    // A cache file's image cleaned as it opens, imported into the shared cache.
    void Seed(TSharedCache& Shared, const std::string& Image) {
        const Tm_WhoIs_Db Source(Run, Settings, Image);
        Shared.Import(Source);
    }
};

TEST_F(SharedCacheTest, TwoUsersRecordingInOneEntryAtOnceBothKeepTheirLines) {
    TSharedCache First(Uri, Run, Settings), Second(Uri, Run, Settings);
    Seed(First, CacheImage({{kNet, "20261210"}}));
    const std::unique_ptr<Tm_WhoIs_Db> A = First.MakeCache(), B = Second.MakeCache();
    // Both read the entry before either writes: the second writes over a row that changed.
    First.BeginLookup(*A, "010.000.000.001");
    Second.BeginLookup(*B, "010.000.002.002");
    ASSERT_EQ(A->Count(), 1);
    ASSERT_EQ(B->Count(), 1);
    const TDateTime Seen = EncodeDate(2026, 12, 15);
    A->AddHistory(&(*A)[0], Seen);
    A->CheckAddress(&(*A)[0], "010.000.000.001", true, Seen);
    First.EndLookup(*A);
    B->CheckAddress(&(*B)[0], "010.000.002.002", true, EncodeDate(2026, 12, 14));
    Second.EndLookup(*B);

    const std::unique_ptr<Tm_WhoIs_Db> Stored = First.ReadRange(kNet);
    ASSERT_TRUE(Stored);
    EXPECT_EQ(Stored->GetIP32(Stored->GetItem(0)),
              "010.000.000.001=20261215\r\n010.000.002.002=20261214\r\n");
    // Line ends come back from the server as from a file: single line feeds.
    EXPECT_EQ(Stored->GetHistory(Stored->GetItem(0)), "20261210\n20261215\n");
}

TEST_F(SharedCacheTest, ARangeStoredByAnotherUserMeanwhileTakesTheReplyInsteadOfASecondRow) {
    TSharedCache First(Uri, Run, Settings), Second(Uri, Run, Settings);
    const std::unique_ptr<Tm_WhoIs_Db> A = First.MakeCache(), B = Second.MakeCache();
    for (auto [Shared, Cache] : {std::pair{&First, A.get()}, std::pair{&Second, B.get()}}) {
        Shared->BeginLookup(*Cache, "010.000.000.001");
        Shared->NeedRanges(*Cache, {kNet});
        EXPECT_EQ(Cache->Count(), 0);
    }
    Tm_WhoIs& Mine = A->AddRange(kNet, "first reply");
    A->SetUpdated(&Mine);
    A->CheckAddress(&Mine, "010.000.000.001", true, 0);
    First.EndLookup(*A);
    Tm_WhoIs& Theirs = B->AddRange(kNet, "second reply");
    B->SetUpdated(&Theirs);
    B->CheckAddress(&Theirs, "010.000.000.003", true, 0);
    Second.EndLookup(*B);

    const std::vector<std::string> Stored = SortedElements(First.ExportText());
    ASSERT_EQ(Stored.size(), 1u);
    EXPECT_NE(Stored[0].find("second reply"), std::string::npos);
    EXPECT_NE(Stored[0].find("010.000.000.001=20261216,1"), std::string::npos);
    EXPECT_NE(Stored[0].find("010.000.000.003=20261216,1"), std::string::npos);
}

TEST_F(SharedCacheTest, ExportAfterImportGivesTheEntriesOfTheCleanedFile) {
    const std::string Image = CacheImage({
        {kNet, "20261201", "20260101\r\n20261130\r\n", "010.000.000.001=20261130\r\n"},
        {"010.000.000.000-010.255.255.255", "20261101"},
        {"192.168.000.000-192.168.255.255", "20260301"}, // older than 180 days: cleaned away
        {"172.016.000.000-172.016.000.255", "20261215", "", "", "172.016.000.009=20261210\r\n"},
    });
    TSharedCache Shared(Uri, Run, Settings);
    Seed(Shared, Image);
    const Tm_WhoIs_Db Cleaned(Run, Settings, Image);
    std::string CleanedText = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT>";
    for (int i = 0; i < Cleaned.Count(); ++i)
        CleanedText += Cleaned.ElementText(*Cleaned.GetItem(i));
    EXPECT_EQ(SortedElements(Shared.ExportText()), SortedElements(CleanedText + "</ROOT>"));
    EXPECT_EQ(SortedElements(Shared.ExportText()).size(), 3u);
}

TEST_F(SharedCacheTest, AResetForgetsTheDaysAndAddressesOfEveryStoredEntryAsAFileDoes) {
    const std::string Image = CacheImage({
        {kNet, "20261201", "20261130\r\n", "010.000.000.001=20261130\r\n"},
        {"172.016.000.000-172.016.000.255", "20261215", "", "", "172.016.000.009=20261210\r\n"},
    });
    {
        TSharedCache Seeder(Uri, Run, Settings);
        Seed(Seeder, Image);
    }
    TCacheSettings Reset = Settings;
    Reset.ResetCache = true;
    TSharedCache Shared(Uri, Run, Reset);
    const Tm_WhoIs_Db File(Run, Reset, Image);
    std::string FileText = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT>";
    for (int i = 0; i < File.Count(); ++i)
        FileText += File.ElementText(*File.GetItem(i));
    const std::vector<std::string> Stored = SortedElements(Shared.ExportText());
    EXPECT_EQ(Stored, SortedElements(FileText + "</ROOT>"));
    ASSERT_EQ(Stored.size(), 2u);
    for (const std::string& Element : Stored)
        EXPECT_EQ(Element.find("=2026"), std::string::npos) << Element;
}

TEST_F(SharedCacheTest, ImportMergesWithWhatIsStored) {
    TSharedCache Shared(Uri, Run, Settings);
    TRangeImage Older{kNet, "20261201", "20261130\r\n", "010.000.000.001=20261130,1\r\n"};
    Older.Info = "older reply";
    Seed(Shared, CacheImage({Older}));
    TRangeImage Newer{kNet, "20261210", "20261209\r\n",
                      "010.000.000.001=20261130\r\n010.000.000.002=20261209\r\n"};
    Newer.Info = "newer reply";
    Seed(Shared, CacheImage({Newer}));

    const std::unique_ptr<Tm_WhoIs_Db> Stored = Shared.ReadRange(kNet);
    ASSERT_TRUE(Stored);
    const Tm_WhoIs* Entry = Stored->GetItem(0);
    EXPECT_EQ(Stored->GetInfo(Entry), "newer reply\r\n");
    EXPECT_EQ(Stored->GetUpdated(Entry), "20261210");
    EXPECT_EQ(Stored->GetHistory(Entry), "20261130\n20261209\n");
    // The day both saw keeps no mark: a dated sighting took it away in one of them.
    EXPECT_EQ(Stored->GetIP32(Entry), "010.000.000.001=20261130\r\n010.000.000.002=20261209\r\n");
}

TEST_F(SharedCacheTest, ASchemaNewerThanTheProgramIsRefused) {
    { TSharedCache Made(Uri, Run, Settings); }
    const int Newer = TSharedConnection::kSchemaVersion + 1;
    SharedCluster().Sql("UPDATE quellar_schema SET version = " + std::to_string(Newer), Database);
    try {
        TSharedCache Refused(Uri, Run, Settings);
        ADD_FAILURE() << "a newer schema was used";
    } catch (const ESharedCacheError& Error) {
        const std::string Message = SjisToUtf8(Error.what());
        EXPECT_NE(Message.find("(" + std::to_string(Newer) + ")"), std::string::npos) << Message;
        EXPECT_NE(Message.find(SharedCacheServerName(Uri)), std::string::npos) << Message;
    }
}

// The tables of the first version, which found ranges by an int8range column, are brought
// up to date once; a lookup then finds every range holding its address and no other.
TEST_F(SharedCacheTest, FirstVersionTablesAreBroughtUpToDateAndFindTheRangesHoldingAnAddress) {
    const char* Block = "010.000.002.000-010.000.002.255";
    {
        TSharedCache Made(Uri, Run, Settings);
        Seed(Made, CacheImage({{kNet, "20261210"}, {Block, "20261210"}}));
    }
    SharedCluster().Sql("DROP INDEX quellar_cache_point;"
                        "ALTER TABLE quellar_cache ADD COLUMN span int8range"
                        " GENERATED ALWAYS AS (int8range(lo, hi, '[]')) STORED;"
                        "CREATE INDEX quellar_cache_span ON quellar_cache USING gist (span);"
                        "UPDATE quellar_schema SET version = 1",
                        Database);

    TSharedCache Shared(Uri, Run, Settings);
    const struct {
        const char* Address;
        std::vector<std::string> Ranges;
    } Cases[] = {
        {"010.000.000.000", {kNet}},
        {"010.000.001.255", {kNet}},
        {"010.000.002.000", {kNet, Block}},
        {"010.000.002.255", {kNet, Block}},
        {"010.000.003.255", {kNet}},
        {"010.000.004.000", {}},
        {"009.255.255.255", {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Address);
        const std::unique_ptr<Tm_WhoIs_Db> Cache = Shared.MakeCache();
        Shared.BeginLookup(*Cache, Case.Address);
        std::vector<std::string> Found;
        for (int i = 0; i < Cache->Count(); ++i)
            Found.push_back(Tm_WhoIs_Db::GetRange(Cache->GetItem(i)));
        std::sort(Found.begin(), Found.end());
        EXPECT_EQ(Found, Case.Ranges);
        Shared.AbandonLookup();
    }
    pqxx::connection Link(Uri);
    pqxx::nontransaction Work(Link);
    EXPECT_EQ(Work.exec1("SELECT max(version) FROM quellar_schema")[0].as<int>(),
              TSharedConnection::kSchemaVersion);
    EXPECT_TRUE(Work.exec1("SELECT to_regclass('quellar_cache_point') IS NOT NULL")[0].as<bool>());
}

TEST_F(SharedCacheTest, ALoginWithoutItsPasswordIsRefusedAndOneWithoutWriteRightsWritesNothing) {
    {
        TSharedCache Owner(Uri, Run, Settings), Seeder(Uri, Run, Settings);
        Seed(Seeder, CacheImage({{kNet, "20261210"}}));
    }
    SharedCluster().MakeRole("reader_" + Database, "letmein");
    SharedCluster().Sql("GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader_" + Database,
                        Database);
    const std::string Reader = SharedCluster().Uri(Database, "reader_" + Database);

    ::unsetenv("PGPASSWORD");
    try {
        TSharedCache Refused(Reader, Run, Settings);
        ADD_FAILURE() << "logged in without a password";
    } catch (const ESharedCacheError& Error) {
        const std::string Message = SjisToUtf8(Error.what());
        EXPECT_NE(Message.find("接続できません"), std::string::npos) << Message;
        EXPECT_NE(Message.find(SharedCacheServerName(Reader)), std::string::npos) << Message;
    }

    ::setenv("PGPASSWORD", "letmein", 1);
    TSharedCache ReadOnly(Reader, Run, Settings);
    ::unsetenv("PGPASSWORD");
    const std::unique_ptr<Tm_WhoIs_Db> Cache = ReadOnly.MakeCache();
    ReadOnly.BeginLookup(*Cache, "010.000.000.001");
    ASSERT_EQ(Cache->Count(), 1);
    Cache->CheckAddress(&(*Cache)[0], "010.000.000.001", true, 0);
    try {
        ReadOnly.EndLookup(*Cache);
        ADD_FAILURE() << "wrote without the right to";
    } catch (const ESharedCacheError& Error) {
        const std::string Message = SjisToUtf8(Error.what());
        EXPECT_NE(Message.find("書き込めません"), std::string::npos) << Message;
        EXPECT_EQ(Message.find("letmein"), std::string::npos) << Message;
    }
    const std::unique_ptr<Tm_WhoIs_Db> Stored = ReadOnly.ReadRange(kNet);
    ASSERT_TRUE(Stored);
    EXPECT_EQ(Stored->GetIP32(Stored->GetItem(0)), "");
}

} // namespace
