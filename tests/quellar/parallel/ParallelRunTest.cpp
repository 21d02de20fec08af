// The bulk run with several addresses in flight, against five small registries with
// referrals: the same rows, report, cache and priority file as one address at a time, also
// where a walk ahead went another way or raced another block's; a stop while three
// servers are busy; a server given up while the others answer.
#include "common/CodePage.h"
#include "common/LibFile.h"
#include "quellar/investigate/Workspace.h"
#include "tests/quellar/parallel/ParallelRunKit.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

using namespace quellar;

namespace {

// The list of the differential run: blocks interleaved, each block's server known before
// and answering, ranges shared inside a block only, so that every walk ahead goes the way
// its lookup in turn goes and no address races another block's: both runs ask the same.
// The one referral (62, ARIN to RIPE) and the contact handles are walks that go on.
const char* const kList = "8.8.8.8,2026/12/01\r\n"
                          "62.1.2.3,2026/12/01\r\n"
                          "80.1.1.1,2026/12/02\r\n"
                          "203.0.113.5,2026/12/02\r\n"
                          "210.1.2.3,2026/12/03\r\n"
                          "8.8.4.4,2026/12/03\r\n"
                          "200.1.1.1\r\n"
                          "80.1.1.9,2026/12/04\r\n"
                          "203.0.113.77,2026/12/05\r\n"
                          "74.125.1.1,2026/12/06\r\n"
                          "210.1.2.50,2026/12/06\r\n"
                          "80.2.2.2,2026/12/07\r\n"
                          "210.5.6.7,2026/12/07\r\n";

const char* const kKnown = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT>"
                           "<whois>whois.arin.net=0,500,0,0\r\nwhois.apnic.net=0,300,0,0\r\n"
                           "whois.nic.ad.jp=0,700,0,0\r\n</whois>"
                           "<IP008.000.000.000><info>whois.arin.net=20261201\r\n</info>"
                           "</IP008.000.000.000>"
                           "<IP062.000.000.000><info>whois.arin.net=20261201\r\n</info>"
                           "</IP062.000.000.000>"
                           "<IP074.000.000.000><info>whois.arin.net=20261201\r\n</info>"
                           "</IP074.000.000.000>"
                           "<IP080.000.000.000><info>whois.ripe.net=20261201\r\n</info>"
                           "</IP080.000.000.000>"
                           "<IP196.000.000.000><info>whois.arin.net=20261201\r\n</info>"
                           "</IP196.000.000.000>"
                           "<IP200.000.000.000><info>whois.lacnic.net=20261201\r\n</info>"
                           "</IP200.000.000.000>"
                           "<IP203.000.000.000><info>whois.apnic.net=20261201\r\n</info>"
                           "</IP203.000.000.000>"
                           "<IP210.000.000.000><info>whois.nic.ad.jp=20261201\r\n</info>"
                           "</IP210.000.000.000>"
                           "<IP211.000.000.000><info>whois.apnic.net=20261201\r\n</info>"
                           "</IP211.000.000.000></ROOT>";

// Time that stands still: every pacing wait is logged and passes at once, and an exchange
// lasts no time whatever other threads wait meanwhile, so that both runs learn the same
// pacing values. The pacing itself is tested in virtual time by PacingBoardTest.
class TFrozenTicker final : public TTicker {
public:
    uint32_t Tick() override { return 100000; }
    void Sleep(uint32_t) override {}
    uint32_t Random(uint32_t) override { return 0; }
};

// What one run left behind.
struct TRunOutcome {
    std::vector<std::string> Rows; // report lines
    std::string Report, Cache, Priority;
    std::map<std::string, int> Queries; // per registry
    TInvestigationTally Tally;
    int MostInFlight = 0; // as the status text told
};

// A priority file without its pacing lines.
std::string WithoutPacing(const std::string& File) {
    const std::size_t Start = File.find("<whois>"), End = File.find("</whois>");
    if (Start == std::string::npos || End == std::string::npos)
        return File;
    return File.substr(0, Start) + File.substr(End);
}

// The hosts of a priority file's pacing lines, in the file's order.
std::vector<std::string> PacingHosts(const std::string& File) {
    std::vector<std::string> Hosts;
    const std::size_t End = File.find("</whois>");
    for (std::size_t At = File.find("<whois>"); At < End;) {
        At = File.find("whois.", At + 1);
        if (At >= End)
            break;
        Hosts.push_back(File.substr(At, File.find('=', At) - At));
    }
    return Hosts;
}

} // namespace

