// tavrine-cli with files that are not what they seem: an output that is the input, a
// settings file that is the input or the output, special files in the place of settings
// or input, signals during a run, a standard output that cannot be written, dates out of
// range; and a stop while the list is being written.
#include "common/LibDate.h"
#include "common/LibFile.h"
#include "tavrine/IPListFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrine;

namespace {

const std::string kMail = "Received: from mx.example.jp ([192.0.2.1])\n"
                          "Received: from relay.example.jp ([198.51.100.7])\n";

class CliFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(Input, kMail);
        WriteBytes(Output, "old list");
    }

    pid_t Start(std::vector<std::string> Args, const std::string& OutName = {}) {
        Args.insert(Args.begin(), {"--ini", Ini, "--line-condition", "", "--today", "2004/03/20"});
        return StartProgram(TAVRINE_CLI, Args, OutName.empty() ? Folder / "stdout" : OutName,
                            Folder / "stderr");
    }
    TProgramResult Wait(pid_t Pid) {
        return WaitForResult(Pid, Folder / "stdout", Folder / "stderr");
    }
    TProgramResult Run(std::vector<std::string> Args) { return Wait(Start(std::move(Args))); }

    // The names in the folder other than the test's own.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> Names;
        for (const auto& Entry : std::filesystem::directory_iterator(Folder.Path())) {
            const std::string Name = Entry.path().filename().string();
            if (Name != "stdout" && Name != "stderr" && Name != "Tavrine.INI" && Name != "in.txt" &&
                Name != "out.csv" && Name != "pipe")
                Names.push_back(Name);
        }
        return Names;
    }

    TScratchFolder Folder;
    const std::string Ini = Folder / "Tavrine.INI";
    const std::string Input = Folder / "in.txt";
    const std::string Output = Folder / "out.csv";
};

TEST_F(CliFilesTest, AnOutputThatIsTheInputOrTheSettingsIsRefusedBeforeAnythingIsWritten) {
    const std::string Hard = Folder / "hard.txt", Soft = Folder / "soft.txt";
    ASSERT_EQ(::link(Input.c_str(), Hard.c_str()), 0);
    ASSERT_EQ(::symlink(Input.c_str(), Soft.c_str()), 0);
    WriteBytes(Ini, "[Settings]\r\nReceivedLvl=0\r\n");
    const struct {
        const char* Name;
        std::string Output;
        std::string Kept; // the file that must stay as it was
    } Cases[] = {
        {"the same name", Input, Input},
        {"a hard link", Hard, Input},
        {"a symbolic link", Soft, Input},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Before = ReadBytes(C.Kept);
        const TProgramResult R = Run({Input, C.Output});
        EXPECT_EQ(R.Code, 1);
        EXPECT_TRUE(Holds(R.Err, "出力ファイルが入力ファイルと同じです。")) << R.Err;
        EXPECT_EQ(ReadBytes(C.Kept), Before);
    }
    EXPECT_EQ(ReadBytes(Input), kMail);
}

// The settings are written when the run ends: an input or an output named as the settings
// file, made already or not, would take them.
TEST_F(CliFilesTest, ASettingsFileThatIsTheInputOrTheOutputIsAUsageError) {
    WriteBytes(Ini, "[Settings]\r\nReceivedLvl=0\r\n");
    const std::string Fresh = Folder / "fresh.csv";
    const struct {
        const char* Name;
        std::vector<std::string> Args; // a later --ini wins
        const char* Told;
    } Cases[] = {
        {"the input", {"--ini", Input, Input, Output}, "入力ファイルが設定ファイルと同じです。"},
        {"the output", {"--ini", Output, Input, Output}, "出力ファイルが設定ファイルと同じです。"},
        {"an output not made yet",
         {"--ini", Fresh, Input, Folder / "./fresh.csv"},
         "出力ファイルが設定ファイルと同じです。"},
        {"the settings file as output", {Input, Ini}, "出力ファイルが設定ファイルと同じです。"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Settings = ReadBytes(Ini);
        const TProgramResult R = Run(C.Args);
        EXPECT_EQ(R.Code, 2);
        EXPECT_TRUE(Holds(R.Err, C.Told)) << R.Err;
        EXPECT_EQ(ReadBytes(Input), kMail);
        EXPECT_EQ(ReadBytes(Output), "old list");
        EXPECT_FALSE(FileExists(Fresh));
        EXPECT_EQ(ReadBytes(Ini), Settings);
    }
}

// "-" is what the user typed; the descriptor it leads to is no name of theirs.
TEST_F(CliFilesTest, MessagesAboutADashNameStandardOutput) {
    const std::string Settings = "[Settings]\r\nReceivedLvl=0\r\n";
    WriteBytes(Ini, Settings);
    const TProgramResult R = Wait(Start({Input, "-"}, Ini));
    EXPECT_EQ(R.Code, 2);
    EXPECT_TRUE(Holds(R.Err, "tavrine-cli: 出力ファイルが設定ファイルと同じです。")) << R.Err;
    EXPECT_TRUE(Holds(R.Err, "\"標準出力\"")) << R.Err;
    EXPECT_FALSE(Holds(R.Err, "/dev/stdout")) << R.Err;
}

TEST_F(CliFilesTest, SpecialFilesAreToldAndAPipedInputIsReadOnce) {
    const std::string Pipe = Folder / "pipe", Sub = Folder / "sub";
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(Sub.c_str(), 0700), 0);
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::string Told;
        int Code; // a settings file named on the command line is a usage error
    } Cases[] = {
        {"settings file a pipe", {"--ini", Pipe, Input, Output}, "(名前付きパイプ)", 2},
        {"settings file a folder", {"--ini", Sub, Input, Output}, "(フォルダ)", 2},
        {"input a folder", {Sub, Output}, "ファイルを開けません。", 1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TProgramResult R = Run(C.Args);
        EXPECT_EQ(R.Code, C.Code);
        EXPECT_TRUE(Holds(R.Err, C.Told)) << R.Err;
        EXPECT_EQ(ReadBytes(Output), "old list");
    }

    const pid_t Pid = Start({Pipe, Output});
    WriteBytes(Pipe, kMail); // opening waits for the reader
    const TProgramResult R = Wait(Pid);
    EXPECT_EQ(R.Code, 0) << R.Err;
    EXPECT_TRUE(Holds(ReadBytes(Output), "198.51.100.7")) << ReadBytes(Output);
}

