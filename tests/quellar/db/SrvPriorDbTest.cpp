/*
 * Tests the store that records, for each block keyed by the first octet of an address, which whois
 * hosts answered and on what day, together with the pacing values of each host. Every test opens
 * the store through the fixture on one scratch file, and SetUp deletes that file, so a test starts
 * from an empty store unless it writes the file itself. The store reads its days from the
 * fixture's clock, so moving that clock moves the days of recorded lines, and Day() gives the same
 * strings the store writes. Opening prunes old lines or resets, recording changes the lines, and
 * only Save writes.
 */
#include "quellar/db/SrvPriorDb.h"

#include "common/CodePage.h"
#include "common/LibDate.h"
#include "common/LibFile.h"
#include "quellar/db/AtomicSave.h"
#include "tests/quellar/db/StoreFileKit.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quellar;

namespace {

// Shared setup: a clock fixed at noon and one scratch file, reopened as often as a test needs.
class SrvPriorDbTest : public ::testing::Test {
protected:
    void SetUp() override { std::remove(File.Name().c_str()); }

    // Formats the clock's date Offset days away as YYYYMMDD, the day form the store writes after
    // each host name.
    std::string Day(int Offset) const {
        return FormatDateTime("YYYYMMDD", AddDays(Offset, Clock.Now()));
    }
    // Each call builds a new store from whatever the file holds now, so a test can save, reopen
    // and compare; Reset true opens the blocks with no lines.
    std::unique_ptr<Tm_SrvPrior_Db> Open(bool Reset = false) const {
        return std::make_unique<Tm_SrvPrior_Db>(File.Name(), Reset, Clock);
    }
    // Builds a server list whose order values follow the argument order: 0, 1, 2 and so on.
    static Tm_Server_List Servers(std::initializer_list<const char*> Hosts) {
        Tm_Server_List List;
        int Order = 0;
        for (const char* Host : Hosts)
            AddServer(List, Host, Order++);
        return List;
    }

