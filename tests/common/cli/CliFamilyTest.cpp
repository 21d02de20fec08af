// The two command-line programs are one family: the options every program reads and the
// usage errors they give look alike in both.
#include "common/CodePage.h"
#include "common/version/VersionInfo.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct TFamilyMember {
    std::string Name;
    const char* Path;
    std::vector<std::string> Operands;       // a command line that would run
    std::vector<std::string> MissingOperand; // one operand short
};

// Returns the text up to the first LF; when there is none, find gives npos and substr keeps the
// whole string, so empty output compares as "".
std::string FirstLine(const std::string& Text) {
    return Text.substr(0, Text.find('\n'));
}

// The product name and version the version dialog reads, from its own table.
std::string VersionOfTable(const std::string& Name) {
    // Name must be one of kVersionNames: the position of its match there picks the entry of
    // Strings, which SjisToUtf8 then converts.
    const TVersionStrings Strings = ReadVersionStrings(ProgramVersionResource());
    const auto At = std::find(kVersionNames.begin(), kVersionNames.end(), Name);
    return SjisToUtf8(Strings[static_cast<std::size_t>(At - kVersionNames.begin())]);
}

class CliFamilyTest : public ::testing::Test {
protected:
    // Standard output and standard error go to two files in the scratch folder, and WaitForResult
    // reads them back into Out and Err along with the exit code.
    TProgramResult Run(const TFamilyMember& Program, const std::vector<std::string>& Args) {
        return WaitForResult(
            StartProgram(Program.Path, Args, Folder / "stdout", Folder / "stderr", Folder.Name()),
            Folder / "stdout", Folder / "stderr");
    }

    // Declared before Ini, Input and Programs so it is built first; their initializers use it to
    // form paths.
    TScratchFolder Folder;
    const std::string Ini = Folder / "Family.INI";
    const std::string Input = Folder / "in.txt";
    // For quellar-cli, "blacklist -" is a full command line and "lookup" alone lacks one operand;
    // tavrine-cli takes the input file and "-", or the file alone. Appending the full set lets a
    // case fail only on the option it tests.
    const TFamilyMember Programs[2] = {
        {"quellar-cli", QUELLAR_CLI, {"blacklist", "-"}, {"lookup"}},
        {"tavrine-cli", TAVRINE_CLI, {Input, "-"}, {Input}},
    };
};

TEST_F(CliFamilyTest, BothProgramsAnswerTheCommonOptionsAlike) {
    // tavrine-cli's operand then names a readable file, so the only fault in a case is its option.
    WriteBytes(Input, "192.0.2.1\n");
    // A real folder and a named pipe for the two settings-file cases; the ASSERTs end the test if
    // either cannot be made.
    ASSERT_EQ(::mkdir((Folder / "folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((Folder / "fifo").c_str(), 0600), 0);
    const std::string Version =
        "PROGRAM (" + VersionOfTable("ProductName") + ") " + VersionOfTable("FileVersion");
    // Guards against a table that gave neither value, in which case the --version case would only
    // check the empty frame.
    ASSERT_NE(Version, "PROGRAM () ");
    enum TArgs { OptionOnly, WithOperands, OneOperandShort };
    // Operands chooses what follows the options: nothing, the program's full operands, or its
    // one-short set.
    const struct {
        const char* Name;
        std::vector<std::string> Options;
        TArgs Operands;
        int Code;
        bool ToOut;       // the first line is on standard output, else on standard error
        std::string Line; // the first line, PROGRAM standing for the program's name, ...
        bool Whole;       // ... whole, or only its start
    } Cases[] = {
        {"-h", {"-h"}, OptionOnly, 0, true, "使い方: PROGRAM ", false},
        {"--help", {"--help"}, OptionOnly, 0, true, "使い方: PROGRAM ", false},
        {"help among operands",
         {"--ini", Ini, "-h"},
         WithOperands,
         0,
         true,
         "使い方: PROGRAM ",
         false},
        {"--version", {"--version"}, OptionOnly, 0, true, Version, true},
        {"unknown short option",
         {"-x"},
         WithOperands,
         2,
         false,
         "PROGRAM: 不明なオプションです: -x (使い方は PROGRAM --help)",
         true},
        {"unknown long option",
         {"--fast"},
         WithOperands,
         2,
         false,
         "PROGRAM: 不明なオプションです: --fast (使い方は PROGRAM --help)",
         true},
        {"missing operand", {"--ini", Ini}, OneOperandShort, 2, false, "PROGRAM: ", false},
        {"settings file a folder",
         {"--ini", Folder / "folder"},
         WithOperands,
         2,
         false,
         "PROGRAM: 設定ファイルを読み込めません。",
         false},
        {"settings file a pipe",
         {"--ini", Folder / "fifo"},
         WithOperands,
         2,
         false,
         "PROGRAM: 設定ファイルを読み込めません。",
         false},
    };
    // Every case runs against both programs, and SCOPED_TRACE labels a failure with both names.
    for (const TFamilyMember& Program : Programs) {
        for (const auto& C : Cases) {
            SCOPED_TRACE(Program.Name + " " + C.Name);
            std::vector<std::string> Args = C.Options;
            // The conditional yields a temporary copy, which is bound to More and lives until the
            // end of the loop body.
            const std::vector<std::string>& More = C.Operands == WithOperands ? Program.Operands
                                                   : C.Operands == OneOperandShort
                                                       ? Program.MissingOperand
                                                       : std::vector<std::string>{};
            Args.insert(Args.end(), More.begin(), More.end());
            const TProgramResult R = Run(Program, Args);
            EXPECT_EQ(R.Code, C.Code) << R.Err;
            // Help and version must leave standard error empty, and errors must leave standard
            // output empty.
            const std::string& Shown = C.ToOut ? R.Out : R.Err;
            EXPECT_EQ(C.ToOut ? R.Err : R.Out, "");
            std::string Expected = C.Line;
            // Each search starts again from the beginning, and the loop ends because the program
            // names hold no "PROGRAM". The unknown-option lines have two occurrences, giving e.g.
            // "quellar-cli: … -x (… quellar-cli --help)".
            for (auto At = Expected.find("PROGRAM"); At != std::string::npos;
                 At = Expected.find("PROGRAM"))
                Expected.replace(At, 7, Program.Name);
            // Help lines are checked by their start only; version and unknown-option lines must
            // match whole.
            if (C.Whole)
                EXPECT_EQ(FirstLine(Shown), Expected) << Shown;
            else
                EXPECT_TRUE(FirstLine(Shown).starts_with(Expected)) << Shown;
            // Exactly one LF means nothing follows the message line.
            if (C.Code == 2) { // a usage error is one line
                EXPECT_EQ(std::count(Shown.begin(), Shown.end(), '\n'), 1) << Shown;
            }
        }
    }
}

} // namespace
