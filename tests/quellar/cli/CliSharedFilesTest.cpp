// quellar-cli among other processes and with files that are not what they seem: parallel
// runs on one cache, a cache held by another program, outputs that are the program's own
// files, the settings file named as list, report or blacklist, special files in the place
// of settings, cache or list, signals, a relative settings file, and a standard output
// that cannot be written.
#include "common/FileLock.h"
#include "common/LibFile.h"
#include "tests/support/CacheTestKit.h"
#include "tests/support/FakeWhoisServer.h"
#include "tests/support/RunProgram.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quellar;

namespace {

const std::string kHost = "whois.example.net";

// "10.0.7.1" -> "010.000.007.000-010.000.007.255", the cache's name of the /24 it answers.
std::string CachedRange(int Third) {
    char Text[40];
    std::snprintf(Text, sizeof Text, "010.000.%03d.000-010.000.%03d.255", Third, Third);
    return Text;
}

// Answers each address with the /24 it lies in.
void AnswerWithItsBlock(int Fd, const std::string& Query, TFakeWhoisServer&) {
    const std::string Block = Query.substr(0, Query.rfind('.'));
    TFakeWhoisServer::SendAll(Fd, "inetnum: " + Block + ".0 - " + Block + ".255\nnetname: NET\n");
}

class CliSharedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(Ini, "[Settings]\r\nAutoSelect=0\r\nUseCache=0\r\n[Servers]\r\n1=" + kHost +
                            "\r\n[Connect]\r\n" + kHost + "=" + Server.Endpoint() + "\r\n");
    }

    pid_t Start(std::vector<std::string> Args, const std::string& Name,
                const std::string& OutName = {}) {
        Args.insert(Args.begin(), {"--ini", Ini, "--today", "2026/12/16"});
        return StartProgram(QUELLAR_CLI, Args, OutName.empty() ? Folder / (Name + ".out") : OutName,
                            Folder / (Name + ".err"));
    }

    TProgramResult Wait(pid_t Pid, const std::string& Name) {
        return WaitForResult(Pid, Folder / (Name + ".out"), Folder / (Name + ".err"));
    }

    TProgramResult Run(std::vector<std::string> Args) {
        return Wait(Start(std::move(Args), "run"), "run");
    }

    TScratchFolder Folder;
    const std::string Ini = Folder / "Quellar.INI";
    const std::string CacheFile = Folder / "DbCache.xdb";
    TFakeWhoisServer Server{AnswerWithItsBlock};
};

TEST_F(CliSharedFilesTest, ParallelLookupsOnOneCacheKeepEveryAddress) {
    constexpr int Processes = 16;
    std::vector<pid_t> Pids;
    // They take the cache's lock one after another: on a loaded machine the last may wait
    // longer than the default minute, and giving up then would say nothing about the cache.
    for (int i = 1; i <= Processes; ++i) {
        const std::string Address = "10.0." + std::to_string(i) + ".1";
        Pids.push_back(Start({"--lock-wait", "3600", "lookup", Address}, std::to_string(i)));
    }
    for (int i = 1; i <= Processes; ++i) {
        SCOPED_TRACE(i);
        const TProgramResult R = Wait(Pids[static_cast<std::size_t>(i - 1)], std::to_string(i));
        EXPECT_EQ(R.Code, 0) << R.Err;
    }
    const std::string Stored = ReadBytes(CacheFile);
    int Kept = 0;
    for (int i = 1; i <= Processes; ++i)
        Kept += Holds(Stored, "<IP" + CachedRange(i) + ">") ? 1 : 0;
    EXPECT_EQ(Kept, Processes);
    RecordProperty("AddressesKept", Kept);
    std::printf("addresses kept in the cache: %d of %d\n", Kept, Processes);
    EXPECT_FALSE(FileExists(CacheFile + ".lock"));
    EXPECT_FALSE(FileExists(Folder / "DbCache.$$$"));
}

