// The workspace: the cache opened by the first action that needs it, and a Close that
// tries every save and reports the first failure.
#include "quellar/investigate/Workspace.h"

#include "common/CodePage.h"
#include "common/LibFile.h"
#include "tests/support/CacheTestKit.h"
#include "tests/support/FakeTicker.h"
#include "tests/support/FakeWhoisServer.h"
#include "tests/support/LookupTestKit.h"
#include "tests/support/RegistryHosts.h"

#include <array>
#include <gtest/gtest.h>
#include <random>

using namespace quellar;

namespace {

// Each test gets its own scratch folder with the INI inside it, a recording context, and a fake
// ARIN server that answers every query with the same fixture reply. Folder is declared before Ini
// because Ini's initializer reads Folder, and members are built in declaration order.
class WorkspaceTest : public ::testing::Test {
protected:
    // Settings asking the fake ARIN server; Extra lines go into "Files".
    void WriteIni(const std::string& Files) {
        // The [Connect] line points the ARIN host name at the fake server's endpoint, so every
        // lookup stays in the process. Files is appended after the [Files] header, so a caller may
        // add keys there or start further sections of its own.
        WriteBytes(Ini, "[Servers]\r\n1=" + std::string(kArin) + "\r\n[Connect]\r\n" + kArin + "=" +
                            Arin.Endpoint() + "\r\n[Files]\r\n" + Files);
    }
    // Every call builds a new workspace on the same INI and recording context, with a fake ticker
    // in place of real time.
    std::unique_ptr<TWorkspace> Open() {
        return std::make_unique<TWorkspace>(Ini, Context, std::make_unique<TFakeTicker>());
    }
    static TSearchRequest Request() {
        TSearchRequest Request;
        Request.Address = "74.125.225.229";
        Request.Servers = {kArin};
        Request.StartHost = kArin;
        return Request;
    }

