// End-to-end runs of tavrine-cli on small mail and log files.
#include "common/CodePage.h"
#include "common/LibFile.h"
#include "tests/support/ExtractTestKit.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SanitizedBuild.h"
#include "tests/support/ScratchFolder.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrine;

namespace {

// Reports whether stat succeeds on Name, so a folder counts as well as a file; the usage-error
// test uses it to show that no settings file was created.
bool Exists(const std::string& Name) {
    struct stat Info;
    return ::stat(Name.c_str(), &Info) == 0;
}

// Each test gets a fresh scratch folder, and the tests compare the program's files with fixture
// files byte for byte, so line endings and encoding matter.
class CliTest : public ::testing::Test {
protected:
    // Folder must stay declared before Ini and Output, because members are initialized in
    // declaration order and both paths are built from it.
    TScratchFolder Folder;
    std::string Ini = Folder / "Tavrine.INI";
    std::string Output = Folder / "out.csv";

    // Starts tavrine-cli with Args, its standard output going to OutName.
    pid_t Start(const std::vector<std::string>& Args, std::string OutName = {}) {
        // Standard output goes by default to the same capture file that Wait reads back; a test
        // that passes another name, such as /dev/full, gives up reading the program's output.
        if (OutName.empty())
            OutName = Folder / "stdout";
        return StartProgram(TAVRINE_CLI, Args, OutName, Folder / "stderr");
    }

    // Waits for Pid to end and returns its exit code with the text of the two capture files; it
    // pairs with Start, which fills those files.
    TProgramResult Wait(pid_t Pid) {
        return WaitForResult(Pid, Folder / "stdout", Folder / "stderr");
    }