TEST_F(CliSharedFilesTest, ACacheHeldByAnotherProgramIsWaitedForAndItsHolderNamed) {
    const std::string Holder =
        std::string(program_invocation_short_name) + " (PID " + std::to_string(::getpid()) + ")";
    const struct {
        const char* Name;
        std::string Locked;
    } Cases[] = {
        {"the cache", CacheFile},
        {"the server priority database", Folder / "DbSrvLst.xdb"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        {
            const int Before = Server.Connections();
            TFileLock Held(C.Locked, {});
            const TProgramResult R = Run({"--lock-wait", "1", "lookup", "10.0.1.1"});
            EXPECT_EQ(R.Code, 1);
            EXPECT_TRUE(Holds(R.Err, Holder + " が使用中です。")) << R.Err;
            // The wait is told when it starts, although standard error is no terminal.
            EXPECT_TRUE(Holds(R.Err, "quellar-cli: " + Holder + " の終了を待っています... " +
                                         C.Locked + "\n"))
                << R.Err;
            EXPECT_TRUE(Holds(R.Err, C.Locked)) << R.Err;
            EXPECT_EQ(Server.Connections(), Before);
        }
        // Let go within the wait, the lock is taken and the lookup done.
        auto Held = std::make_unique<TFileLock>(C.Locked, TLockWait{});
        const pid_t Pid = Start({"--lock-wait", "30", "lookup", "10.0.1.1"}, "late");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Held.reset();
        const TProgramResult R = Wait(Pid, "late");
        EXPECT_EQ(R.Code, 0) << R.Err;
    }
}

TEST_F(CliSharedFilesTest, AnOutputThatIsOneOfTheProgramsFilesIsRefusedBeforeAnythingIsWritten) {
    const std::string List = Folder / "list.txt", Linked = Folder / "linked.txt";
    WriteBytes(List, "10.0.1.1\r\n");
    ASSERT_EQ(::symlink(List.c_str(), Linked.c_str()), 0);
    ASSERT_EQ(Run({"lookup", "10.0.2.1"}).Code, 0);
    const std::string Cache = ReadBytes(CacheFile);
    const struct {
        const char* Name;
        std::vector<std::string> Args;
    } Cases[] = {
        {"report over the list", {"investigate", "--report", List, List}},
        {"report over the list through a link", {"investigate", "--report", Linked, List}},
        {"report over the cache", {"investigate", "--report", CacheFile, List}},
        {"blacklist over the cache", {"blacklist", CacheFile}},
        {"blacklist over the priority database", {"blacklist", Folder / "DbSrvLst.xdb"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Settings = ReadBytes(Ini), Priority = ReadBytes(Folder / "DbSrvLst.xdb");
        const TProgramResult R = Run(C.Args);
        EXPECT_EQ(R.Code, 1);
        EXPECT_TRUE(Holds(R.Err, "出力ファイルが入力ファイルと同じです。")) << R.Err;
        EXPECT_EQ(ReadBytes(List), "10.0.1.1\r\n");
        EXPECT_EQ(ReadBytes(CacheFile), Cache);
        EXPECT_EQ(ReadBytes(Ini), Settings);
        EXPECT_EQ(ReadBytes(Folder / "DbSrvLst.xdb"), Priority);
    }
    EXPECT_EQ(Server.Connections(), 1);
}

// The settings are written when the program ends: a list, report or blacklist named as
// the settings file, made already or not, would take them.
TEST_F(CliSharedFilesTest, ASettingsFileThatIsTheListReportOrBlacklistIsAUsageError) {
    const std::string List = Folder / "list.txt", Report = Folder / "report.csv";
    const std::string Fresh = Folder / "fresh.txt";
    WriteBytes(List, "10.0.1.1\r\n");
    WriteBytes(Report, "old report");
    const struct {
        const char* Name;
        std::vector<std::string> Args; // a later --ini wins
        const char* Told;
    } Cases[] = {
        {"list", {"--ini", List, "investigate", List}, "入力ファイルが設定ファイルと同じです。"},
        {"report",
         {"--ini", Report, "investigate", "--report", Report, List},
         "出力ファイルが設定ファイルと同じです。"},
        {"report not made yet",
         {"--ini", Fresh, "investigate", "--report", Folder / "./fresh.txt", List},
         "出力ファイルが設定ファイルと同じです。"},
        {"blacklist",
         {"--ini", Report, "blacklist", Report},
         "出力ファイルが設定ファイルと同じです。"},
        {"blacklist not made yet",
         {"--ini", Fresh, "blacklist", Fresh},
         "出力ファイルが設定ファイルと同じです。"},
        {"the settings as report",
         {"investigate", "--report", Ini, List},
         "出力ファイルが設定ファイルと同じです。"},
        {"the settings as blacklist", {"blacklist", Ini}, "出力ファイルが設定ファイルと同じです。"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Settings = ReadBytes(Ini);
        const TProgramResult R = Run(C.Args);
        EXPECT_EQ(R.Code, 2);
        EXPECT_TRUE(Holds(R.Err, C.Told)) << R.Err;
        EXPECT_EQ(ReadBytes(List), "10.0.1.1\r\n");
        EXPECT_EQ(ReadBytes(Report), "old report");
        EXPECT_FALSE(FileExists(Fresh));
        EXPECT_EQ(ReadBytes(Ini), Settings);
    }
    EXPECT_EQ(Server.Connections(), 0);
}

TEST_F(CliSharedFilesTest, SpecialFilesInThePlaceOfSettingsCacheOrListAreTold) {
    const std::string Pipe = Folder / "pipe", Sub = Folder / "sub";
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(Sub.c_str(), 0700), 0);
    const struct {
        const char* Name;
        std::string SettingsExtra; // [Files] DbFileName
        std::vector<std::string> Args;
        std::string Told;
        int Code; // a settings file named on the command line is a usage error
    } Cases[] = {
        {"settings file a pipe", "", {"--ini", Pipe, "lookup", "10.0.1.1"}, "(名前付きパイプ)", 2},
        {"settings file a folder", "", {"--ini", Sub, "lookup", "10.0.1.1"}, "(フォルダ)", 2},
        {"cache a pipe", "DbFileName=" + Pipe, {"lookup", "10.0.1.1"}, "(名前付きパイプ)", 1},
        {"cache a folder", "DbFileName=" + Sub, {"lookup", "10.0.1.1"}, "(フォルダ)", 1},
    };
    const std::string Settings = ReadBytes(Ini);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        WriteBytes(Ini, Settings + "[Files]\r\n" + C.SettingsExtra + "\r\n");
        const TProgramResult R = Run(C.Args); // a later --ini wins
        EXPECT_EQ(R.Code, C.Code);
        EXPECT_TRUE(Holds(R.Err, "通常のファイルではないため使用できません。")) << R.Err;
        EXPECT_TRUE(Holds(R.Err, C.Told)) << R.Err;
    }
    EXPECT_EQ(Server.Connections(), 0);
}

TEST_F(CliSharedFilesTest, AListThatIsAPipeIsReadOnce) {
    const std::string Pipe = Folder / "list";
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    const pid_t Pid = Start({"investigate", Pipe}, "pipe");
    const int Fd = ::open(Pipe.c_str(), O_WRONLY);
    ASSERT_GE(Fd, 0);
    const std::string Lines = "10.0.3.1\r\n10.0.4.1\r\n";
    ASSERT_EQ(::write(Fd, Lines.data(), Lines.size()), static_cast<ssize_t>(Lines.size()));
    ::close(Fd);
    const TProgramResult R = Wait(Pid, "pipe");
    EXPECT_EQ(R.Code, 0) << R.Err;
    EXPECT_TRUE(Holds(ReadBytes(CacheFile), "<IP" + CachedRange(4) + ">"));
}

// Signals that would end the program at once stop it as Ctrl+C does: the cache keeps what
// it held, the exit code says "stopped".
TEST_F(CliSharedFilesTest, TermAndHangupStopALookupAsCtrlCDoes) {
    TFakeWhoisServer Silent(TFakeWhoisServer::HoldOpen);
    WriteBytes(Ini, "[Settings]\r\nAutoSelect=0\r\nUseCache=0\r\n[Servers]\r\n1=" + kHost +
                        "\r\n[Connect]\r\n" + kHost + "=" + Silent.Endpoint() + "\r\n");
    for (const int Signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(Signal);
        const int Before = Silent.Connections();
        const pid_t Pid = Start({"lookup", "10.0.1.1"}, "signal");
        // The signal must find the lookup waiting for the server; a run that never gets
        // there (or ends first) fails the test instead of holding it up for ever.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Silent.Connections() == Before && !HasExited(Pid) &&
               std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (Silent.Connections() == Before) {
            if (Pid > 0)
                ::kill(Pid, SIGKILL);
            const TProgramResult R = Wait(Pid, "signal");
            FAIL() << "quellar-cli never reached the server (exit " << R.Code << "): " << R.Err;
        }
        ::kill(Pid, Signal);
        const TProgramResult R = Wait(Pid, "signal");
        EXPECT_EQ(R.Code, 3) << R.Err;
        EXPECT_TRUE(Holds(R.Err, "中断しました。")) << R.Err;
        EXPECT_FALSE(FileExists(CacheFile + ".lock"));
    }
}

// Standard output holds one encoding a run: a report written there is all it holds.
TEST_F(CliSharedFilesTest, AReportToStandardOutputIsAllThatIsThere) {
    const std::string List = Folder / "list.txt", Report = Folder / "report.csv";
    WriteBytes(List, "10.0.1.1,2026/12/01\r\n10.0.2.1,2026/12/02\r\n");
    const TProgramResult ToFile = Run({"investigate", "--report", Report, List});
    ASSERT_EQ(ToFile.Code, 0) << ToFile.Err;
    const std::string Written = ReadBytes(Report);
    ASSERT_TRUE(Holds(Written, "10.0.2.1")) << Written;
    // Asked again, not answered from the cache, the rows are the same.
    ASSERT_EQ(::unlink(CacheFile.c_str()), 0);
    const TProgramResult ToOutput = Run({"investigate", "--report", "-", List});
    EXPECT_EQ(ToOutput.Code, 0) << ToOutput.Err;
    EXPECT_EQ(ToOutput.Out, Written);
}

// "-" is what the user typed; the descriptor it leads to is no name of theirs.
TEST_F(CliSharedFilesTest, MessagesAboutADashNameStandardOutput) {
    const TProgramResult R = Wait(Start({"blacklist", "-"}, "dash", Ini), "dash");
    EXPECT_EQ(R.Code, 2);
    EXPECT_TRUE(Holds(R.Err, "出力ファイルが設定ファイルと同じです。")) << R.Err;
    EXPECT_TRUE(Holds(R.Err, "\"標準出力\"")) << R.Err;
    EXPECT_FALSE(Holds(R.Err, "/dev/stdout")) << R.Err;
}

// A named pipe that nobody reads keeps the blacklist waiting to open it; a stop must end
// that wait and let the cache go for other programs.
TEST_F(CliSharedFilesTest, AStopEndsTheWaitForAReaderOfAPipeOutput) {
    ASSERT_EQ(Run({"lookup", "10.0.1.1"}).Code, 0);
    const std::string Pipe = Folder / "blacklist";
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    for (const int Signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(Signal);
        const pid_t Pid = Start({"blacklist", Pipe}, "pipe");
        // The cache is locked once the blacklist is being made, after the signals are
        // caught; nothing after that looks at a stop before the pipe is opened.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!FileExists(CacheFile + ".lock") && !HasExited(Pid) &&
               std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(HasExited(Pid)) << Wait(Pid, "pipe").Err;
        ASSERT_TRUE(FileExists(CacheFile + ".lock"));
        ::kill(Pid, Signal);
        const auto Stopped = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!HasExited(Pid) && std::chrono::steady_clock::now() < Stopped)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!HasExited(Pid)) {
            ::kill(Pid, SIGKILL);
            Wait(Pid, "pipe");
            FAIL() << "the stop did not end the wait for a reader";
        }
        const TProgramResult R = Wait(Pid, "pipe");
        EXPECT_EQ(R.Code, 3) << R.Err;
        EXPECT_TRUE(Holds(R.Err, "中断しました。")) << R.Err;
        EXPECT_FALSE(FileExists(CacheFile + ".lock"));
    }
}

