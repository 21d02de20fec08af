// quellar-cli on a shared cache, as a team runs it: the same work gives the same rows,
// reports, blacklists and entries as on a cache file; programs running at once on one
// shared cache all keep what they recorded, and one killed mid-run leaves it usable.
#include "quellar/investigate/Workspace.h"
#include "quellar/shared/SharedLocation.h"
#include "tests/quellar/shared/SharedCluster.h"
#include "tests/support/CacheTestKit.h"
#include "tests/support/FakeRegistries.h"
#include "tests/support/RunProgram.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>

using namespace quellar;

namespace {

TOwners TestOwners() {
    TOwners Owners;
    Owners.fill(TRegistryId::Arin);
    Owners[36] = TRegistryId::Apnic;
    Owners[62] = TRegistryId::Ripe;
    Owners[200] = TRegistryId::Lacnic;
    Owners[41] = TRegistryId::Afrinic;
    Owners[218] = TRegistryId::Jpnic;
    return Owners;
}

// Address lines of a bulk run, each with its day.
std::string ListText(const std::vector<std::string>& Addresses, const std::string& Day) {
    std::string Text;
    for (const std::string& Address : Addresses)
        Text += Address + "," + Day + "\r\n";
    return Text;
}

// Addresses spread over a few ranges of each registry, so that runs meet each other's
// entries: N of them, from Offset on.
std::vector<std::string> Addresses(int Offset, int N) {
    const int Firsts[] = {36, 62, 74, 200, 41, 218};
    std::vector<std::string> Out;
    for (int i = Offset; i < Offset + N; ++i)
        Out.push_back(std::to_string(Firsts[i % 6]) + "." + std::to_string(10 + i / 6 % 20) + "." +
                      std::to_string(i % 3) + "." + std::to_string(1 + i % 250));
    return Out;
}

// List, then for each of its first N addresses another of the same /24 (after the
// first: within one run, a range stored by one line answers a later one).
std::vector<std::string> WithNeighbours(std::vector<std::string> List, int N) {
    for (int i = 0; i < N; ++i) {
        const std::string& Address = List[static_cast<std::size_t>(i)];
        const std::size_t Last = Address.rfind('.');
        List.push_back(Address.substr(0, Last + 1) +
                       std::to_string(100 + std::stoi(Address.substr(Last + 1))));
    }
    return List;
}

// One user's program folder: its settings, its server priorities, its files.
class TUser {
public:
    TUser(const TFakeRegistries& Registries, const std::string& CacheLocation) {
        WriteBytes(Folder / "Quellar.INI",
                   "[Settings]\r\nAutoSelect=1\r\nUseCache=1\r\nBlackList=1\r\nParallel=0\r\n"
                   "[Files]\r\nDbFileName=" +
                       CacheLocation + "\r\n" + "[Threshold]\r\nIPBlRate=90,0\r\nIP32Lv3=1\r\n" +
                       Registries.ServersSection() + Registries.ConnectSection());
    }
    std::vector<std::string> Args(const std::string& Today, std::vector<std::string> Rest) const {
        Rest.insert(Rest.begin(), {"--ini", Folder / "Quellar.INI", "--today", Today});
        return Rest;
    }
    TProgramResult Run(const std::string& Today, std::vector<std::string> Rest) const {
        const std::string Out = Folder / "stdout", Err = Folder / "stderr";
        return WaitForResult(StartProgram(QUELLAR_CLI, Args(Today, std::move(Rest)), Out, Err), Out,
                             Err);
    }
    std::string File(const std::string& Name) const { return Folder / Name; }

private:
    TScratchFolder Folder;
};

class SharedCliTest : public ::testing::Test {
protected:
    TFakeRegistries Registries{TestOwners(), std::chrono::milliseconds(0)};
    std::string Database = FreshDatabase();
    std::string Uri = SharedCluster().Uri(Database);
};

TEST_F(SharedCliTest, TheSameWorkOnAFileAndOnASharedCacheGivesTheSameResults) {
    TScratchFolder Files;
    const std::string CacheFile = Files / "DbCache.xdb";
    TUser OnFile(Registries, CacheFile), OnServer(Registries, Uri);
    struct TStep {
        const char* Today;
        std::vector<std::string> Addresses;
    };
    // Later days find entries expired (120 days) and removed by the cleaning (180 days).
    // The last run is long enough for the shared cache to read ahead several times while
    // the neighbours' ranges are stored by lines far before them.
    const TStep Steps[] = {{"2026/12/01", WithNeighbours(Addresses(0, 40), 12)},
                           {"2027/02/20", WithNeighbours(Addresses(20, 40), 12)},
                           {"2027/06/15", WithNeighbours(Addresses(10, 200), 80)}};
    int Day = 0;
    for (const TStep& Step : Steps) {
        SCOPED_TRACE(Step.Today);
        const std::string List = Files / ("list" + std::to_string(++Day) + ".txt");
        WriteBytes(List, ListText(Step.Addresses, Step.Today));
        std::map<std::string, std::string> Seen[2];
        int Which = 0;
        for (const TUser* User : {&OnFile, &OnServer}) {
            std::map<std::string, std::string>& Got = Seen[Which++];
            TProgramResult Result = User->Run(Step.Today, {"lookup", Step.Addresses[3]});
            EXPECT_EQ(Result.Code, 0) << Result.Err;
            Got["lookup"] = Result.Out;
            Result = User->Run(Step.Today,
                               {"investigate", "--report", User->File("IPREPORT.TXT"), List});
            EXPECT_EQ(Result.Code, 0) << Result.Err;
            Got["rows"] = Result.Out;
            Got["report"] = ReadBytes(User->File("IPREPORT.TXT"));
            Result = User->Run(Step.Today, {"blacklist", User->File("IPRANGE.TXT")});
            EXPECT_EQ(Result.Code, 0) << Result.Err;
            Got["blacklist"] = ReadBytes(User->File("IPRANGE.TXT"));
        }
        EXPECT_EQ(Seen[0], Seen[1]);
        EXPECT_GE(std::count(Seen[1]["rows"].begin(), Seen[1]["rows"].end(), '\n'), 40);
        EXPECT_NE(Seen[1]["blacklist"], "");
    }
    const TProgramResult Export =
        OnServer.Run("2027/06/15", {"db", "export", OnServer.File("export.xdb")});
    ASSERT_EQ(Export.Code, 0) << Export.Err;
    const std::vector<std::string> Shared = SortedElements(ReadBytes(OnServer.File("export.xdb")));
    EXPECT_EQ(Shared, SortedElements(ReadBytes(CacheFile)));
    EXPECT_GT(Shared.size(), 10u);
}

// The ip32 lines of an exported cache: how often each address has one, and its days.
std::map<std::string, std::vector<std::string>> AddressLines(const std::string& CacheText) {
    TRecordingContext Run;
    Run.Today = TFixedClock(EncodeDate(2000, 1, 1));
    const Tm_WhoIs_Db Db(Run, TCacheSettings{}, CacheText);
    std::map<std::string, std::vector<std::string>> Lines;
    for (int i = 0; i < Db.Count(); ++i) {
        const std::string Text = Db.GetIP32(Db.GetItem(i));
        for (std::size_t At = 0; At < Text.size();) {
            const std::size_t End = Text.find("\r\n", At);
            const std::string Line = Text.substr(At, End - At);
            Lines[Line.substr(0, Line.find('='))].push_back(Line.substr(Line.find('=') + 1));
            At = End + 2;
        }
    }
    return Lines;
}

std::string Canonical(const std::string& Address) {
    int A = 0, B = 0, C = 0, D = 0;
    std::sscanf(Address.c_str(), "%d.%d.%d.%d", &A, &B, &C, &D);
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.3d.%.3d.%.3d.%.3d", A, B, C, D);
    return Text;
}

TEST_F(SharedCliTest, FourProgramsAtOnceKeepEveryAddressAndAKilledOneLeavesTheCacheUsable) {
    const TFakeRegistries Slow{TestOwners(), std::chrono::milliseconds(2)};
    TScratchFolder Files;
    std::vector<std::unique_ptr<TUser>> Users;
    std::vector<pid_t> Running;
    std::set<std::string> All;
    const std::string Today = "2026/12/10";
    for (int i = 0; i < 4; ++i) {
        Users.push_back(std::make_unique<TUser>(Slow, Uri));
        // Each list overlaps its neighbours' by half: the same entries, the same addresses.
        const std::vector<std::string> List = Addresses(15 * i, 30);
        All.insert(List.begin(), List.end());
        const std::string Name = Files / ("list" + std::to_string(i) + ".txt");
        WriteBytes(Name, ListText(List, "2026/12/0" + std::to_string(1 + i)));
        Running.push_back(StartProgram(QUELLAR_CLI, Users[i]->Args(Today, {"investigate", Name}),
                                       Users[i]->File("stdout"), Users[i]->File("stderr")));
    }
    for (std::size_t i = 0; i < Running.size(); ++i)
        EXPECT_EQ(WaitForExit(Running[i]), 0) << ReadBytes(Users[i]->File("stderr"));

    TUser Checker(Slow, Uri);
    ASSERT_EQ(Checker.Run(Today, {"db", "export", Checker.File("all.xdb")}).Code, 0);
    const auto Lines = AddressLines(ReadBytes(Checker.File("all.xdb")));
    for (const std::string& Address : All) {
        SCOPED_TRACE(Address);
        const auto Found = Lines.find(Canonical(Address));
        ASSERT_NE(Found, Lines.end());
        EXPECT_EQ(Found->second.size(), 1u); // in the one entry that answers it, once
    }
    EXPECT_EQ(Lines.size(), All.size());

    // A run killed while it writes: the next run and a blacklist find a consistent cache.
    const std::string Long = Files / "long.txt";
    WriteBytes(Long, ListText(Addresses(100, 400), "2026/12/09"));
    const TFakeRegistries Slower{TestOwners(), std::chrono::milliseconds(20)};
    TUser Killed(Slower, Uri);
    const pid_t Victim = StartProgram(QUELLAR_CLI, Killed.Args(Today, {"investigate", Long}),
                                      Killed.File("stdout"), Killed.File("stderr"));
    for (int Waited = 0; Waited < 3000 && ReadBytes(Killed.File("stdout")).size() < 2000; ++Waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(HasExited(Victim)) << "the run ended before it could be killed";
    ::kill(Victim, SIGKILL);
    WaitForExit(Victim);
    // A stop (Ctrl+C) ends the lookup under way without writing it.
    const pid_t Stopped = StartProgram(QUELLAR_CLI, Killed.Args(Today, {"investigate", Long}),
                                       Killed.File("stdout"), Killed.File("stderr"));
    for (int Waited = 0; Waited < 3000 && ReadBytes(Killed.File("stdout")).size() < 40000; ++Waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(HasExited(Stopped)) << "the run ended before it could be stopped";
    ::kill(Stopped, SIGINT);
    EXPECT_EQ(WaitForExit(Stopped), 3) << ReadBytes(Killed.File("stderr"));
    const TProgramResult Again = Checker.Run(Today, {"investigate", Long});
    EXPECT_EQ(Again.Code, 0) << Again.Err;
    EXPECT_EQ(std::count(Again.Out.begin(), Again.Out.end(), '\n'), 400);
    const TProgramResult Blacklist = Checker.Run(Today, {"blacklist", Checker.File("bl.txt")});
    EXPECT_EQ(Blacklist.Code, 0) << Blacklist.Err;
    ASSERT_EQ(Checker.Run(Today, {"db", "export", Checker.File("after.xdb")}).Code, 0);
    for (const auto& [Address, Days] : AddressLines(ReadBytes(Checker.File("after.xdb"))))
        EXPECT_EQ(Days.size(), 1u) << Address;
}

TEST_F(SharedCliTest, ServersOneUserLearnedForABlockAreAskedFirstByAnother) {
    TUser Learner(Registries, Uri), Colleague(Registries, Uri);
    TScratchFolder Files;
    WriteBytes(Files / "list.txt", ListText({"62.10.0.1"}, "2026/12/09"));
    ASSERT_EQ(Learner.Run("2026/12/10", {"investigate", Files / "list.txt"}).Code, 0);
    const int Before = Registries.Server(TRegistryId::Arin).Connections();

    // Without the cache, only the block's server: the first configured one (ARIN) would
    // otherwise be asked first and refer to RIPE.
    const TProgramResult Result =
        Colleague.Run("2026/12/10", {"lookup", "--auto", "--no-cache", "62.11.1.2"});
    EXPECT_EQ(Result.Code, 0) << Result.Err;
    EXPECT_EQ(Registries.Server(TRegistryId::Arin).Connections(), Before);
    EXPECT_NE(Result.Out.find("[whois.ripe.net]"), std::string::npos) << Result.Out;
}

TEST_F(SharedCliTest, AServerOutOfReachOrGoneMidRunEndsTheCommandNamingIt) {
    TScratchFolder Files;
    const std::string Nowhere = "postgresql:///quellar?host=" + Files.Name() + "&port=1";
    TUser Lost(Registries, Nowhere);
    WriteBytes(Files / "one.txt", ListText({"62.10.0.1"}, "2026/12/09"));
    const TProgramResult Unreached = Lost.Run("2026/12/10", {"investigate", Files / "one.txt"});
    EXPECT_EQ(Unreached.Code, 1);
    EXPECT_TRUE(
        Holds(Unreached.Err, "共有キャッシュ(" + Files.Name() + ":1/quellar)に接続できません"))
        << Unreached.Err;
    EXPECT_EQ(Unreached.Out, "");

    const TFakeRegistries Slow{TestOwners(), std::chrono::milliseconds(20)};
    TUser Cut(Slow, Uri);
    WriteBytes(Files / "long.txt", ListText(Addresses(0, 300), "2026/12/09"));
    const pid_t Run =
        StartProgram(QUELLAR_CLI, Cut.Args("2026/12/10", {"investigate", Files / "long.txt"}),
                     Cut.File("stdout"), Cut.File("stderr"));
    for (int Waited = 0; Waited < 3000 && ReadBytes(Cut.File("stdout")).size() < 2000; ++Waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(HasExited(Run)) << "the run ended before its server went away";
    SharedCluster().Sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                        Database + "' AND pid <> pg_backend_pid()");
    EXPECT_EQ(WaitForExit(Run), 1);
    const std::string Told = ReadBytes(Cut.File("stderr"));
    EXPECT_TRUE(Holds(Told, "共有キャッシュ(" + SharedCacheServerName(Uri) + ")")) << Told;

    // Every row printed was committed: the next run answers them all from the cache. The
    // last may be cut short, and the rows are in the list's order, so the next run reads
    // the lines before it.
    const std::string Printed = ReadBytes(Cut.File("stdout"));
    const int Rows = static_cast<int>(std::count(Printed.begin(), Printed.end(), '\n'));
    ASSERT_GT(Rows, 5);
    WriteBytes(Files / "printed.txt", ListText(Addresses(0, Rows - 1), "2026/12/09"));
    TUser Next(Registries, Uri);
    const TProgramResult Again = Next.Run("2026/12/10", {"investigate", Files / "printed.txt"});
    EXPECT_EQ(Again.Code, 0) << Again.Err;
    ASSERT_EQ(std::count(Again.Out.begin(), Again.Out.end(), '\n'), Rows - 1) << Again.Out;
    int Checked = 0;
    for (std::size_t At = 0; Checked < Rows - 1; ++Checked) {
        const std::size_t End = Again.Out.find('\n', At);
        EXPECT_TRUE(Holds(Again.Out.substr(At, End - At), "(Db)\""))
            << Again.Out.substr(At, End - At);
        At = End + 1;
    }
}

// The window's view of rows: a shared cache holds only the last lookup's entries, so an
// earlier row's entry is read again from the server, and shows as the file's does.
TEST_F(SharedCliTest, AnEarlierRowShowsItsEntryAsOnAFile) {
    TScratchFolder Files;
    TUser OnFile(Registries, Files / "DbCache.xdb"), OnServer(Registries, Uri);
    WriteBytes(Files / "list.txt", ListText(WithNeighbours(Addresses(0, 8), 4), "2026/12/15"));
    std::vector<std::vector<TWorkspace::TEntryView>> Views;
    for (const TUser* User : {&OnFile, &OnServer}) {
        TRecordingContext Run;
        TWorkspace Workspace(User->File("Quellar.INI"), Run);
        TResultView View;
        Workspace.RunInvestigation(Files / "list.txt", true, View);
        std::vector<TWorkspace::TEntryView>& Seen = Views.emplace_back();
        for (int i = 0; i < Workspace.ResultRows().Count(); ++i)
            Seen.push_back(Workspace.ViewRow(Workspace.ResultRows()[i]));
        TSearchRequest Search{"36.10.0.1", Workspace.Settings().Servers, "", true, true};
        Seen.push_back(Workspace.ViewEntry(Workspace.SearchOne(Search)));
        Workspace.Close();
    }
    ASSERT_EQ(Views[0].size(), 13u);
    ASSERT_EQ(Views[1].size(), Views[0].size());
    for (std::size_t i = 0; i < Views[0].size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Views[1][i].Host, Views[0][i].Host);
        EXPECT_EQ(Views[1][i].Text, Views[0][i].Text);
        EXPECT_TRUE(Holds(Views[1][i].Text, "inetnum") || Holds(Views[1][i].Text, "NetRange") ||
                    Holds(Views[1][i].Text, "JPNIC"))
            << Views[1][i].Text; // the whole reply, not only the row's own texts
    }
}

TEST_F(SharedCliTest, TheDbOptionChoosesTheCacheForOneRunAndTheSettingKeepsItsValue) {
    TScratchFolder Files;
    const std::string CacheFile = Files / "DbCache.xdb";
    TUser User(Registries, CacheFile);
    WriteBytes(Files / "list.txt", ListText({"62.10.0.1", "36.10.0.2"}, "2026/12/09"));
    const TProgramResult Result =
        User.Run("2026/12/10", {"--db", Uri, "investigate", Files / "list.txt"});
    ASSERT_EQ(Result.Code, 0) << Result.Err;
    EXPECT_FALSE(std::filesystem::exists(CacheFile));
    EXPECT_TRUE(Holds(ReadBytes(User.File("Quellar.INI")), "DbFileName=" + CacheFile));
    EXPECT_FALSE(Holds(ReadBytes(User.File("Quellar.INI")), "postgresql:"));

    ASSERT_EQ(User.Run("2026/12/10", {"--db", Uri, "db", "export", Files / "out.xdb"}).Code, 0);
    const std::string Exported = ReadBytes(Files / "out.xdb");
    EXPECT_TRUE(Holds(Exported, "062.010.000.001=20261209"));
    EXPECT_TRUE(Holds(Exported, "036.010.000.002=20261209"));
    // db needs a shared cache: a file is a usage error.
    EXPECT_EQ(User.Run("2026/12/10", {"db", "export", Files / "out2.xdb"}).Code, 2);
}

} // namespace
