// A save killed at any moment leaves the complete old file or the complete new one, and
// the program opens it; a save that cannot be finished (a full disk, a read-only folder)
// leaves the old file and says why. The saving is done by save_helper, which this test
// starts and kills with SIGKILL: once as the save starts, stopped before it writes a byte,
// while its temporary file grows (at sizes spread over the new file's), at moments spread
// over what follows the writing (the flush to disk, the rename), measured first, and once
// after it said it was done.
#include "common/IniFile.h"
#include "common/LibCSV.h"
#include "common/LibDate.h"
#include "quellar/db/SrvPriorDb.h"
#include "quellar/db/UnitModule.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/SanitizedBuild.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using TClockTime = std::chrono::steady_clock;

// Points while the temporary file grows, and as many after it is written; before them one
// before anything is written, after them one once the save is done.
constexpr int kPhasePoints = kSanitizedBuild ? 3 : 8; // the sanitized helper is slower
constexpr int kKillPoints = 2 + 2 * kPhasePoints;
constexpr int kLastPoint = kKillPoints - 1;

// The lines of a text file each split as CSV: how many, and whether each has Fields.
std::string CsvSummary(const std::string& Name, int Fields) {
    std::istringstream In(ReadBytes(Name));
    int Lines = 0, Odd = 0;
    for (std::string Line; std::getline(In, Line); ++Lines) {
        TCSVList List;
        List.SetCSVLine(Line);
        Odd += List.Count() != Fields;
    }
    return std::to_string(Lines) + " lines, " + std::to_string(Odd) + " odd";
}

// What the program makes of a file of each kind, told as a short text.
struct TKind {
    const char* Name;
    std::function<std::string(const std::string&)> Open;
};

const TKind Kinds[] = {
    {"cache",
     [](const std::string& Name) {
         TRecordingContext Run;
         quellar::Tm_WhoIs_Db Db(Run, Name, {});
         return std::to_string(Db.Count()) + " ranges";
     }},
    {"priority",
     [](const std::string& Name) {
         TFixedClock Clock(EncodeDate(2026, 12, 16));
         quellar::Tm_SrvPrior_Db Db(Name, false, Clock);
         return std::to_string(Db.Count()) + " blocks, " +
                Db.GetServers(Db.GetItem(0)).substr(0, 40);
     }},
    {"settings",
     [](const std::string& Name) {
         const TIniFile Ini(Name);
         return "AutoSave " + std::to_string(Ini.ReadInteger("Settings", "AutoSave", -1)) + ", " +
                std::to_string(Ini.ReadSectionValues("IPBlack").size()) + " rows";
     }},
    {"iplist", [](const std::string& Name) { return CsvSummary(Name, 3); }},
    {"report", [](const std::string& Name) { return CsvSummary(Name, 8); }},
    {"blacklist", [](const std::string& Name) { return CsvSummary(Name, 1); }},
};