// The input is a pipe held open, so the signal surely comes while the run goes on.
TEST_F(CliFilesTest, TermAndHangupStopTheRunAsCtrlCDoesAndKeepTheOldList) {
    const std::string Pipe = Folder / "pipe";
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    for (const int Signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(Signal);
        const pid_t Pid = Start({Pipe, Output});
        const int Writer = ::open(Pipe.c_str(), O_WRONLY);
        ASSERT_GE(Writer, 0);
        ASSERT_EQ(::write(Writer, kMail.data(), kMail.size()), static_cast<ssize_t>(kMail.size()));
        ASSERT_EQ(::kill(Pid, Signal), 0);
        ::close(Writer);
        const TProgramResult R = Wait(Pid);
        EXPECT_EQ(R.Code, 3) << R.Err;
        EXPECT_TRUE(Holds(R.Err, "中断しました。")) << R.Err;
        EXPECT_EQ(ReadBytes(Output), "old list");
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

TEST_F(CliFilesTest, AStandardOutputThatCannotBeWrittenFailsTheRun) {
    const TProgramResult R = Wait(Start({Input, Output}, "/dev/full"));
    EXPECT_EQ(R.Code, 1);
    EXPECT_TRUE(Holds(R.Err, "tavrine-cli: 標準出力に書き込めません。")) << R.Err;
}

TEST_F(CliFilesTest, TodayRefusesYearsOutsideTwoCenturies) {
    for (const char* Today : {"0050/06/01", "0099/06/01", "1899/12/31", "2100/01/01"}) {
        SCOPED_TRACE(Today);
        const TProgramResult R = Run({"--today", Today, Input, Output});
        EXPECT_EQ(R.Code, 2);
        EXPECT_TRUE(Holds(R.Err, "1900-2099")) << R.Err;
        EXPECT_EQ(ReadBytes(Output), "old list");
    }
    EXPECT_EQ(Run({"--today", "2099/12/31", Input, Output}).Code, 0);
}

class TStopAfter final : public TRunContext {
public:
    explicit TStopAfter(int Checks) : Left(Checks) {}
    const TClock& Clock() const override { return Fixed; }
    bool StopRequested() const override { return Left-- <= 0; }

private:
    TFixedClock Fixed{EncodeDate(2004, 3, 20)};
    mutable int Left;
};

// A stop while a large list is written leaves the old file and no temporary file.
TEST_F(CliFilesTest, AStopWhileTheListIsWrittenKeepsTheOldFile) {
    Tt_Data_List Rows;
    for (int i = 0; i < 100000; ++i)
        Rows.AddRow("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250), "",
                    std::string(40, 'x'));
    for (const int Checks : {0, 1}) {
        SCOPED_TRACE(Checks);
        TStopAfter Context(Checks);
        EXPECT_THROW(WriteIPList(Output, Rows, Context), EExecSuspend);
        EXPECT_EQ(ReadBytes(Output), "old list");
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
    TStopAfter Never(1000);
    WriteIPList(Output, Rows, Never);
    EXPECT_TRUE(ReadBytes(Output).starts_with("10.0.0.0,,xxxx"));
}

} // namespace