class ParallelRunTest : public ::testing::Test {
protected:
    // Runs List with fresh files and the priority file Known, in parallel or one at a
    // time, in virtual time.
    TRunOutcome RunOnce(bool Parallel, const char* List = kList, const char* Known = kKnown) {
        TRegistries Registries;
        TScratchFolder Folder;
        WriteBytes(Folder / "Quellar.INI", std::string("[Settings]\r\nParallel=") +
                                               (Parallel ? "1" : "0") + "\r\n" +
                                               Registries.Sections());
        WriteBytes(Folder / "DbSrvLst.xdb", Known);
        WriteBytes(Folder / "IPLIST.TXT", List);
        TRecordingContext Context;
        TResultView View;
        TRunOutcome Outcome;
        {
            TWorkspace Workspace(Folder / "Quellar.INI", Context,
                                 std::make_unique<TFrozenTicker>());
            EXPECT_EQ(Workspace.RunInvestigation(Folder / "IPLIST.TXT", true, View), 100);
            const Tt_Data_List& Rows = Workspace.ResultRows();
            for (int i = 0; i < Rows.Count(); ++i)
                Outcome.Rows.push_back(ReportLine(Rows[i]));
            Workspace.WriteReport(Folder / "IPREPORT.TXT");
            Outcome.Tally = Workspace.InvestigationTally();
            Workspace.Close();
        }
        Outcome.Report = ReadBytes(Folder / "IPREPORT.TXT");
        for (const std::string& Text : Context.Texts) {
            int Count = 0;
            if (std::sscanf(SjisToUtf8(Text).c_str(), "調査中 %d件", &Count) == 1)
                Outcome.MostInFlight = std::max(Outcome.MostInFlight, Count);
        }
        Outcome.Cache = ReadBytes(Folder / "DbCache.xdb");
        Outcome.Priority = ReadBytes(Folder / "DbSrvLst.xdb");
        const std::pair<const char*, const TFakeWhoisServer*> All[] = {
            {"arin", &Registries.Arin},       {"ripe", &Registries.RipeNcc},
            {"apnic", &Registries.Apnic},     {"lacnic", &Registries.LacNic},
            {"afrinic", &Registries.AfriNic}, {"jpnic", &Registries.JpNic}};
        for (const auto& [Name, Server] : All)
            Outcome.Queries[Name] = Server->Connections();
        return Outcome;
    }
};

TEST_F(ParallelRunTest, AParallelRunLeavesWhatARunOfOneAddressAtATimeLeaves) {
    const TRunOutcome One = RunOnce(false);
    const TRunOutcome Many = RunOnce(true);
    ASSERT_EQ(One.Rows.size(), 13u);
    EXPECT_EQ(One.MostInFlight, 0);
    EXPECT_GE(Many.MostInFlight, 5); // every block's first address at once
    EXPECT_EQ(Many.Rows, One.Rows);
    EXPECT_EQ(Many.Report, One.Report);
    EXPECT_EQ(Many.Cache, One.Cache);
    EXPECT_EQ(Many.Priority, One.Priority);
    EXPECT_EQ(Many.Queries, One.Queries);
    EXPECT_EQ(Many.Tally.Hits, One.Tally.Hits);
    EXPECT_EQ(Many.Tally.Races, 0);
    EXPECT_EQ(Many.Tally.Reordered, 0);
    // The walks that the list means to exercise did happen: referrals and contact handles.
    EXPECT_EQ(One.Queries.at("ripe"), 3);  // 62 (referred), 80.1, 80.2
    EXPECT_EQ(One.Queries.at("jpnic"), 6); // two addresses, two handles each
    EXPECT_EQ(One.Tally.Hits, 4);          // 8.8.4.4, 80.1.1.9, 203.0.113.77, 210.1.2.50
}

// The priority file of a case below: the blocks given, each known by ARIN, or by RIPE
// for 080.
std::string KnownBlocks(std::initializer_list<const char*> Blocks) {
    std::string File = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT>";
    for (const char* Block : Blocks) {
        const std::string Host = std::string(Block) == "080" ? "whois.ripe.net" : "whois.arin.net";
        File += std::string("<IP") + Block + ".000.000.000><info>" + Host +
                "=20261201\r\n</info></IP" + Block + ".000.000.000>";
    }
    return File + "</ROOT>";
}

