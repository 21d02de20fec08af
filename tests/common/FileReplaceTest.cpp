// Replacing files: what a failure leaves behind, modes, links, pipes, devices and
// descriptors.
#include "common/FileReplace.h"

#include "common/CodePage.h"
#include "common/LibFile.h"
#include "common/RunContext.h"
#include "common/cli/StopSignal.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScratchFolder.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using Names = std::set<std::string>;

namespace {

// The names in a folder, to see what a replacement left there.
Names Entries(const std::string& Folder) {
    Names Result;
    for (const auto& Entry : fs::directory_iterator(Folder))
        Result.insert(Entry.path().filename().string());
    return Result;
}

mode_t ModeOf(const std::string& FileName) {
    struct stat Info {};
    return ::lstat(FileName.c_str(), &Info) == 0 ? Info.st_mode : 0;
}

// Bytes that show where a piece went missing or was written twice.
std::string Numbered(std::size_t Size) {
    std::string Text;
    for (std::size_t i = 0; Text.size() < Size; ++i)
        Text += std::to_string(i) + ',';
    Text.resize(Size);
    return Text;
}

// The error code and message of what Action raised: 0 when it raised nothing, -1 when it
// raised something other than EFileError.
struct TOutcome {
    int Code = 0;
    std::string Message;
};

TOutcome Outcome(const std::function<void()>& Action) {
    TOutcome Result;
    try {
        Action();
    } catch (const EFileError& Error) {
        Result.Code = Error.ErrorCode();
        Result.Message = Error.what();
    } catch (const std::exception& Error) {
        Result.Code = -1;
        Result.Message = Error.what();
    }
    return Result;
}

// Files beyond Limit bytes cannot be written while it lives; the signal such a write
// would raise is ignored, so the write fails with EFBIG instead.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Limit) {
        ::getrlimit(RLIMIT_FSIZE, &Saved);
        OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit Lower = Saved;
        Lower.rlim_cur = Limit;
        ::setrlimit(RLIMIT_FSIZE, &Lower);
    }
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, OldHandler);
    }

private:
    rlimit Saved{};
    void (*OldHandler)(int) = SIG_DFL;
};

class FileReplace : public ::testing::Test {
protected:
    void SetUp() override { WriteBytes(Target, "old"); }

    TScratchFolder Folder;
    std::string Target = Folder.Path() + "list.csv";
};

TEST_F(FileReplace, TheNewTextTakesThePlaceOfTheOld) {
    ReplaceFile(Target, "new text");
    EXPECT_EQ(ReadBytes(Target), "new text");
    {
        TFileReplacement File(Target, TTempName::Unique(".IPLIST", ".$$$"));
        File.Write("in ");
        File.Write("");
        File.Write("pieces");
        EXPECT_EQ(ReadBytes(Target), "new text"); // nothing changes before the commit
        EXPECT_EQ(Entries(Folder.Path()).size(), 2u);
        File.Commit();
    }
    EXPECT_EQ(ReadBytes(Target), "in pieces");
    const std::string Created = Folder.Path() + "made.xdb";
    ReplaceFile(Created, "", TTempName::SaveName());
    EXPECT_TRUE(fs::is_regular_file(Created));
    EXPECT_EQ(ReadBytes(Created), "");
    EXPECT_EQ(Entries(Folder.Path()), (Names{"list.csv", "made.xdb"}));
}