// One run of save_helper, its standard output a pipe the test reads events from.
class THelper {
public:
    THelper(const char* Kind, const std::string& File, int Version, const std::string& ErrName,
            const std::vector<std::string>& Environment = {}) {
        int Pipe[2];
        if (::pipe2(Pipe, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
        posix_spawn_file_actions_addopen(&Actions, 2, ErrName.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<std::string> Args{SAVE_HELPER, Kind, File, std::to_string(Version)};
        std::vector<char*> Argv;
        for (std::string& Arg : Args)
            Argv.push_back(Arg.data());
        Argv.push_back(nullptr);
        std::vector<std::string> Env(Environment);
        for (char** e = environ; *e; ++e)
            Env.emplace_back(*e);
        std::vector<char*> Envp;
        for (std::string& E : Env)
            Envp.push_back(E.data());
        Envp.push_back(nullptr);
        const int Failed =
            posix_spawn(&Pid, SAVE_HELPER, &Actions, nullptr, Argv.data(), Envp.data());
        posix_spawn_file_actions_destroy(&Actions);
        ::close(Pipe[1]);
        Out = Pipe[0];
        if (Failed != 0)
            throw std::runtime_error("save_helper does not start");
    }
    ~THelper() {
        if (Pid > 0) {
            ::kill(Pid, SIGKILL);
            Wait();
        }
        ::close(Out);
    }
    // True when the helper has told something (or ended) since the last Next.
    bool HasNews(int WaitMs = 0) const {
        pollfd Ready{Out, POLLIN, 0};
        return ::poll(&Ready, 1, WaitMs) > 0;
    }
    // The next event the helper tells, or 0 when it ended without one.
    char Next() {
        char Event = 0;
        ssize_t Got;
        while ((Got = ::read(Out, &Event, 1)) < 0 && errno == EINTR) {
        }
        return Got == 1 ? Event : 0;
    }
    // Waits until the helper stopped itself (SAVE_HELPER_STOP_AT_START); false when it
    // ended instead, which leaves nothing to kill.
    bool WaitStopped() {
        int Status = 0;
        while (::waitpid(Pid, &Status, WUNTRACED) < 0 && errno == EINTR) {
        }
        if (WIFSTOPPED(Status))
            return true;
        Pid = -1;
        return false;
    }
    void Kill() {
        if (Pid > 0)
            ::kill(Pid, SIGKILL);
    }
    // The exit code, or 128 + the signal that ended it.
    int Wait() {
        int Status = 0;
        while (Pid > 0 && ::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
        }
        Pid = -1;
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }

private:
    pid_t Pid = -1;
    int Out = -1;
};

// Where a kill found the save.
enum class TPhase { NoTemporary, Growing, Written };

class KillDuringSaveTest : public ::testing::TestWithParam<TKind> {
protected:
    TScratchFolder Folder;
    std::string File = Folder / "target";
    std::string ErrName = Folder.Path() + "../" + "save-helper-" + std::to_string(::getpid());

    void TearDown() override { std::remove(ErrName.c_str()); }

    // Runs the helper to its end in the folder of Target; its exit code.
    int SaveWhole(const std::string& Target, int Version,
                  const std::vector<std::string>& Environment = {}) {
        THelper Helper(GetParam().Name, Target, Version, ErrName, Environment);
        while (Helper.Next() != 0) {
        }
        return Helper.Wait();
    }

    // The size of the largest file beside the target: the temporary file of a save under
    // way (lock files hold a few bytes); -1 when there is none.
    std::intmax_t TemporarySize() const {
        std::intmax_t Largest = -1;
        std::error_code Error;
        for (const auto& Entry : std::filesystem::directory_iterator(Folder.Name(), Error))
            if (Entry.path() != File)
                Largest = std::max<std::intmax_t>(
                    Largest, static_cast<std::intmax_t>(Entry.file_size(Error)));
        return Largest;
    }

    // Waits, once the helper said 'S', until its temporary file holds at least Bytes; false
    // when the helper told more first (it was done).
    bool WaitForTemporary(THelper& Helper, std::intmax_t Bytes) const {
        // Looked at every millisecond, not in a busy loop: the helper needs the processor
        // more than the watch does.
        while (!Helper.HasNews(1))
            if (TemporarySize() >= Bytes)
                return true;
        return false;
    }

    // Everything in the folder but the target goes: what a killed save left behind.
    void RemoveLeftovers() {
        for (const auto& Entry : std::filesystem::directory_iterator(Folder.Name()))
            if (Entry.path() != File)
                std::filesystem::remove(Entry.path());
    }

    // From the moment the temporary file is whole to the helper's 'D': the flush and the
    // rename. The middle of three saves of the new file, Size bytes.
    double MeasureTail(const std::string& Old, std::intmax_t Size) {
        std::vector<double> Tails;
        for (int i = 0; i < 3; ++i) {
            WriteBytes(File, Old);
            THelper Helper(GetParam().Name, File, 2, ErrName);
            EXPECT_EQ(Helper.Next(), 'S');
            WaitForTemporary(Helper, Size);
            const auto Written = TClockTime::now();
            EXPECT_EQ(Helper.Next(), 'D') << ReadBytes(ErrName);
            Tails.push_back(std::chrono::duration<double>(TClockTime::now() - Written).count());
            EXPECT_EQ(Helper.Wait(), 0);
            RemoveLeftovers();
        }
        std::sort(Tails.begin(), Tails.end());
        return Tails[1];
    }

    // Kills a save of the new file at Point; where the save stood. The first and the last
    // point wait for the helper itself, not for the clock, so that however slow the machine
    // one kill lands before anything is written and one after the rename.
    TPhase KillAt(int Point, std::intmax_t Size, double Tail) {
        std::vector<std::string> Environment;
        if (Point == 0)
            Environment.emplace_back("SAVE_HELPER_STOP_AT_START=1");
        THelper Helper(GetParam().Name, File, 2, ErrName, Environment);
        EXPECT_EQ(Helper.Next(), 'S') << ReadBytes(ErrName);
        if (Point == 0) {
            EXPECT_TRUE(Helper.WaitStopped()) << ReadBytes(ErrName);
        } else if (Point <= kPhasePoints) {
            WaitForTemporary(Helper, Size * Point / (kPhasePoints + 1));
        } else if (Point < kLastPoint) {
            WaitForTemporary(Helper, Size);
            const double Share = (Point - kPhasePoints - 0.5) / kPhasePoints;
            std::this_thread::sleep_for(std::chrono::duration<double>(Tail * 1.5 * Share));
        } else {
            EXPECT_EQ(Helper.Next(), 'D') << ReadBytes(ErrName);
        }
        const std::intmax_t Temporary = TemporarySize();
        Helper.Kill();
        Helper.Wait();
        return Temporary < 0      ? TPhase::NoTemporary
               : Temporary < Size ? TPhase::Growing
                                  : TPhase::Written;
    }
};

TEST_P(KillDuringSaveTest, AKilledSaveLeavesTheOldOrTheNewFileWhole) {
    ASSERT_EQ(SaveWhole(File, 1), 0) << ReadBytes(ErrName);
    const std::string Old = ReadBytes(File);
    const std::string OldOpened = GetParam().Open(File);
    ASSERT_EQ(SaveWhole(File, 2), 0) << ReadBytes(ErrName);
    const std::string New = ReadBytes(File);
    const std::string NewOpened = GetParam().Open(File);
    ASSERT_NE(Old, New);
    ASSERT_NE(OldOpened, NewOpened);
    RemoveLeftovers();
    const auto Size = static_cast<std::intmax_t>(New.size());
    const double Tail = MeasureTail(Old, Size);

    int Olds = 0, News = 0, Growing = 0, Written = 0;
    for (int Point = 0; Point < kKillPoints; ++Point) {
        SCOPED_TRACE("kill point " + std::to_string(Point));
        WriteBytes(File, Old);
        const TPhase Phase = KillAt(Point, Size, Tail);
        Growing += Phase == TPhase::Growing;
        Written += Phase == TPhase::Written;

        ASSERT_TRUE(std::filesystem::exists(File)) << "the file is gone";
        const std::string Now = ReadBytes(File);
        ASSERT_TRUE(Now == Old || Now == New)
            << "the file is neither the old nor the new one: " << Now.size() << " bytes, old "
            << Old.size() << ", new " << New.size();
        EXPECT_EQ(GetParam().Open(File), Now == Old ? OldOpened : NewOpened);
        if (Point == 0) {
            EXPECT_TRUE(Now == Old) << "a save killed before it wrote anything changed the file";
        }
        if (Point == kLastPoint) {
            EXPECT_TRUE(Now == New) << "a save killed after it was done left the old file";
        }
        (Now == Old ? Olds : News)++;
        RemoveLeftovers();
    }
    std::printf("%s: %d kill points (%zu bytes, %.1f ms from written to done): %d found the "
                "temporary file growing, %d written; %d left the old file, %d the new one\n",
                GetParam().Name, kKillPoints, New.size(), Tail * 1000, Growing, Written, Olds,
                News);
    // The points covered the save: some before the rename, some after it.
    EXPECT_GT(Olds, 0);
    EXPECT_GT(News, 0);
}

// A tmpfs mounted on a new folder for the test's time; mounting needs root and a system
// that allows it.
class TSmallDisk {
public:
    TSmallDisk(std::string Where, std::size_t Bytes) : Place(std::move(Where)) {
        std::filesystem::create_directory(Place);
        const std::string Options = "size=" + std::to_string(Bytes) + ",mode=0777";
        Mounted = ::mount("tmpfs", Place.c_str(), "tmpfs", 0, Options.c_str()) == 0;
    }
    ~TSmallDisk() {
        if (Mounted)
            ::umount2(Place.c_str(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;
    bool MakeReadOnly() {
        return ::mount(nullptr, Place.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    bool Mounted = false;

private:
    std::string Place;
};

// Only the file and its lock file may be left in Place: the temporary file is gone.
std::vector<std::string> StrayFiles(const std::string& Place, const std::string& Target) {
    std::vector<std::string> Stray;
    for (const auto& Entry : std::filesystem::directory_iterator(Place))
        if (Entry.path() != Target && Entry.path() != Target + ".lock")
            Stray.push_back(Entry.path().filename());
    return Stray;
}

class UnfinishedSaveTest : public KillDuringSaveTest {
protected:
    std::string Place = Folder / "disk";
    std::string Target = Place + "/target";
    std::string Old, New;

    void SetUp() override {
        ASSERT_EQ(SaveWhole(File, 1), 0) << ReadBytes(ErrName);
        Old = ReadBytes(File);
        ASSERT_EQ(SaveWhole(File, 2), 0) << ReadBytes(ErrName);
        New = ReadBytes(File);
    }

    // The save of the new file into Target fails, says so naming the file, and leaves the
    // old one as it was.
    void ExpectRefusedSave(const std::vector<std::string>& Environment = {}) {
        THelper Helper(GetParam().Name, Target, 2, ErrName, Environment);
        char Last = 0;
        for (char Event; (Event = Helper.Next()) != 0;)
            Last = Event;
        EXPECT_EQ(Last, 'E');
        EXPECT_EQ(Helper.Wait(), 1);
        const std::string Said = ReadBytes(ErrName);
        EXPECT_NE(Said.find("target"), std::string::npos) << Said;
        EXPECT_TRUE(ReadBytes(Target) == Old) << "the old file changed";
        EXPECT_EQ(StrayFiles(Place, Target), std::vector<std::string>{});
    }
};

// The disk has room for the old file and half the new one. Where no tmpfs can be mounted
// the helper's files may not grow beyond that, which fails the same write the same way.
TEST_P(UnfinishedSaveTest, AFullDiskLeavesTheOldFileAndSaysWhy) {
    TSmallDisk Disk(Place, (Old.size() + New.size() / 2 + 4095) / 4096 * 4096);
    WriteBytes(Target, Old);
    std::vector<std::string> Environment;
    if (!Disk.Mounted)
        Environment.push_back("SAVE_HELPER_FILE_LIMIT=" + std::to_string(New.size() / 2));
    std::printf("%s: %s\n", GetParam().Name,
                Disk.Mounted ? "a full tmpfs" : "a file size limit in place of a full disk");
    ExpectRefusedSave(Environment);
}

TEST_P(UnfinishedSaveTest, AReadOnlyFolderLeavesTheOldFileAndSaysWhy) {
    TSmallDisk Disk(Place, 64u << 20);
    WriteBytes(Target, Old);
    if (::geteuid() != 0) {
        std::filesystem::permissions(Place, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
    } else if (!Disk.Mounted || !Disk.MakeReadOnly()) {
        GTEST_SKIP() << "root writes into any folder, and no read-only file system can be "
                        "mounted here";
    }
    ExpectRefusedSave();
    if (::geteuid() != 0)
        std::filesystem::permissions(Place, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
}

const auto KindName = [](const auto& Info) { return std::string(Info.param.Name); };
INSTANTIATE_TEST_SUITE_P(EveryFile, KillDuringSaveTest, ::testing::ValuesIn(Kinds), KindName);
INSTANTIATE_TEST_SUITE_P(EveryFile, UnfinishedSaveTest, ::testing::ValuesIn(Kinds), KindName);

} // namespace
