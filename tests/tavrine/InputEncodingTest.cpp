// Extraction runs over UTF-8 and UTF-16 input: the IP list and the rows read as from the
// Shift_JIS original, a byte-order mark is dropped, and a file that turns out not to be
// UTF-8 keeps every byte of the part that is not. Mail bodies in 7-bit JIS read as the
// Shift_JIS they stand for.
#include "common/CodePage.h"
#include "common/LibDate.h"
#include "common/LibFile.h"
#include "common/Utf8Text.h"
#include "tavrine/InputText.h"
#include "tavrine/RecognizeDate.h"
#include "tavrine/UnitModule.h"
#include "tests/support/ExtractTestKit.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Utf16Bytes.h"

#include <gtest/gtest.h>

using namespace tavrine;

namespace {

// Each test gets its own scratch folder, with the input, output and settings file paths inside it.
class InputEncodingTest : public ::testing::Test {
protected:
    TScratchFolder Folder;
    std::string Input = Folder / "in.txt";
    std::string Output = Folder / "out.csv";
    // Passed with --ini, so the program reads and writes its settings only in the scratch folder.
    std::string Ini = Folder / "Tavrine.INI";

    // The IP list that tavrine-cli writes for Text.
    std::string CliList(const std::string& Text, std::vector<std::string> Options) {
        // The settings file and a fixed today date go before the caller's options, and the input
        // and output paths come last.
        WriteBytes(Input, Text);
        Options.insert(Options.begin(), {"--ini", Ini, "--today", "2004/03/20"});
        Options.push_back(Input);
        Options.push_back(Output);
        const int Code =
            WaitForExit(StartProgram(TAVRINE_CLI, Options, Folder / "stdout", Folder / "stderr"));
        // On a nonzero exit the program's stderr is shown with the failure; the list is read
        // either way.
        EXPECT_EQ(Code, 0) << ReadBytes(Folder / "stderr");
        return ReadBytes(Output);
    }