TEST_F(FileReplace, AFailureLeavesTheOldFileAndNoTemporary) {
    const std::string Turned = Folder.Path() + "turned";
    const std::string Blocker = TempSaveName(Target);
    const std::string Big = Numbered(64 << 10);
    const struct {
        const char* Name;
        std::function<void()> Action;
        int Code;
        std::string Named; // the file the message names
        Names Entries;
    } Cases[] = {
        {"the writer fails midway",
         [&] {
             TFileReplacement File(Target);
             File.Write("new");
             throw std::runtime_error("the writer failed");
         },
         -1, "", Names{"list.csv"}},
        {"dropped without a commit",
         [&] {
             TFileReplacement File(Target);
             File.Write("new");
         },
         0, "", Names{"list.csv"}},
        {"a write fails, then a commit is tried",
         [&] {
             TFileReplacement File(Target);
             {
                 const TFileSizeLimit Limit(4096);
                 EXPECT_THROW(File.Write(Big), EFileError);
             }
             File.Commit();
         },
         EFBIG, Target, Names{"list.csv"}},
        {"the fixed temporary name is a folder",
         [&] {
             ASSERT_EQ(::mkdir(Blocker.c_str(), 0700), 0);
             ReplaceFile(Target, "new", TTempName::SaveName());
         },
         EISDIR, Blocker, Names{"list.csv", "list.$$$"}},
        {"the target became a folder before the rename",
         [&] {
             TFileReplacement File(Turned);
             File.Write("new");
             ASSERT_EQ(::mkdir(Turned.c_str(), 0700), 0);
             WriteBytes(Turned + "/inside", "kept");
             File.Commit();
         },
         EISDIR, Turned, Names{"list.csv", "turned"}},
        {"a missing folder", [&] { ReplaceFile(Folder.Path() + "none/x.csv", "new"); }, ENOENT,
         Folder.Path() + "none/x.csv", Names{"list.csv"}},
        {"a folder as target", [&] { ReplaceFile(Folder.Path(), "new"); }, EISDIR, Folder.Path(),
         Names{"list.csv"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        WriteBytes(Target, "old");
        const TOutcome Result = Outcome(C.Action);
        EXPECT_EQ(Result.Code, C.Code) << Result.Message;
        if (C.Code > 0) {
            EXPECT_NE(Result.Message.find(Sjis("ファイルに書き込めません。")), std::string::npos);
            EXPECT_NE(Result.Message.find(Utf8ToSjis(C.Named)), std::string::npos)
                << Result.Message;
        }
        EXPECT_EQ(ReadBytes(Target), "old");
        EXPECT_EQ(Entries(Folder.Path()), C.Entries);
        if (fs::is_directory(Turned)) {
            EXPECT_EQ(ReadBytes(Turned + "/inside"), "kept");
        }
        fs::remove_all(Turned);
        ::rmdir(Blocker.c_str());
    }
}

// Runs Action as user nobody when we are root, whom permission bits do not stop; else in
// this process. Returns the error code of the EFileError it raised, 0 for none, -1 for
// anything else, -2 when nobody cannot reach Folder.
int RunAsOtherUser(const std::string& Folder, const std::function<void()>& Action) {
    if (::geteuid() != 0)
        return Outcome(Action).Code;
    const pid_t Child = ::fork();
    if (Child == 0) {
        constexpr uid_t Nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(254);
        if (::access(Folder.c_str(), X_OK) != 0)
            ::_exit(253);
        const int Code = Outcome(Action).Code;
        ::_exit(Code >= 0 ? Code : 255);
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) == 254)
        return -3;
    const int Code = WEXITSTATUS(Status);
    return Code == 253 ? -2 : Code == 255 ? -1 : Code;
}

TEST_F(FileReplace, ProtectionIsNotGoneRound) {
    const bool Root = ::geteuid() == 0;
    const struct {
        const char* Name;
        mode_t FolderMode;
        mode_t FileMode;
        bool NeedsAnotherOwner; // the file must belong to someone else
        int Code;
    } Cases[] = {
        {"a read-only folder", 0555, 0666, false, EACCES},
        {"a file we may not write", 0777, 0444, false, EACCES},
        // The rename is what fails: the sticky bit keeps others from replacing the file.
        // (Last: without root it is skipped.)
        {"someone else's file in a sticky folder", 01777, 0666, true, EPERM},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        if (C.NeedsAnotherOwner && !Root)
            GTEST_SKIP() << C.Name << ": only root can make a file that is someone else's";
        ::chmod(Folder.Path().c_str(), 0700);
        WriteBytes(Target, "old");
        ASSERT_EQ(::chmod(Target.c_str(), C.FileMode), 0);
        ASSERT_EQ(::chmod(Folder.Path().c_str(), C.FolderMode), 0);
        const int Code = RunAsOtherUser(Folder.Path(), [&] { ReplaceFile(Target, "new"); });
        if (Code == -2)
            GTEST_SKIP() << "user nobody cannot reach " << Folder.Path();
        EXPECT_EQ(Code, C.Code);
        EXPECT_EQ(ReadBytes(Target), "old");
        EXPECT_EQ(Entries(Folder.Path()), Names{"list.csv"});
    }
}

TEST_F(FileReplace, AnOldFileKeepsItsModeAndANewOneFollowsTheUmask) {
    for (const mode_t Mode : {0600, 0640, 0604, 0755, 0400}) {
        SCOPED_TRACE(Mode);
        ASSERT_EQ(::chmod(Target.c_str(), Mode), 0);
        if (Mode == 0400 && ::geteuid() != 0)
            continue; // only root may write a file it may not write
        ReplaceFile(Target, "new");
        EXPECT_EQ(ModeOf(Target) & 07777, Mode);
    }
    const mode_t Saved = ::umask(0);
    for (const mode_t Mask : {022, 077, 002, 0}) {
        SCOPED_TRACE(Mask);
        const std::string Created = Folder.Path() + "new" + std::to_string(Mask);
        ::umask(Mask);
        for (const TTempName& Temp : {TTempName{}, TTempName::SaveName()}) {
            ::unlink(Created.c_str());
            ReplaceFile(Created, "x", Temp);
            EXPECT_EQ(ModeOf(Created) & 07777, 0666 & ~Mask);
        }
    }
    ::umask(Saved);
}

// Sets a timer that interrupts system calls every Microseconds while it lives.
class TInterruptions {
public:
    explicit TInterruptions(long Microseconds) {
        struct sigaction Action {};
        Action.sa_handler = [](int) {};
        ::sigemptyset(&Action.sa_mask);
        Action.sa_flags = 0; // no SA_RESTART: writes come back short or with EINTR
        ::sigaction(SIGALRM, &Action, &Saved);
        const itimerval Timer{{0, Microseconds}, {0, Microseconds}};
        ::setitimer(ITIMER_REAL, &Timer, nullptr);
    }
    ~TInterruptions() {
        const itimerval Off{};
        ::setitimer(ITIMER_REAL, &Off, nullptr);
        ::sigaction(SIGALRM, &Saved, nullptr);
    }

private:
    struct sigaction Saved {};
};

// A child process that reads Pipe slowly and keeps what arrives in Copy.
pid_t StartSlowReader(const std::string& Pipe, const std::string& Copy) {
    const pid_t Child = ::fork();
    if (Child != 0)
        return Child;
    const int In = ::open(Pipe.c_str(), O_RDONLY);
    const int Out = ::open(Copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (In < 0 || Out < 0)
        ::_exit(1);
    // Slower than the interruptions, so that writes find the pipe full: interrupted
    // before a byte went they fail with EINTR, after some they come back short.
    char Buffer[16384];
    for (ssize_t Count; (Count = ::read(In, Buffer, sizeof Buffer)) != 0;) {
        if (Count < 0 || ::write(Out, Buffer, static_cast<std::size_t>(Count)) != Count)
            ::_exit(1);
        ::usleep(2000);
    }
    ::_exit(0);
}

TEST_F(FileReplace, ANamedPipeReceivesEveryByteThroughInterruptions) {
    const std::string Pipe = Folder.Path() + "pipe";
    const std::string Copy = Folder.Path() + "copy";
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    const std::string Text = Numbered(1 << 20);
    const pid_t Reader = StartSlowReader(Pipe, Copy);
    const TOutcome Result = Outcome([&] {
        const TInterruptions Signals(500);
        ReplaceFile(Pipe, Text);
    });
    EXPECT_EQ(Result.Code, 0) << Result.Message;
    if (Result.Code != 0)
        ::kill(Reader, SIGKILL); // it may still wait for a writer
    int Status = 0;
    ASSERT_EQ(::waitpid(Reader, &Status, 0), Reader);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    EXPECT_TRUE(ReadBytes(Copy) == Text) << ReadBytes(Copy).size() << " bytes arrived";
    EXPECT_TRUE(S_ISFIFO(ModeOf(Pipe)));
    EXPECT_EQ(Entries(Folder.Path()), (Names{"copy", "list.csv", "pipe"}));
}

// A command-line program whose output is a pipe nobody reads waits to open it; its stop
// signal must end the wait. The child catches the signal as the programs do and has it
// before it opens the pipe, so the outcome does not hang on when the signal comes.
TEST_F(FileReplace, AStopSignalEndsTheWaitForAPipesReader) {
    const std::string Pipe = Folder.Path() + "pipe";
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        [[maybe_unused]] const auto& Stop = InstallStopSignal();
        ::raise(SIGTERM);
        try {
            ReplaceFile(Pipe, "never read");
        } catch (const EExecSuspend&) {
            ::_exit(3);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    siginfo_t Info{};
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitid(P_PID, static_cast<id_t>(Child), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           Info.si_pid == 0 && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool Ended = Info.si_pid != 0;
    if (!Ended) {
        // Still waiting in the open: a reader lets it go, so that it can be collected.
        const int Reader = ::open(Pipe.c_str(), O_RDONLY | O_NONBLOCK);
        ::kill(Child, SIGKILL);
        if (Reader >= 0)
            ::close(Reader);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    EXPECT_TRUE(Ended) << "the stop did not end the wait for a reader";
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 3) << Status;
    EXPECT_TRUE(S_ISFIFO(ModeOf(Pipe)));
    EXPECT_EQ(Entries(Folder.Path()), (Names{"list.csv", "pipe"}));
}

TEST_F(FileReplace, ADescriptorsNameIsWrittenDirectly) {
    int Pipe[2];
    ASSERT_EQ(::pipe(Pipe), 0);
    ReplaceFile("/proc/self/fd/" + std::to_string(Pipe[1]), "through the pipe");
    ::close(Pipe[1]);
    char Buffer[64] = {};
    EXPECT_EQ(::read(Pipe[0], Buffer, sizeof Buffer), 16);
    EXPECT_EQ(std::string(Buffer), "through the pipe");
    ::close(Pipe[0]);

    // An open file, as /dev/stdout is after "> file": the file the descriptor holds gets
    // the bytes, after what it has.
    const int Fd = ::open(Target.c_str(), O_RDWR);
    ASSERT_GE(Fd, 0);
    struct stat Before {
    }, After{};
    ::fstat(Fd, &Before);
    ReplaceFile("/proc/self/fd/" + std::to_string(Fd), "+new");
    ::close(Fd);
    ASSERT_EQ(::stat(Target.c_str(), &After), 0);
    EXPECT_EQ(After.st_ino, Before.st_ino);
    EXPECT_EQ(ReadBytes(Target), "old+new");
    EXPECT_EQ(Entries(Folder.Path()), Names{"list.csv"});
}

TEST(FileReplaceDevice, AFailedWriteToADeviceRaises) {
    // /dev/full is only written to: nothing under /dev is ever replaced.
    TFileReplacement File("/dev/full");
    try {
        File.Write("x");
        ADD_FAILURE() << "a write to /dev/full succeeded";
    } catch (const EFileError& Error) {
        EXPECT_EQ(Error.ErrorCode(), ENOSPC);
        EXPECT_EQ(Error.FileName(), "/dev/full");
    }
    EXPECT_THROW(File.Commit(), EFileError);
    EXPECT_THROW(ReplaceFile("/dev/full", "x"), EFileError);
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/full")));
}

TEST(FileReplaceOutput, StandardOutputIsWrittenAndStaysOpen) {
    TScratchFolder Folder;
    const std::string Captured = Folder.Path() + "stdout";
    const int File = ::open(Captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(File, 0);
    std::fflush(stdout);
    const int Saved = ::dup(STDOUT_FILENO);
    ::dup2(File, STDOUT_FILENO);
    ::close(File);
    TOutcome Result = Outcome([] {
        TFileReplacement Out = TFileReplacement::ForStandardOutput();
        Out.Write("standard ");
        Out.Write("output");
        Out.Commit();
    });
    const bool StillOpen = ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
    ::dup2(Saved, STDOUT_FILENO);
    ::close(Saved);
    EXPECT_EQ(Result.Code, 0) << Result.Message;
    EXPECT_TRUE(StillOpen);
    EXPECT_EQ(ReadBytes(Captured), "standard output");
}

class FileReplaceLink : public ::testing::Test {
protected:
    TScratchFolder Folder;
    std::string A = Folder.Path() + "A";
    std::string B = Folder.Path() + "B";
};

TEST_F(FileReplaceLink, TheFileALinkLeadsToIsReplacedInItsOwnFolder) {
    const struct {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Links; // name in A, link text
        std::string File;                                       // in B, where they lead
        bool Exists;
    } Cases[] = {
        {"relative", {{"link", "../B/data.csv"}}, "data.csv", true},
        {"absolute", {{"link", B + "/data.csv"}}, "data.csv", true},
        {"a chain", {{"link", "second"}, {"second", "../B/data.csv"}}, "data.csv", true},
        {"to a file not there yet", {{"link", "../B/new.csv"}}, "new.csv", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        fs::remove_all(A);
        fs::remove_all(B);
        fs::create_directory(A);
        fs::create_directory(B);
        Names LinkNames;
        for (const auto& [Name, Text] : C.Links) {
            ASSERT_EQ(::symlink(Text.c_str(), (A + "/" + Name).c_str()), 0);
            LinkNames.insert(Name);
        }
        if (C.Exists) {
            WriteBytes(B + "/" + C.File, "old");
            ::chmod((B + "/" + C.File).c_str(), 0640);
        }
        for (const TTempName& Temp : {TTempName{}, TTempName::SaveName()}) {
            const std::size_t InB = Entries(B).size();
            TFileReplacement File(A + "/link", Temp);
            File.Write("new");
            // The temporary file is beside the file replaced, not beside the link.
            EXPECT_EQ(Entries(A), LinkNames);
            EXPECT_EQ(Entries(B).size(), InB + 1);
            File.Commit();
            EXPECT_EQ(ReadBytes(B + "/" + C.File), "new");
            EXPECT_TRUE(S_ISLNK(ModeOf(A + "/link")));
            EXPECT_EQ(fs::read_symlink(A + "/link").string(), C.Links.front().second);
            if (C.Exists) {
                EXPECT_EQ(ModeOf(B + "/" + C.File) & 07777, 0640u);
            }
        }
        EXPECT_EQ(Entries(A), LinkNames);
        EXPECT_EQ(Entries(B), Names{C.File});
    }
}

} // namespace