    TProgramResult Run(std::vector<std::string> Args) {
        // Every Run uses the fixture's settings file and pins --today, so runs share one Ini and
        // do not depend on the real date; Start alone adds neither option.
        Args.insert(Args.begin(), {"--ini", Ini, "--today", "2004/03/20"});
        return Wait(Start(Args));
    }
};

// The cases give options as separate words and in the --name=value form, so both spellings are
// parsed; an empty condition is passed both ways as well.
TEST_F(CliTest, WritesTheExpectedIPList) {
    const struct {
        const char* Name;
        std::string Input;
        std::vector<std::string> Options;
        std::string Expected;
    } Cases[] = {
        {"relay level 1",
         "mail.txt",
         {"--line-condition", "^Received: from", "--date-condition", MonthDate, "--level", "1"},
         "mail_level1.csv"},
        {"all relay lines",
         "mail.txt",
         {"--line-condition", "^Received: from", "--date-condition", MonthDate, "--level", "0"},
         "mail_level0.csv"},
        {"every line, no dates",
         "mail.txt",
         {"--line-condition", "", "--date-condition", "", "--level", "0"},
         "mail_nodate.csv"},
        {"log with dates at the start of lines",
         "log.txt",
         {"--line-condition=", "--date-condition=^[0-9]{4}[/-][0-9]+[/-][0-9]+", "--level=0"},
         "log.csv"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::vector<std::string> Args = C.Options;
        Args.push_back(Fixtures + "/" + C.Input);
        Args.push_back(Output);
        const TProgramResult R = Run(Args);
        EXPECT_EQ(R.Code, 0) << R.Err;
        // With a file as output, the completion message goes to standard output.
        EXPECT_EQ(R.Out, "正常終了しました。\n");
        EXPECT_EQ(R.Err, ""); // no terminal: no progress
        // ReadBytes on both sides compares raw bytes, so CRLF endings and Shift_JIS text in the
        // fixtures must match exactly.
        EXPECT_EQ(ReadBytes(Output), ReadBytes(Fixtures + "/" + C.Expected));
    }
}

// With "-" as output, the list takes standard output and the completion message moves to standard
// error, so standard output holds nothing but the list.
TEST_F(CliTest, ADashWritesTheListToStandardOutputAlone) {
    const std::vector<std::string> Args = {
        "--line-condition",    "^Received: from", "--date-condition", MonthDate, "--level", "0",
        Fixtures + "/mail.txt"};
    // Both argument lists carry the same conditions, so the bytes of the file run serve as the
    // expected standard output of the dash run.
    std::vector<std::string> ToFile = Args, ToOutput = Args;
    ToFile.push_back(Output);
    ToOutput.push_back("-");
    TProgramResult R = Run(ToFile);
    ASSERT_EQ(R.Code, 0) << R.Err;
    const std::string Written = ReadBytes(Output);
    // An empty list would make the later comparison pass even if nothing was printed.
    ASSERT_FALSE(Written.empty());

    R = Run(ToOutput);
    EXPECT_EQ(R.Code, 0) << R.Err;
    EXPECT_TRUE(R.Out == Written) << R.Out;
    EXPECT_EQ(R.Err, "正常終了しました。\n");
    // "-" is not offered as the output file next time.
    EXPECT_NE(ReadBytes(Ini).find("IPFileName=" + Output + "\r\n"), std::string::npos);

    // An output that cannot take the list fails the run.
    ToOutput.insert(ToOutput.begin(), {"--ini", Ini});
    // Writes to /dev/full fail with no space left, so printing the list fails. --ini is added by
    // hand because Start adds no options.
    R = Wait(Start(ToOutput, "/dev/full"));
    // Exit code 1 marks input and output failures; usage errors give 2 and an interrupt gives 3 in
    // the tests below.
    EXPECT_EQ(R.Code, 1);
    EXPECT_NE(R.Err.find("ファイルに書き込めません。"), std::string::npos) << R.Err;
}

TEST_F(CliTest, SettingsDriveTheRunAndAreUpdatedAsTheWindowDoes) {
    // The settings use CRLF line ends, the same form the later finds expect, so a find can match a
    // whole section from its header onward.
    WriteBytes(Ini, "[Settings]\r\nReceivedLvl=7\r\n"
                    "[RegExpIP]\r\nValue0=^Received: from\r\nValue1=older\r\n"
                    "[RegExpYMD]\r\nValue0=" +
                        MonthDate + "\r\n");
    const std::string Input = Fixtures + "/mail.txt";
    // Conditions from the histories, and level 7 read as "all".
    TProgramResult R = Run({Input, Output});
    ASSERT_EQ(R.Code, 0) << R.Err;
    // Level 7 lies outside the accepted values, yet the list equals the level-0 fixture, and the
    // settings then store 0 in its place.
    EXPECT_EQ(ReadBytes(Output), ReadBytes(Fixtures + "/mail_level0.csv"));
    std::string Text = ReadBytes(Ini);
    EXPECT_NE(Text.find("ReceivedLvl=0"), std::string::npos);
    // The history keeps its order when the condition used is already its first entry.
    EXPECT_NE(Text.find("[RegExpIP]\r\nValue0=^Received: from\r\nValue1=older\r\n"),
              std::string::npos);
    EXPECT_NE(Text.find("RPFileName=" + Input), std::string::npos);
    EXPECT_NE(Text.find("IPFileName=" + Output), std::string::npos);

    // A new condition goes first; an empty one is used but not stored.
    R = Run({"--line-condition", "Older", "--date-condition", "", "--level", "2", Input, Output});
    ASSERT_EQ(R.Code, 0) << R.Err;
    EXPECT_EQ(ReadBytes(Output), "");
    Text = ReadBytes(Ini);
    // The new condition becomes Value0 and the earlier first entry moves to Value1.
    EXPECT_NE(Text.find("[RegExpIP]\r\nValue0=Older\r\nValue1=^Received: from\r\n"),
              std::string::npos);
    // No Value2 in either section means the history holds only these two entries and the empty
    // date condition added none.
    EXPECT_EQ(Text.find("Value2"), std::string::npos);
    EXPECT_NE(Text.find("[RegExpYMD]\r\nValue0=" + MonthDate), std::string::npos);
    EXPECT_NE(Text.find("ReceivedLvl=2"), std::string::npos);

    // A Japanese condition arrives in UTF-8 and is kept in Shift_JIS.
    R = Run({"--line-condition", "^Subject: ＩＰ", Input, Output});
    ASSERT_EQ(R.Code, 0) << R.Err;
    // The selected line itself ends the pending date of the lines before it.
    EXPECT_EQ(ReadBytes(Output),
              "192.0.2.99,," + Sjis("\"Subject: ＩＰアドレス 192.0.2.99\"") + "\r\n");
    EXPECT_NE(ReadBytes(Ini).find("Value0=" + Sjis("^Subject: ＩＰ")), std::string::npos);
}

// Each case must fail before any work, with exit code 2, a message that names the program, and no
// settings file. The cases cover wrong argument counts, a level out of range or not a number, a
// today value that is impossible or not written as yyyy/mm/dd, an unknown option, and an option
// left without its value.
TEST_F(CliTest, UsageErrorsChangeNothing) {
    const std::vector<std::vector<std::string>> Cases = {
        {},
        {"only-input"},
        {"a", "b", "c"},
        {"--level", "7", "a", "b"},
        {"--level", "x", "a", "b"},
        {"--today", "2004/02/30", "a", "b"},
        {"--today", "20040320", "a", "b"},
        {"--today", "2004/3/20", "a", "b"},
        {"--today=04/03/20", "a", "b"},
        {"--bogus", "a", "b"},
        {"a", "b", "--line-condition"},
    };
    for (const auto& Args : Cases) {
        SCOPED_TRACE(testing::PrintToString(Args));
        // Only --ini is added so that a case wrongly accepted would create Ini and fail the Exists
        // check; --today is left out because some cases test it.
        std::vector<std::string> Full = {"--ini", Ini};
        Full.insert(Full.end(), Args.begin(), Args.end());
        const TProgramResult R = Wait(Start(Full));
        EXPECT_EQ(R.Code, 2);
        EXPECT_NE(R.Err.find("tavrine-cli"), std::string::npos);
        EXPECT_FALSE(Exists(Ini));
    }
}

// The settings path lies in a folder that does not exist, so saving fails after the list has been
// written, and the run still ends with code 1.
TEST_F(CliTest, ASettingsFileThatCannotBeSavedFailsTheRun) {
    const std::string Gone = Folder / "gone/Tavrine.INI";
    const TProgramResult R =
        Wait(Start({"--ini", Gone, "--line-condition=", Fixtures + "/mail.txt", Output}));
    EXPECT_EQ(R.Code, 1);
    EXPECT_NE(R.Err.find("tavrine-cli: 設定ファイルに書き込めません。"), std::string::npos)
        << R.Err;
    EXPECT_TRUE(Exists(Output)); // the list itself was written
    // The run did not end normally, and does not say so.
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err.find("正常終了しました。"), std::string::npos) << R.Err;
}

TEST_F(CliTest, HelpDescribesEveryOption) {
    // Help exits with 0, and each listed string must appear in its standard output, including the
    // dash that stands for standard output.
    const TProgramResult R = Wait(Start({"--help"}));
    EXPECT_EQ(R.Code, 0);
    for (const char* Option : {"--ini", "--line-condition", "--date-condition", "--level",
                               "--today", "-h, --help", "--version", "INPUT", "OUTPUT", "\"-\""})
        EXPECT_NE(R.Out.find(Option), std::string::npos) << Option;
}

// A pattern error exits with 2, like a usage error, and file errors exit with 1; in every case
// standard output stays empty and the old list is kept.
TEST_F(CliTest, FailuresAreToldAndLeaveTheOldList) {
    const std::string Input = Fixtures + "/mail.txt";
    const std::string Unreadable = Folder / "missing.txt";
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::string Message;
        std::string Out;
        int Code;
    } Cases[] = {
        // A pattern is part of the command line.
        {"unbalanced parenthesis",
         {"--line-condition", "^Received: (from", Input, Output},
         "tavrine-cli: 検索条件：^Received: (from",
         Output,
         2},
        {"missing input",
         {"--line-condition=", Unreadable, Output},
         "tavrine-cli: ファイルを開けません。",
         Output,
         1},
        {"folder as input",
         {"--line-condition=", Folder.Name(), Output},
         "tavrine-cli: ファイルを開けません。",
         Output,
         1},
        {"output in a missing folder",
         {"--line-condition=", Input, Folder / "none/out.csv"},
         "tavrine-cli: ファイルに書き込めません。",
         Folder / "none/out.csv",
         1},
        {"folder as output",
         {"--line-condition=", Input, Folder.Name()},
         "tavrine-cli: ファイルに書き込めません。",
         Output,
         1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Writing "old" first shows that a failed run neither replaced nor truncated the earlier
        // list. The ls and grep pipeline then counts any name with three dollar signs in the
        // folder as a leftover temporary file.
        WriteBytes(Output, "old");
        const TProgramResult R = Run(C.Args);
        EXPECT_EQ(R.Code, C.Code);
        EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
        EXPECT_EQ(R.Out, "");
        EXPECT_EQ(ReadBytes(Output), "old");
        // No temporary file is left behind.
        EXPECT_EQ(std::system(("ls -A '" + Folder.Path() + "' | grep -q '\\$\\$\\$'").c_str()) == 0,
                  false);
    }
}

TEST_F(CliTest, OddInputIsReadSafely) {
    // Binary bytes: the text ends at the first NUL.
    std::string Binary = "1.2.3.4\xFF\xFE\x81";
    Binary += std::string("\0"
                          "5.6.7.8\n",
                          9);
    // Invalid Shift_JIS around addresses, a lone lead byte at the end.
    const std::string Invalid = "\x85\x40 9.9.9.9 \xA0\xFD\r\n\x82\r\n10.1.1.1\x82";
    // In the expected rows, a detail that holds a space is quoted and the others are not; the
    // line's bytes are written unchanged, and a line with no address gives no row.
    const struct {
        const char* Name;
        std::string Input;
        std::string Expected;
    } Cases[] = {
        {"binary", Binary, "1.2.3.4,,1.2.3.4\xFF\xFE\x81\r\n"},
        {"invalid Shift_JIS", Invalid,
         "9.9.9.9,,\"\x85\x40 9.9.9.9 \xA0\xFD\"\r\n10.1.1.1,,10.1.1.1\x82\r\n"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Input = Folder / "odd.bin";
        // Every case rewrites the same odd.bin, so each run reads only its own bytes.
        WriteBytes(Input, C.Input);
        const TProgramResult R =
            Run({"--line-condition", "", "--date-condition", MonthDate, Input, Output});
        EXPECT_EQ(R.Code, 0) << R.Err;
        EXPECT_EQ(ReadBytes(Output), C.Expected);
    }
}

// Fifty blocks of the reading (ten under a sanitizer).
TEST_F(CliTest, OneLineOfManyBlocksKeepsTheTextAroundEachAddress) {
    const std::string Input = Folder / "long.txt";
    const std::string Head = Sjis("長い行 ") + "192.0.2.1 ";
    std::string Line = Head;
    // The padding fills the line up to 50 << 20 = 52,428,800 bytes (10 << 20 under a sanitizer),
    // and then the second address follows, with no line end.
    Line.resize((kSanitizedBuild ? 10u : 50u) << 20, 'x');
    Line += " 192.0.2.2";
    WriteBytes(Input, Line);
    const TProgramResult R =
        Run({"--line-condition", "", "--date-condition", MonthDate, Input, Output});
    ::unlink(Input.c_str());
    EXPECT_EQ(R.Code, 0) << R.Err;
    // Forty bytes after the first address, forty before the second.
    const std::string Written = ReadBytes(Output);
    // The first row keeps all of Head, then the space and 39 x's (40 bytes) and "..."; the second
    // row starts with "...", then 39 x's and the space before 192.0.2.2.
    EXPECT_EQ(Written, "192.0.2.1,,\"" + Head + std::string(39, 'x') + "...\"\r\n" +
                           "192.0.2.2,,\"..." + std::string(39, 'x') + " 192.0.2.2\"\r\n")
        << "size " << Written.size();
}

TEST_F(CliTest, APatternThatDoesNotCompileIsNotRemembered) {
    const std::string Input = Fixtures + "/mail.txt";
    // A good first run stores both conditions, so the later checks can see that the bad pattern
    // did not replace them.
    ASSERT_EQ(Run({"--line-condition", "^Received: from", "--date-condition", MonthDate, "--level",
                   "0", Input, Output})
                  .Code,
              0);
    for (const char* Option : {"--line-condition", "--date-condition"}) {
        SCOPED_TRACE(Option);
        // The same unbalanced pattern goes through each option in turn; standard error must hold
        // exactly the one message line.
        const TProgramResult Bad = Run({Option, "^Received: (from", Input, Output});
        EXPECT_EQ(Bad.Code, 2);
        EXPECT_EQ(Bad.Err, "tavrine-cli: 検索条件：^Received: (from\n");
        const std::string Text = ReadBytes(Ini);
        // The settings must not hold the bad pattern, and the line history keeps the earlier good
        // pattern as its first entry.
        EXPECT_EQ(Text.find("(from"), std::string::npos) << Text;
        EXPECT_NE(Text.find("[RegExpIP]\r\nValue0=^Received: from\r\n"), std::string::npos);
    }
    // The next run without conditions takes the last good ones.
    const TProgramResult Next = Run({Input, Output});
    EXPECT_EQ(Next.Code, 0) << Next.Err;
    EXPECT_EQ(ReadBytes(Output), ReadBytes(Fixtures + "/mail_level0.csv"));
}

TEST_F(CliTest, InterruptStopsTheRun) {
    // The program blocks reading a pipe until the test closes it, so the interrupt lands
    // during the run.
    const std::string Fifo = Folder / "fifo";
    // The FIFO gives the program an input with no end until the writer closes it.
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    WriteBytes(Output, "old");
    const pid_t Pid = Start({"--ini", Ini, "--line-condition", "", Fifo, Output});
    // Because this open blocks until the program opens the FIFO, the SIGINT below cannot arrive
    // before the program has its input open.
    const int Writer = ::open(Fifo.c_str(), O_WRONLY); // waits for the program to open it
    ASSERT_GE(Writer, 0);
    // Two lines of 8 bytes each, 16 in all.
    ASSERT_EQ(::write(Writer, "1.1.1.1\n2.2.2.2\n", 16), 16);
    ::kill(Pid, SIGINT);
    ::usleep(100 * 1000);
    ::close(Writer);
    // After the pause, closing the writer ends the input, so the run cannot hang; exit code 3 then
    // shows that the interrupt stopped it, not the end of input.
    const TProgramResult R = Wait(Pid);
    EXPECT_EQ(R.Code, 3);
    EXPECT_NE(R.Err.find("tavrine-cli: 中断しました。"), std::string::npos) << R.Err;
    EXPECT_EQ(ReadBytes(Output), "old");
    // Even an interrupted run stores the input name in the settings.
    EXPECT_NE(ReadBytes(Ini).find("RPFileName=" + Fifo), std::string::npos);
}

} // namespace