// The folders named after a relative settings file's are the same from any working
// folder: the second run, elsewhere, finds the first run's cache.
TEST_F(CliSharedFilesTest, ARelativeSettingsFileNamesAbsoluteFiles) {
    ASSERT_EQ(::mkdir((Folder / "rel").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((Folder / "elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(::rename(Ini.c_str(), (Folder / "rel/Quellar.INI").c_str()), 0);
    const auto RunIn = [this](const std::string& WorkingFolder, const std::string& IniName,
                              const std::string& Address) {
        TProgramResult R;
        R.Code = WaitForExit(StartProgram(
            QUELLAR_CLI, {"--ini", IniName, "--today", "2026/12/16", "lookup", "--cache", Address},
            Folder / "rel.out", Folder / "rel.err", WorkingFolder));
        R.Err = ReadBytes(Folder / "rel.err");
        return R;
    };
    TProgramResult R = RunIn(Folder.Name(), "rel/Quellar.INI", "10.0.5.1");
    ASSERT_EQ(R.Code, 0) << R.Err;
    EXPECT_TRUE(Holds(ReadBytes(Folder / "rel/DbCache.xdb"), "<IP" + CachedRange(5) + ">"));
    EXPECT_TRUE(Holds(ReadBytes(Folder / "rel/Quellar.INI"), "DbFileName=" + Folder.Path()))
        << ReadBytes(Folder / "rel/Quellar.INI");
    R = RunIn(Folder / "elsewhere", "../rel/Quellar.INI", "10.0.5.9");
    ASSERT_EQ(R.Code, 0) << R.Err;
    EXPECT_EQ(Server.Connections(), 1); // answered from the cache
    EXPECT_FALSE(FileExists(Folder / "elsewhere/rel"));
}

TEST_F(CliSharedFilesTest, AStandardOutputThatCannotBeWrittenFailsTheRun) {
    const TProgramResult Full = Wait(Start({"lookup", "10.0.1.1"}, "full", "/dev/full"), "full");
    EXPECT_EQ(Full.Code, 1);
    EXPECT_TRUE(Holds(Full.Err, "quellar-cli: 標準出力に書き込めません。")) << Full.Err;

    const TProgramResult Shown = Run({"lookup", "--cache", "10.0.1.1"});
    EXPECT_EQ(Shown.Code, 0) << Shown.Err;
    EXPECT_TRUE(Holds(Shown.Out, "inetnum: 10.0.1.0 - 10.0.1.255\nnetname: NET\n")) << Shown.Out;
    EXPECT_FALSE(Holds(Shown.Out, "\r")) << Shown.Out;
}

TEST_F(CliSharedFilesTest, TodayRefusesYearsOutsideTwoCenturies) {
    for (const char* Today : {"0050/06/01", "0099/06/01", "1899/12/31", "2100/01/01"}) {
        SCOPED_TRACE(Today);
        const TProgramResult R = Run({"--today", Today, "lookup", "10.0.1.1"});
        EXPECT_EQ(R.Code, 2);
        EXPECT_TRUE(Holds(R.Err, "1900-2099")) << R.Err;
    }
    EXPECT_EQ(Server.Connections(), 0);
}

} // namespace