// Lists where a walk ahead could go another way than one address at a time. The parallel
// run still leaves the same rows, report, cache and server blocks, and counts each
// address that asked a server in vain.
TEST_F(ParallelRunTest, WalksAheadThatWentAnotherWayAreCountedAndChangeNoResult) {
    const struct {
        const char* Name;
        const char* List;
        std::string Known;
        int Races, Reordered;
        const char* AskedInVain; // the registry asked once more than one at a time asks
    } Cases[] = {
        // 80.1.1.1 leaves RIPE, known for its block, first in the queue; the block of
        // 8.8.8.8 is not known, so one at a time asks RIPE first for it, which answers.
        // Its walk ahead foresees that queue.
        {"unknown block after a known one", "80.1.1.1\r\n8.8.8.8\r\n", KnownBlocks({"080"}), 0, 0,
         nullptr},
        // Neither block is known: the walk of 199.1.1.1 moves LACNIC ahead of APNIC (see
        // below), so one at a time asks ARIN, RIPE and LACNIC for 200.1.1.1. Its walk
        // ahead waits for the replies of 199.1.1.1 and foresees that queue from them.
        {"unknown block after an unknown one", "199.1.1.1\r\n200.1.1.1\r\n", KnownBlocks({}), 0, 0,
         nullptr},
        // The walk of 199.1.1.1 moves LACNIC ahead of APNIC; one at a time then asks ARIN,
        // RIPE and LACNIC for 200.1.1.1. Its walk ahead, begun at the same time, still
        // had APNIC ahead of LACNIC and asked it too.
        {"queue changed by the walk before", "199.1.1.1\r\n200.1.1.1\r\n",
         KnownBlocks({"199", "200"}), 0, 1, "apnic"},
        // ARIN's one range for 24.1.1.1 also covers 25.1.1.1, of another block: one at a
        // time answers 25.1.1.1 from the cache, the walk ahead asked ARIN at the same time.
        {"range stored by another block", "24.1.1.1\r\n25.1.1.1\r\n", KnownBlocks({"024", "025"}),
         1, 0, "arin"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TRunOutcome One = RunOnce(false, Case.List, Case.Known.c_str());
        const TRunOutcome Many = RunOnce(true, Case.List, Case.Known.c_str());
        ASSERT_EQ(One.Rows.size(), 2u);
        EXPECT_EQ(Many.Rows, One.Rows);
        EXPECT_EQ(Many.Report, One.Report);
        EXPECT_EQ(Many.Cache, One.Cache);
        // The pacing values count the exchanges made in vain; the rest is the same.
        EXPECT_EQ(WithoutPacing(Many.Priority), WithoutPacing(One.Priority));
        EXPECT_EQ(PacingHosts(Many.Priority), PacingHosts(One.Priority));
        EXPECT_EQ(Many.Tally.Races, Case.Races);
        EXPECT_EQ(Many.Tally.Reordered, Case.Reordered);
        std::map<std::string, int> Expected = One.Queries;
        if (Case.AskedInVain)
            ++Expected[Case.AskedInVain];
        EXPECT_EQ(Many.Queries, Expected);
    }
}

namespace {

// A registry that takes the query and then holds the connection until the test ends.
TFakeWhoisServer::TBehaviour Holding() {
    return [](int Fd, const std::string&, TFakeWhoisServer& Server) {
        TFakeWhoisServer::HoldOpen(Fd, "", Server);
    };
}

} // namespace

// Three servers hold their answers when the user stops: every exchange in flight ends
// (well before the exchange's own minute of patience), the run says it was stopped, and
// the row of the address that finished before is kept.
TEST(ParallelRunStop, AStopWhileThreeServersAreBusyEndsEveryExchange) {
    TRegistries Answering;
    TFakeWhoisServer Ripe(Holding()), Apnic(Holding()), Lacnic(Holding());
    TScratchFolder Folder;
    std::string Ini = "[Settings]\r\nParallel=1\r\n[Servers]\r\n1=whois.arin.net\r\n"
                      "2=whois.ripe.net\r\n3=whois.apnic.net\r\n4=whois.lacnic.net\r\n"
                      "[Connect]\r\nwhois.arin.net=" +
                      Answering.Arin.Endpoint() + "\r\nwhois.ripe.net=" + Ripe.Endpoint() +
                      "\r\nwhois.apnic.net=" + Apnic.Endpoint() +
                      "\r\nwhois.lacnic.net=" + Lacnic.Endpoint() + "\r\n";
    WriteBytes(Folder / "Quellar.INI", Ini);
    WriteBytes(Folder / "DbSrvLst.xdb", kKnown);
    WriteBytes(Folder / "IPLIST.TXT", "8.8.8.8\r\n80.1.1.1\r\n203.0.113.5\r\n200.1.1.1\r\n");
    TRecordingContext Context;
    // Stopped once the three hold a query each and the first address came back (three
    // in flight then).
    const std::string ThreeInFlight = Sjis("調査中 3件");
    Context.StopWhen = [&](const TRecordingContext& Shown) {
        const bool Told =
            std::any_of(Shown.Texts.begin(), Shown.Texts.end(),
                        [&](const std::string& Text) { return Text.rfind(ThreeInFlight, 0) == 0; });
        return Told && Ripe.Connections() == 1 && Apnic.Connections() == 1 &&
               Lacnic.Connections() == 1;
    };
    TResultView View;
    TWorkspace Workspace(Folder / "Quellar.INI", Context, std::make_unique<TFrozenTicker>());
    const auto Began = std::chrono::steady_clock::now();
    EXPECT_THROW(Workspace.RunInvestigation(Folder / "IPLIST.TXT", true, View), EExecSuspend);
    EXPECT_LT(std::chrono::steady_clock::now() - Began, std::chrono::seconds(50));
    const Tt_Data_List& Rows = Workspace.ResultRows();
    ASSERT_EQ(Rows.Count(), 1);
    EXPECT_EQ(Rows[0].Address(), "8.8.8.8");
    EXPECT_EQ(Rows[0].Server(), "whois.arin.net");
    // Each held server was asked once: nobody asked again after the stop.
    EXPECT_EQ(Ripe.Connections(), 1);
    EXPECT_EQ(Apnic.Connections(), 1);
    EXPECT_EQ(Lacnic.Connections(), 1);
    Workspace.Close();
}

// A server that refuses every connection is given up for its address while the other
// addresses are answered; its row says so, in its place.
TEST(ParallelRunGiveUp, AServerGivenUpLeavesItsRowUnansweredAndTheOthersAnswered) {
    TRegistries Registries;
    TClosedLoopbackPort Closed;
    TScratchFolder Folder;
    WriteBytes(Folder / "Quellar.INI",
               "[Settings]\r\nParallel=1\r\n" +
                   Registries.Sections({"whois.lacnic.net", Closed.Endpoint()}));
    WriteBytes(Folder / "DbSrvLst.xdb", kKnown);
    WriteBytes(Folder / "IPLIST.TXT", "8.8.8.8\r\n200.1.1.1\r\n80.1.1.1\r\n203.0.113.5\r\n");
    TRecordingContext Context;
    TResultView View;
    TWorkspace Workspace(Folder / "Quellar.INI", Context, std::make_unique<TFrozenTicker>());
    EXPECT_EQ(Workspace.RunInvestigation(Folder / "IPLIST.TXT", true, View), 100);
    const Tt_Data_List& Rows = Workspace.ResultRows();
    ASSERT_EQ(Rows.Count(), 4);
    const char* const Servers[] = {"whois.arin.net", nullptr, "whois.ripe.net", "whois.apnic.net"};
    for (int i = 0; i < 4; ++i) {
        if (Servers[i]) {
            EXPECT_EQ(Rows[i].Server(), Servers[i]) << i;
        }
    }
    EXPECT_EQ(Rows[1].Address(), "200.1.1.1");
    EXPECT_NE(std::string(Rows[1].Server()).find(UnansweredMark()), std::string::npos)
        << Rows[1].Server();
    EXPECT_EQ(Workspace.InvestigationTally().Unanswered, 1);
    // The cause was told on the run's thread, and the run went on with the others in
    // flight.
    EXPECT_FALSE(Context.Notices.empty());
    EXPECT_TRUE(
        std::any_of(Context.Texts.begin(), Context.Texts.end(), [](const std::string& Text) {
            return Text.rfind(Sjis("調査中 "), 0) == 0 && Text.rfind(Sjis("調査中 1件"), 0) != 0;
        }));
    Workspace.Close();
}