    // Adding 0.5 to the encoded date puts the clock at noon, so +0.49 stays on the same day and
    // +0.51 is just past midnight.
    TFixedClock Clock{EncodeDate(2026, 12, 16) + 0.5};
    TScratchFile File{".xdb"};
};

// The key keeps only the leading digits of the first part, padded to three: "10/8", "7-8" and
// "12x" stop at the first non-digit, "0010" drops a zero, "" gives 000, and 300 stays 300.
TEST_F(SrvPriorDbTest, BlockKeysAreTheFirstOctetPadded) {
    const std::pair<const char*, const char*> Cases[] = {
        {"192.168.1.2", "192.000.000.000"},
        {"1.2.3.4", "001.000.000.000"},
        {"010.000.000.001", "010.000.000.000"},
        {"10/8", "010.000.000.000"},
        {"", "000.000.000.000"},
        {"7-8", "007.000.000.000"},
        {"300.1.1.1", "300.000.000.000"},
        {"0010.1.1.1", "010.000.000.000"},
        {"12x.1.1.1", "012.000.000.000"},
        {"192", "192.000.000.000"},
    };
    for (const auto& [Address, Key] : Cases)
        EXPECT_EQ(Tm_SrvPrior_Db::MakeBlockKey(Address), Key) << Address;
}

// Three recordings with hosts make two blocks, 010 and 192, and after reopening 010 comes first;
// within 192 the host recorded last (ripe) is listed first, and an entry of nullptr yields "".
TEST_F(SrvPriorDbTest, TheNewestAnsweringHostComesFirstAndSurvivesASave) {
    {
        auto Db = Open();
        Db->RecordServer("192.168.1.2", "whois.arin.net");
        Db->RecordServer("192.168.7.7", "whois.ripe.net");
        Db->RecordServer("10.0.0.1", "whois.apnic.net");
        // An empty host adds no block, which is why Count is 2 and not 3.
        Db->RecordServer("192.0.2.1", ""); // a lookup without a range records nothing
        EXPECT_TRUE(Db->Modified());
        Db->Save();
        EXPECT_FALSE(Db->Modified());
    }
    auto Db = Open();
    ASSERT_EQ(Db->Count(), 2);
    EXPECT_EQ((*Db)[0].Block, "010.000.000.000");
    const int Index = Db->FindBlock("192.000.000.000");
    ASSERT_GE(Index, 0);
    EXPECT_EQ(Db->GetServers(Db->GetItem(Index)),
              "whois.ripe.net=" + Day(0) + "\r\nwhois.arin.net=" + Day(0) + "\r\n");
    EXPECT_EQ(Db->GetServers(nullptr), "");
}

TEST_F(SrvPriorDbTest, RecordingTheFirstHostAgainAfterReopeningKeepsOneLineEach) {
    {
        auto Db = Open();
        Db->RecordServer("192.168.1.2", "whois.arin.net");
        Db->RecordServer("192.168.1.2", "whois.ripe.net");
        Db->Save();
    }
    auto Db = Open();
    const auto Servers = [&Db] {
        return Db->GetServers(Db->GetItem(Db->FindBlock("192.000.000.000")));
    };
    const std::string Ripe = "whois.ripe.net=" + Day(0) + "\r\n";
    const std::string Arin = "whois.arin.net=" + Day(0) + "\r\n";
    // Round 0 changes lines parsed from the file and round 1 changes lines this store wrote;
    // recording the host that is already first must leave one line for each host in both rounds.
    for (int Round = 0; Round < 2; ++Round) { // as read from the file, then as written here
        Db->RecordServer("192.168.9.9", "whois.ripe.net");
        EXPECT_EQ(Servers(), Ripe + Arin) << Round;
    }
    Db->RecordServer("192.1.1.1", "whois.arin.net");
    EXPECT_EQ(Servers(), Arin + Ripe);
    // Host names match without regard to case, and the newly given spelling replaces the stored
    // one.
    Db->RecordServer("192.1.1.1", "WHOIS.ARIN.NET");
    EXPECT_EQ(Servers(), "WHOIS.ARIN.NET=" + Day(0) + "\r\n" + Ripe);
}

// At +0.49 Day(0) is still the first day, so ripe's line is unchanged; at +0.51 it is the next
// day, and ripe's line takes that day; with the clock set back, it takes the first day again.
TEST_F(SrvPriorDbTest, TheDayOfARecordedLineFollowsTheClockAcrossDays) {
    auto Db = Open();
    const auto Servers = [&Db] {
        return Db->GetServers(Db->GetItem(Db->FindBlock("192.000.000.000")));
    };
    const TDateTime Noon = Clock.Now();
    Db->RecordServer("192.168.1.2", "whois.arin.net");
    const std::string Arin = "whois.arin.net=" + Day(0) + "\r\n";
    Clock.Set(Noon + 0.49); // late the same day
    Db->RecordServer("192.168.1.2", "whois.ripe.net");
    const std::string Ripe = "whois.ripe.net=" + Day(0) + "\r\n";
    EXPECT_EQ(Servers(), Ripe + Arin);
    Clock.Set(Noon + 0.51); // just after midnight
    Db->RecordServer("192.168.1.2", "whois.ripe.net");
    EXPECT_EQ(Servers(), "whois.ripe.net=" + Day(0) + "\r\n" + Arin);
    EXPECT_NE(Servers(), Ripe + Arin);
    Clock.Set(Noon); // a clock set back
    Db->RecordServer("192.168.1.2", "whois.ripe.net");
    EXPECT_EQ(Servers(), Ripe + Arin);
}

// A block seen for the first time goes where sorting the whole list after adding it puts
// it, also in a list read with two elements for one block or added to without sorting.
TEST_F(SrvPriorDbTest, ANewBlockTakesThePlaceAFullSortGivesIt) {
    // The three starting files are no file, blocks stored in descending order, and a file with two
    // elements for block 010.
    const std::string Head = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT>";
    const std::string Starts[] = {
        "",
        Head + "<IP200.000.000.000/><IP100.000.000.000/><IP050.000.000.000/></ROOT>",
        Head + "<IP010.000.000.000/><IPP010.000.000.000/><IP020.000.000.000/></ROOT>",
    };
    // Odd forms first, then 300 addresses with first octet (i*97+13)%256; 97 is odd, so i = 0..255
    // meets each of the 256 octets once (13, 110, 207, ...) and the last 44 repeat blocks already
    // seen.
    std::vector<std::string> Addresses = {"300.1.1.1", "10/8", "0010.1.1.1", "7-8", ""};
    for (int i = 0; i < 300; ++i)
        Addresses.push_back(std::to_string((i * 97 + 13) % 256) + ".1.2.3");
    const auto Names = [](const Tm_SrvPrior_Db& Db) {
        std::vector<std::string> Names;
        for (int i = 0; i < Db.Count(); ++i)
            Names.push_back(Db[i].Node.name());
        return Names;
    };
    for (const std::string& Start : Starts) {
        for (const bool Unsorted : {false, true}) {
            SCOPED_TRACE(Start + (Unsorted ? " unsorted" : ""));
            // Full is the reference's own file, started from the same text so that the two saved
            // files can be compared byte for byte.
            const TScratchFile Full(".xdb");
            for (const TScratchFile* F : std::initializer_list<const TScratchFile*>{&File, &Full})
                Start.empty() ? (void)std::remove(F->Name().c_str()) : F->Write(Start);
            auto Db = Open();
            Tm_SrvPrior_Db Reference(Full.Name(), false, Clock);
            // The same out-of-order key added to both without sorting, so each later insertion
            // must cope with a list that is not sorted.
            if (Unsorted) {
                Db->AddBlock("000.000.000.001");
                Reference.AddBlock("000.000.000.001");
            }
            // The reference adds an unknown block at the end and sorts the whole list at once;
            // after every recording the element names of both lists must match in order.
            for (std::size_t i = 0; i < Addresses.size(); ++i) {
                const std::string Host = i % 2 ? "whois.arin.net" : "whois.ripe.net";
                Db->RecordServer(Addresses[i], Host);
                const std::string Key = Tm_SrvPrior_Db::MakeBlockKey(Addresses[i]);
                const int Index = Reference.FindBlock(Key);
                Tm_SrvPrior* Entry =
                    Index >= 0 ? Reference.GetItem(Index) : &Reference.AddBlock(Key);
                if (Index < 0)
                    Reference.SortByBlock();
                Reference.TouchServer(*Entry, Host);
                ASSERT_EQ(Names(*Db), Names(Reference)) << Addresses[i];
            }
            // Equal orders and equal lines must also produce equal saved bytes.
            Db->Save();
            Reference.Save();
            EXPECT_EQ(File.Read(), Full.Read());
        }
    }
}

// Apnic is recorded in capitals and still matches the lower-case host; the two hosts that answered
// move ahead of the other two, each pair keeping its list order, even though all four start with
// priorities 2000 to 2003.
TEST_F(SrvPriorDbTest, HostsThatAnsweredForTheBlockAreAskedFirstInListOrder) {
    auto Db = Open();
    Db->RecordServer("192.168.1.2", "whois.lacnic.net");
    Db->RecordServer("192.168.1.2", "WHOIS.APNIC.NET");
    Tm_Server_List List =
        Servers({"whois.arin.net", "whois.apnic.net", "whois.ripe.net", "whois.lacnic.net"});
    for (int i = 0; i < List.Count(); ++i)
        List[i].Priority = 2000 + i;
    Db->ApplyPriority("192.1.1.1", List);
    SortQueue(List);
    std::vector<std::string> Order;
    for (int i = 0; i < List.Count(); ++i)
        Order.push_back(List[i].Host);
    EXPECT_EQ(Order, (std::vector<std::string>{"whois.apnic.net", "whois.lacnic.net",
                                               "whois.arin.net", "whois.ripe.net"}));
}

TEST_F(SrvPriorDbTest, LinesOlderThanNinetyDaysAreForgottenAtOpeningAndResetForgetsAll) {
    File.Write("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT><IP192.000.000.000><info>a=" +
               Day(-89) + "\r\nb=" + Day(-91) + "\r\nc=" + Day(-90) +
               "\r\n</info></IP192.000.000.000>"
               "<IP010.000.000.000><info>d=" +
               Day(-200) + "\r\n</info></IP010.000.000.000></ROOT>");
    const std::string Before = File.Read();
    {
        auto Db = Open();
        EXPECT_EQ(Db->GetServers(Db->GetItem(Db->FindBlock("192.000.000.000"))),
                  "a=" + Day(-89) + "\r\nc=" + Day(-90) + "\r\n");
        EXPECT_EQ(Db->GetServers(Db->GetItem(Db->FindBlock("010.000.000.000"))), "");
        // Pruning on open does not set Modified, and the reopened file still holds the pruned
        // lines.
        EXPECT_FALSE(Db->Modified()); // pruning alone is never written back
    }
    EXPECT_EQ(File.Read(), Before);

    // Reset keeps both blocks but opens them with no lines.
    auto Db = Open(true);
    ASSERT_EQ(Db->Count(), 2);
    for (int i = 0; i < Db->Count(); ++i)
        EXPECT_EQ(Db->GetServers(Db->GetItem(i)), "");
}

// Each stored line gives ResponseGap, Delay, Threshold and SuccessCount in that order; 5000 is
// capped to 1500, 2000, 2000 and 1000, and ripe's missing fields load as 0.
TEST_F(SrvPriorDbTest, PacingValuesAreCappedOnLoadAndReachTheFileOnlyWithARecordedServer) {
    File.Write("<?xml version=\"1.0\" "
               "encoding=\"Shift_JIS\"?><ROOT><whois>whois.arin.net=5000,5000,5000,5000"
               "\r\nwhois.ripe.net=100,200\r\n</whois><other>lost</other></ROOT>");
    const std::string Before = File.Read();
    auto Db = Open();
    Tm_Server_List List = Servers({"whois.arin.net", "whois.ripe.net", "whois.apnic.net"});
    List[2].Delay = 700;
    Db->LoadServerStats(List);
    EXPECT_EQ(List[0].ResponseGap, 1500u);
    EXPECT_EQ(List[0].Delay, 2000u);
    EXPECT_EQ(List[0].Threshold, 2000u);
    EXPECT_EQ(List[0].SuccessCount, 1000u);
    EXPECT_EQ(List[1].ResponseGap, 100u);
    EXPECT_EQ(List[1].Delay, 200u);
    EXPECT_EQ(List[1].Threshold, 0u);
    EXPECT_EQ(List[2].Delay, 700u); // no stored line: keeps its value

    // Saving the stats alone does not change the file; only after a server is recorded does Save
    // write the capped values, a line for apnic, and none of the unknown <other> element.
    Db->SaveServerStats(List);
    Db->Save();
    EXPECT_EQ(File.Read(), Before);

    Db->RecordServer("192.0.2.1", "whois.ripe.net");
    Db->Save();
    Db.reset();
    const std::string After = File.Read();
    EXPECT_NE(After.find("<whois>whois.arin.net=1500,2000,2000,1000\r\n"), std::string::npos)
        << After;
    EXPECT_NE(After.find("whois.apnic.net=0,700,0,0\r\n"), std::string::npos);
    EXPECT_EQ(After.find("<other>"), std::string::npos); // other elements are not kept
}

// The text is 31 characters long, so the reported column 31 is its last character; the message is
// Shift_JIS, converted here for the comparison, and the file keeps its bytes.
TEST_F(SrvPriorDbTest, ADamagedFileIsReportedAndLeftAlone) {
    File.Write("<ROOT><IP192.000.000.000><info>");
    try {
        Open();
        FAIL() << "a damaged file must raise";
    } catch (const EDbDamaged& Error) {
        EXPECT_EQ(SjisToUtf8(Error.what()),
                  "サーバ優先情報データベース(" + File.Name() +
                      ")は1行31桁目で壊れているので、コピーから戻すか、別の場所へ"
                      "移して空のデータベースから始めてください。");
    }
    EXPECT_EQ(File.Read(), "<ROOT><IP192.000.000.000><info>");
}

// A folder named like the temporary file makes Save throw EFileError; the store stays Modified and
// the old file stays, and once the folder is removed a second Save writes the recorded line.
TEST_F(SrvPriorDbTest, AFailedSaveKeepsModifiedAndTheOldFile) {
    File.Write("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT><IP001.000.000.000/></ROOT>");
    const std::string Before = File.Read();
    auto Db = Open();
    Db->RecordServer("192.0.2.1", "whois.arin.net");
    // A folder where the temporary file should go makes its creation fail.
    const std::string Temp = TempSaveName(File.Name());
    ASSERT_EQ(::mkdir(Temp.c_str(), 0700), 0);
    EXPECT_THROW(Db->Save(), EFileError);
    ::rmdir(Temp.c_str());
    EXPECT_TRUE(Db->Modified());
    EXPECT_EQ(File.Read(), Before);
    Db->Save();
    EXPECT_FALSE(Db->Modified());
    EXPECT_NE(File.Read().find("whois.arin.net="), std::string::npos);
}

} // namespace