    TScratchFolder Folder;
    std::string Ini = Folder / "Quellar.INI";
    TRecordingContext Context;
    TFakeWhoisServer Arin{
        TFakeWhoisServer::Reply(ReadWhoisFixture("arin-74.125.225.229-ipwhois.txt"))};
};

// Nothing is loaded when the workspace is built. The first search opens the cache, and a second
// OpenCacheDb returns false because the cache is already open. Close then writes three files: the
// cache, the server list and the INI.
TEST_F(WorkspaceTest, TheCacheOpensWithTheFirstSearchAndCloseSavesEveryFile) {
    WriteIni("");
    auto Workspace = Open();
    EXPECT_EQ(Workspace->CacheDb(), nullptr);
    EXPECT_EQ(Workspace->LogFileName(), Folder / "Quellar.LOG");

    const Tm_WhoIs* Entry = Workspace->SearchOne(Request());
    ASSERT_NE(Workspace->CacheDb(), nullptr);
    EXPECT_EQ(Tm_WhoIs_Db::GetRange(Entry), "074.125.000.000-074.125.255.255");
    EXPECT_FALSE(Workspace->OpenCacheDb()); // already open
    // A setting changed after opening is expected in the INI only because Close writes the
    // settings back, as the check on AutoSelect shows.
    Workspace->Settings().AutoSelect = true;
    Workspace->Close();

    EXPECT_NE(ReadBytes(Folder / "DbCache.xdb").find("<IP074.125.000.000-074.125.255.255>"),
              std::string::npos);
    EXPECT_NE(ReadBytes(Folder / "DbSrvLst.xdb").find(kArin), std::string::npos);
    EXPECT_NE(ReadBytes(Ini).find("AutoSelect=1\r\n"), std::string::npos);
}

// The cache file name points into a folder that does not exist, so saving the cache fails. Close
// still writes the server list and the INI, and only then throws the cache's EFileError.
TEST_F(WorkspaceTest, CloseTriesEverySaveAndRaisesTheFirstFailure) {
    const std::string Unwritable = Folder / "no-such-folder/DbCache.xdb";
    WriteIni("DbFileName=" + Unwritable + "\r\n");
    auto Workspace = Open();
    Workspace->SearchOne(Request());
    Workspace->Settings().UseCache = true;

    EXPECT_THROW(Workspace->Close(), EFileError);
    // The failed save leaves the cache open and still marked as modified, so its changes are not
    // reported as saved.
    EXPECT_TRUE(Workspace->CacheDb()->Modified());
    EXPECT_NE(ReadBytes(Folder / "DbSrvLst.xdb").find(kArin), std::string::npos);
    EXPECT_NE(ReadBytes(Ini).find("UseCache=1\r\n"), std::string::npos);
}

TEST_F(WorkspaceTest, TheBlacklistCleansACacheThatWasOpenAlready) {
    WriteIni("[ErrRange]\r\n1=\"192.0.2.0/24\"\r\n[IPBlack]\r\n1=\"netname:\",\"BLACK\"\r\n");
    auto Workspace = Open();
    const std::string Output = Folder / "IPRANGE.TXT";
    EXPECT_EQ(Workspace->WriteBlacklist(Output), 100); // opens the cache, which is empty
    EXPECT_EQ(ReadBytes(Output), "");

    Tm_WhoIs_Db& Db = *Workspace->CacheDb();
    // Both ranges get the blacklisted netname, so the output can only differ between them through
    // the cleaning of the error range.
    for (const char* Range : {"192.000.002.000-192.000.002.255", "010.020.000.000-010.020.255.255"})
        Db.SetUpdated(&Db.AddRange(Range, "netname: BLACK-NET\r\n"));
    EXPECT_EQ(Workspace->WriteBlacklist(Output), 100);
    EXPECT_EQ(ReadBytes(Output), "; (BLACK-NET)\r\n10.20.\r\n"); // 192.0.2. was cleaned away
    // The count drops from two to one: the error range is removed from the cache itself, not just
    // left out of the output.
    EXPECT_EQ(Db.Count(), 1);
}

TEST_F(WorkspaceTest, ADamagedCacheTellsWhereTheParserStoppedAndStaysClosed) {
    const std::string Cache = Folder / "DbCache.xdb";
    WriteBytes(Cache, "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<ROOT><IP0");
    WriteIni("");
    auto Workspace = Open(); // the cache is not read yet
    try {
        Workspace->OpenCacheDb();
        ADD_FAILURE() << "a damaged cache opened";
    } catch (const EDbDamaged& Damaged) {
        EXPECT_EQ(Damaged.what(), DamagedMessage(Cache, "2行10桁目で"));
        EXPECT_EQ(Damaged.Cause(), "[Fatal Error] DbCache.xdb(2:10): Error #11");
    }
    EXPECT_EQ(Workspace->CacheDb(), nullptr);
    EXPECT_NO_THROW(Workspace->Close());
    // The bytes are unchanged, so Close did not save an empty cache in place of the damaged one.
    EXPECT_EQ(ReadBytes(Cache), "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<ROOT><IP0");
}

// A row from an investigation points at its cache entry. CloseCacheDb keeps the rows, clears that
// pointer and sets EntryGone. From then on, ViewRow and WriteReport work from the row's own texts,
// without the cache opening again.
TEST_F(WorkspaceTest, AfterTheCacheClosesItsRowsShowOnlyTheirOwnTexts) {
    WriteIni("");
    auto Workspace = Open();
    WriteBytes(Folder / "list.txt", "74.125.225.229,2026/12/01\r\n");
    TResultView View;
    Workspace->RunInvestigation(Folder / "list.txt", true, View);
    const Tt_Data& Row = Workspace->ResultRows()[0];
    const TWorkspace::TEntryView Before = Workspace->ViewRow(Row);
    EXPECT_EQ(Before.Host, kArin);
    EXPECT_EQ(Before.Text, Workspace->EntryText(Row.CacheEntry));

    Workspace->CloseCacheDb();
    ASSERT_EQ(Workspace->ResultRows().Count(), 1);
    EXPECT_TRUE(Row.EntryGone);
    EXPECT_EQ(Row.CacheEntry, nullptr);
    const TWorkspace::TEntryView After = Workspace->ViewRow(Row);
    EXPECT_EQ(Workspace->CacheDb(), nullptr); // nothing of a cache was needed
    EXPECT_EQ(After.Host, kArin);
    EXPECT_EQ(SjisToUtf8(After.Text), "WhoIsサーバ    [whois.arin.net]\r\n"
                                      "IPアドレス範囲 [074.125.000.000-074.125.255.255]\r\n"
                                      "\r\n"
                                      "日付           [2026/12/01]\r\n"
                                      "IPアドレス     [74.125.225.229]\r\n"
                                      "ネットワーク名 [GOOGLE]\r\n"
                                      "組織名         [" +
                                          SjisToUtf8(Row.OrgName()) +
                                          "]\r\n"
                                          "国名           [US]\r\n"
                                          "通知アドレス   [arin-contact@google.com]\r\n");
    // The report is still made from them.
    EXPECT_EQ(Workspace->WriteReport(Folder / "report.txt"), 100);
    EXPECT_NE(ReadBytes(Folder / "report.txt").find("\"74.125.225.229\""), std::string::npos);
}

// RowHost removes the "(Db)" mark only at the end of the server text. A mark in the middle stays,
// and a text that is only the mark gives an empty host.
TEST(RowHostTest, TheCachedMarkIsNoPartOfTheHost) {
    const struct {
        const char* Server;
        const char* Host;
    } Cases[] = {
        {"whois.arin.net(Db)", "whois.arin.net"},
        {"whois.arin.net", "whois.arin.net"},
        {"(Db)", ""},
        {"", ""},
        {"whois.(Db).net", "whois.(Db).net"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Server);
        Tt_Data Row;
        Row.SetText(Tt_Data::kServer, Case.Server);
        EXPECT_EQ(RowHost(Row), Case.Host);
    }
}

// A row keeps its texts in one string: setting any one of them, in any order, to longer,
// shorter, empty or another of its own texts leaves the others as they were.
TEST(RowTextsTest, EachTextIsSetAloneInAnyOrder) {
    // The fixed seed makes the 2000 steps repeat exactly, so the step number in a failure message
    // can be replayed.
    std::mt19937 Random(20261217);
    Tt_Data Row;
    std::array<std::string, Tt_Data::kFields> Expected;
    for (int Step = 0; Step < 2000; ++Step) {
        const auto Field = static_cast<Tt_Data::TField>(Random() % Tt_Data::kFields);
        const auto Other = static_cast<Tt_Data::TField>(Random() % Tt_Data::kFields);
        std::string Value;
        switch (Random() % 4) {
        case 0:
            break;
        case 1:
            // Runs of one letter, from 0 to 39 long, make values that grow, shrink or empty a
            // field against its previous length.
            Value = std::string(Random() % 40, static_cast<char>('a' + Step % 26));
            break;
        case 2:
            Value = "\x82\xa0" + std::to_string(Step);
            break;
        default:
            Value = Expected[Other];
            break;
        }
        // Half the time, the value is passed as Row.Text(Other) itself. SetText then gets an
        // argument that points into the storage it is about to rewrite.
        if (Value == Expected[Other] && Random() % 2 == 0)
            Row.SetText(Field, Row.Text(Other)); // a view of the row's own storage
        else
            Row.SetText(Field, Value);
        Expected[Field] = Value;
        // Every field is checked after every step, not just the one that was set, so a set that
        // shifts or clobbers a neighbouring text shows up at once.
        for (std::size_t i = 0; i < Tt_Data::kFields; ++i)
            ASSERT_EQ(Row.Text(static_cast<Tt_Data::TField>(i)), Expected[i])
                << "step " << Step << " field " << i;
    }
    // The named accessors must read the same fields that Text(kServer) and Text(kMailTo) read.
    EXPECT_EQ(Row.Server(), Expected[Tt_Data::kServer]);
    EXPECT_EQ(Row.MailTo(), Expected[Tt_Data::kMailTo]);
}

// For a row without a range, the host line, without its "(Db)" mark, is followed directly by the
// blank line. The address line still appears.
TEST(RowHostTest, AGoneRowWithoutRangeHasNoRangeLine) {
    Tt_Data Row;
    Row.SetText(Tt_Data::kServer, "whois.example.net(Db)");
    Row.SetText(Tt_Data::kAddress, "192.0.2.1");
    const std::string Text = SjisToUtf8(GoneRowText(Row));
    EXPECT_TRUE(Text.starts_with("WhoIsサーバ    [whois.example.net]\r\n\r\n")) << Text;
    EXPECT_EQ(Text.find("IPアドレス範囲"), std::string::npos);
    EXPECT_NE(Text.find("IPアドレス     [192.0.2.1]\r\n"), std::string::npos);
}

} // namespace