    // The IP list of an in-process run that reads the input BlockBytes at a time.
    std::string List(const std::string& Text, std::size_t BlockBytes) {
        WriteBytes(Input, Text);
        TExtractConditions Conditions;
        // Two workers, so the blocks are split across threads.
        Conditions.Workers = 2;
        Conditions.BlockBytes = BlockBytes;
        Tm_Month_List Months;
        Tt_Data_List Rows;
        TQuietContext Context;
        EXPECT_EQ(ExtractAddresses(Input, Output, Conditions, Months, Rows, Context),
                  ResultCodeNumber(TResultCode::Finished));
        return ReadBytes(Output);
    }
};

// The expected list is a fixture file or, when Expected is null, the list the program writes for
// the Shift_JIS original itself. The UTF-8 text, with a byte-order mark where Bom says so, must
// give the same bytes. The options use both the separate and the "=" forms.
TEST_F(InputEncodingTest, Utf8FilesGiveTheListOfTheirShiftJisOriginal) {
    const struct {
        const char* Name;
        std::string Original; // Shift_JIS
        std::vector<std::string> Options;
        const char* Expected;
        bool Bom;
    } Cases[] = {
        {"mail, Japanese line condition",
         "mail.txt",
         {"--line-condition", "ＩＰアドレス|^Subject: 未承諾", "--date-condition", MonthDate,
          "--level", "0"},
         nullptr,
         false},
        {"mail, relay lines",
         "mail.txt",
         {"--line-condition", "^Received: from", "--date-condition", MonthDate, "--level", "1"},
         "mail_level1.csv",
         false},
        {"log with a byte-order mark and dates at the start of lines",
         "log.txt",
         {"--line-condition=", "--date-condition=^[0-9]{4}[/-][0-9]+[/-][0-9]+", "--level=0"},
         "log.csv",
         true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Sjis = ReadBytes(Fixtures + "/" + C.Original);
        const std::string Expected =
            C.Expected ? ReadBytes(Fixtures + "/" + C.Expected) : CliList(Sjis, C.Options);
        ASSERT_FALSE(Expected.empty());
        const std::string Utf8 = (C.Bom ? std::string(Utf8Bom) : "") + SjisToUtf8(Sjis);
        EXPECT_EQ(CliList(Utf8, C.Options), Expected);
    }
}

// Each original is written as UTF-16 in both byte orders and must give the program's list for the
// Shift_JIS original.
TEST_F(InputEncodingTest, Utf16FilesGiveTheListOfTheirShiftJisOriginal) {
    const struct {
        const char* Original; // Shift_JIS
        std::vector<std::string> Options;
    } Cases[] = {
        {"mail.txt",
         {"--line-condition", "^Received: from", "--date-condition", MonthDate, "--level", "1"}},
        {"log.txt",
         {"--line-condition=", "--date-condition=^[0-9]{4}[/-][0-9]+[/-][0-9]+", "--level=0"}},
    };
    for (const auto& C : Cases) {
        const std::string Sjis = ReadBytes(Fixtures + "/" + C.Original);
        const std::string Expected = CliList(Sjis, C.Options);
        // At least one row, so the comparison is never between two empty lists.
        ASSERT_NE(Expected.find("\r\n"), std::string::npos) << C.Original;
        for (const bool BigEndian : {false, true}) {
            SCOPED_TRACE(std::string(C.Original) + (BigEndian ? " big-endian" : " little-endian"));
            const std::string Utf16 = Utf16FileBytes(SjisToUtf16(Sjis), BigEndian);
            EXPECT_EQ(CliList(Utf16, C.Options), Expected);
            // Blocks of a few bytes cut the text anywhere; the list stays the same.
            EXPECT_EQ(List(Utf16, 40), List(Sjis, 40));
        }
    }
}

// 窺窺窺院 in JIS is the bytes "1.1.1.1!" between two escapes: no address.
TEST_F(InputEncodingTest, MailBodiesInJisGiveNoPhantomRowsAndTheirTextInShiftJis) {
    // With empty line and date conditions at level 0 every line is searched. Only two rows are
    // expected: the relay line's address, and the one after the JIS text, whose detail is written
    // in Shift_JIS.
    const std::string Text = "Received: from a ([192.0.2.1])\r\n"
                             "\r\n"
                             "\x1b$B1.1.1.1!\x1b(B\r\n"
                             "\x1b$BF|K\\\x1b(J 192.0.2.9\r\n"
                             "\x1b$@1.1.1.1!\n";
    const std::string List =
        CliList(Text, {"--line-condition", "", "--date-condition", "", "--level", "0"});
    EXPECT_EQ(List, "192.0.2.1,,\"Received: from a ([192.0.2.1])\"\r\n"
                    "192.0.2.9,,\"" +
                        Sjis("日本") + " 192.0.2.9\"\r\n");
}

TEST_F(InputEncodingTest, AJapaneseConditionFindsUtf8JapaneseLines) {
    // The same Japanese text is in the condition and in the first line. Only that line is listed,
    // with its detail in Shift_JIS.
    const std::string Text = "Subject: ＩＰアドレス 192.0.2.99\r\nSubject: other 192.0.2.98\r\n";
    const std::string List =
        CliList(Text, {"--line-condition", "ＩＰアドレス", "--date-condition", "", "--level", "0"});
    EXPECT_EQ(List, "192.0.2.99,,\"" + Sjis("Subject: ＩＰアドレス 192.0.2.99") + "\"\r\n");
}

// The file is judged on its first block, so the lines that follow it decide nothing.
TEST_F(InputEncodingTest, AFileThatStopsBeingUtf8KeepsTheBytesOfTheRest) {
    // Pad moves the later lines beyond the first 40-byte block, so they take no part in judging
    // the encoding.
    const std::string Pad = "padding line to fill the first block\n";
    const std::string Jp = Sjis("本文"); // not UTF-8
    const struct {
        const char* Name;
        std::string Text;
        std::string List;
    } Cases[] = {
        {"UTF-8, then a Shift_JIS line, then UTF-8 again",
         "日本 10.0.0.1\n" + Pad + Jp + " 10.0.0.2\n日本 10.0.0.3\n",
         "10.0.0.1,,\"" + Sjis("日本") + " 10.0.0.1\"\r\n" + //
             "10.0.0.2,,\"" + Jp + " 10.0.0.2\"\r\n" +       //
             "10.0.0.3,,\"日本 10.0.0.3\"\r\n"},
        {"Shift_JIS whose first block happens to be UTF-8",
         "\xC3\xBD 10.0.0.1\n" + Pad + Jp + " 10.0.0.2\n", // ﾃｽ reads as ý
         "10.0.0.1,,\"? 10.0.0.1\"\r\n"
         "10.0.0.2,,\"" +
             Jp + " 10.0.0.2\"\r\n"},
        {"Shift_JIS from the first block", Jp + " 10.0.0.1\n" + Pad + "日本 10.0.0.2\n",
         "10.0.0.1,,\"" + Jp + " 10.0.0.1\"\r\n" + //
             "10.0.0.2,,\"日本 10.0.0.2\"\r\n"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(List(C.Text, 40), C.List);
    }
}

// One-byte blocks spread the mark over three reads. A mark alone gives no line, and a mark after
// the first line is kept as text.
TEST(TInputTextEncoding, AByteOrderMarkIsDroppedOnlyAtTheStart) {
    const std::string Bom(Utf8Bom);
    const struct {
        std::string Text;
        std::vector<std::string> Lines;
    } Cases[] = {
        {Bom, {}},
        {Bom + "\n", {""}},
        {Bom + "a\r\nb", {"a", "b"}},
        {"a\n" + Bom + "b", {"a", Bom + "b"}}, // not at the start: text
    };
    TScratchFolder Folder;
    const std::string Name = Folder / "bom.txt";
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Text));
        WriteBytes(Name, C.Text);
        TInputText Input(Name, 1);
        std::vector<std::string> Lines;
        std::string_view Line;
        while (Input.NextLine(Line))
            Lines.emplace_back(Line);
        EXPECT_EQ(Lines, C.Lines);
    }
}

} // namespace
