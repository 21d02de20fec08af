/*
 * Tests of the settings file reader and writer. Reads fall back to the default, names match
 * without regard to letter case, values lose blanks and one pair of quotes, integers are kept
 * within 32 bits, and a write changes one line and keeps the rest. A failed write raises
 * EIniFileError naming the file. Each test gets a new file name from SetUp, and TearDown removes
 * the file. Write and Contents put bytes in and take them out without TIniFile, so a test can
 * change the file under a TIniFile it already holds.
 */
#include "common/IniFile.h"

#include "common/CodePage.h"
#include "common/LibFile.h"
#include "tests/support/FileBytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty name means no temporary name was made, and every test would then work on an
        // empty path, so setup stops here.
        Path = MakeTempFileName(TempDirectory(), "ini", ".INI");
        ASSERT_FALSE(Path.empty());
    }
    void TearDown() override { std::remove(Path.c_str()); }

    void Write(const std::string& Text) { WriteBytes(Path, Text); }
    std::string Contents() const { return ReadBytes(Path); }

    std::string Path;
};

TEST_F(IniFileTest, MissingFileSectionOrKeyReadsTheDefault) {
    // Ini is made over a missing file. The later Write shows that the same object reads the file
    // once it is there, and that a key missing from an existing section still reads the default.
    std::remove(Path.c_str());
    TIniFile Ini(Path);
    EXPECT_EQ(Ini.ReadString("Files", "IPFileName", "def"), "def");
    EXPECT_EQ(Ini.ReadInteger("Settings", "AutoSave", 7), 7);
    EXPECT_TRUE(Ini.ReadBool("Settings", "BlackList", true));
    EXPECT_TRUE(Ini.ReadSectionValues("Servers").empty());
    EXPECT_FALSE(Ini.SectionExists("Settings"));

    Write("[Settings]\r\nOther=1\r\n");
    EXPECT_EQ(Ini.ReadInteger("Settings", "AutoSave", 7), 7);
    EXPECT_EQ(Ini.ReadInteger("Missing", "Other", 3), 3);
}

// Files written on this system end their lines with LF alone.
TEST_F(IniFileTest, ValuesLoseBlanksAndOnePairOfEnclosingQuotes) {
    for (const std::string End : {"\r\n", "\n"}) {
        SCOPED_TRACE(End == "\n" ? "LF" : "CR LF");
        // Every line end is the same one, so only the quoting rules differ between keys. "twice"
        // loses only the outer pair of quotes. "open" and "lone" keep their quote because it has
        // no partner.
        Write("[S]" + End + "plain = a b " + End + "quoted=\"x,y\"" + End + "twice=\"\"z\"\"" +
              End + "open=\"abc" + End + "lone=\"" + End + "inner=\" kept \"" + End + "empty=\"\"" +
              End);
        const TIniFile Ini(Path);
        const std::pair<const char*, const char*> Cases[] = {
            {"plain", "a b"}, {"quoted", "x,y"},   {"twice", "\"z\""}, {"open", "\"abc"},
            {"lone", "\""},   {"inner", " kept "}, {"empty", ""},
        };
        for (const auto& [Key, Expected] : Cases) {
            SCOPED_TRACE(Key);
            EXPECT_EQ(Ini.ReadString("S", Key, "default"), Expected);
        }
    }
}

TEST_F(IniFileTest, NamesAreFoundRegardlessOfLetterCaseButNotAcrossDoubleByteCharacters) {
    // 0x83 0x41 and 0x83 0x61 are two different katakana; their trail bytes are 'A' and 'a'.
    Write("[Settings]\r\nAutoSave=15\r\n[K]\r\n\x83\x41=first\r\n");
    const TIniFile Ini(Path);
    EXPECT_EQ(Ini.ReadInteger("SETTINGS", "autosave", 0), 15);
    EXPECT_EQ(Ini.ReadString("k", "\x83\x41", ""), "first");
    EXPECT_EQ(Ini.ReadString("k", "\x83\x61", "none"), "none");
}

TEST_F(IniFileTest, IntegersAreDecimalOrHexadecimalElseTheDefault) {
    // "0xFFFFFFFF" is 4294967295, which as 32 bits reads -1. Decimal "2147483648" is one past
    // INT32_MAX, so it falls back to -99, as "99999999999" does.
    const std::pair<const char*, int32_t> Cases[] = {
        {"42", 42},
        {"-5", -5},
        {"+7", 7},
        {"0x1F", 31},
        {"0X10", 16},
        {"0xFFFFFFFF", -1},
        {"12a", -99},
        {"", -99},
        {"0x", -99},
        {"4.5", -99},
        {"99999999999", -99},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", -99},
    };
    for (const auto& [Text, Expected] : Cases) {
        SCOPED_TRACE(Text);
        Write(std::string("[S]\r\nK=") + Text + "\r\n");
        EXPECT_EQ(TIniFile(Path).ReadInteger("S", "K", -99), Expected);
    }
}

TEST_F(IniFileTest, WritingChangesOnlyItsOwnLine) {
    Write("; "
          "comment\r\n[Settings]\r\nResumeForm=1\r\nAutoSave=5\r\n\r\n[Forms]\r\n1024x768.FrmMain="
          "0,1,2,3,4\r\n");
    TIniFile Ini(Path);
    // The existing line is found without regard to case and takes the key as spelt in this call,
    // AUTOSAVE. The new BlackList goes at the end of its section, before the blank line. The
    // missing section Files is added at the end of the file.
    Ini.WriteInteger("settings", "AUTOSAVE", 10);
    Ini.WriteBool("Settings", "BlackList", true);
    Ini.WriteString("Files", "IPFileName", "/tmp/x.txt");
    EXPECT_EQ(Contents(),
              "; comment\r\n[Settings]\r\nResumeForm=1\r\nAUTOSAVE=10\r\nBlackList=1\r\n\r\n"
              "[Forms]\r\n1024x768.FrmMain=0,1,2,3,4\r\n[Files]\r\nIPFileName=/tmp/x.txt\r\n");
    EXPECT_EQ(TIniFile(Path).ReadInteger("Settings", "AutoSave", 0), 10);
}

TEST_F(IniFileTest, AValueCannotAddLinesToTheFile) {
    TIniFile Ini(Path);
    // CR and LF each become one blank, so "\r\n" gives two and no new section line appears.
    Ini.WriteString("S", "K", "one\r\n[Other]\nX=1");
    EXPECT_FALSE(Ini.SectionExists("Other"));
    EXPECT_EQ(Ini.ReadString("S", "K", ""), "one  [Other] X=1");
}

// A file from another editor may hold a CR or a NUL inside a line. Each reads as the blank
// a write makes of it, so that a value saved as it was read reads back the same.
TEST_F(IniFileTest, ACarriageReturnOrNulInsideALineReadsAsTheBlankAWriteMakes) {
    // The length is given because the text holds a NUL, and the string would otherwise end there.
    // The bytes add up to 5, 6, 7 and 8 for the four lines, 26 in all.
    Write(std::string("[S]\r\nA=\r\"\r\nB=x\ry\r\nC=1\0 2\r\n", 26));
    TIniFile Ini(Path);
    const std::pair<const char*, const char*> Cases[] = {{"A", "\""}, {"B", "x y"}, {"C", "1  2"}};
    for (const auto& [Key, Expected] : Cases) {
        SCOPED_TRACE(Key);
        const std::string Read = Ini.ReadString("S", Key, "default");
        EXPECT_EQ(Read, Expected);
        // The value is written back as it was read, and a new TIniFile reads it again, so the
        // blank a write makes and the blank a read makes must agree.
        Ini.WriteString("S", Key, Read);
        EXPECT_EQ(TIniFile(Path).ReadString("S", Key, "default"), Read);
    }
}

// Reading takes blanks off a value's ends and one pair of enclosing quotes: a value that
// has either of its own is written in quotes, or a pattern such as "\"abc\"" in a
// history would come back without them.
TEST_F(IniFileTest, AValueReadsBackAsItWasWritten) {
    const struct {
        const char* Value;
        const char* Line; // as the file holds it
    } Cases[] = {
        {"plain", "K=plain"},
        {" lead", "K=\" lead\""},
        {"trail\t", "K=\"trail\t\""},
        {"\"q\"", "K=\"\"q\"\""},
        {"\"", "K=\""},
        {"a\"b\"", "K=a\"b\""},
        {"", "K="},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Value);
        // The file is removed at the end of each case, so each write starts a file with one
        // section and one line.
        TIniFile Ini(Path);
        Ini.WriteString("S", "K", Case.Value);
        EXPECT_EQ(Contents(), std::string("[S]\r\n") + Case.Line + "\r\n");
        EXPECT_EQ(TIniFile(Path).ReadString("S", "K", "default"), Case.Value);
        std::remove(Path.c_str());
    }
}

TEST_F(IniFileTest, SectionsReadAsEntriesInFileOrderAndEraseWholly) {
    Write("[RegExpIP]\r\nValue0=\"^Received\"\r\n; note\r\nValue1=b\r\nnot an "
          "entry\r\nValue2=\r\n[Next]\r\nA=1\r\n");
    TIniFile Ini(Path);
    // Comment lines and lines without '=' are skipped. An empty value still counts as an entry.
    EXPECT_EQ(Ini.ReadSectionValues("regexpip"), (std::vector<std::string>{"^Received", "b", ""}));
    EXPECT_EQ(Ini.ReadSection("RegExpIP"),
              (std::vector<std::string>{"Value0", "Value1", "Value2"}));

    Ini.EraseSection("RegExpIP");
    Ini.WriteString("RegExpIP", "Value0", "new");
    Ini.DeleteKey("Next", "A");
    // The rewritten section goes to the end of the file. Deleting the only key of Next leaves its
    // header in place.
    EXPECT_EQ(Contents(), "[Next]\r\n[RegExpIP]\r\nValue0=new\r\n");
}

// Reading finds the first section of a name; erasing takes every one, so that a section
// written after the erase is the only one, not a second one behind an old copy.
TEST_F(IniFileTest, ErasingASectionTakesEveryCopyOfIt) {
    Write("[H]\r\nValue0=a\r\n[Other]\r\nk=v\r\n[h]\r\nValue0=old\r\nValue1=older\r\n");
    TIniFile Ini(Path);
    // The lower-case [h] also matches "H", but reading stops at the first copy.
    EXPECT_EQ(Ini.ReadSectionValues("H"), (std::vector<std::string>{"a"}));
    Ini.EraseSection("H");
    EXPECT_EQ(Contents(), "[Other]\r\nk=v\r\n");
    Ini.WriteString("H", "Value0", "new");
    EXPECT_EQ(TIniFile(Path).ReadSectionValues("H"), (std::vector<std::string>{"new"}));
}

TEST_F(IniFileTest, AChangeMadeByAnotherWriterIsSeen) {
    TIniFile Ini(Path);
    Ini.WriteString("S", "Mine", "1");
    Write("[S]\r\nMine=1\r\nTheirs=2\r\n");
    EXPECT_EQ(Ini.ReadString("S", "Theirs", ""), "2");
    Ini.WriteString("S", "Mine", "3");
    // The rewrite keeps the line that the other writer added.
    EXPECT_EQ(Contents(), "[S]\r\nMine=3\r\nTheirs=2\r\n");
}

TEST_F(IniFileTest, AFileInAMissingFolderCannotBeWritten) {
    TIniFile Missing(TempDirectory() + "no-such-folder/Quellar.INI");
    // The folder does not exist, so the write itself throws. Making the object does not.
    EXPECT_THROW(Missing.WriteString("S", "K", "v"), EIniFileError);
}

TEST_F(IniFileTest, AFailedWriteNamesTheFileAndLeavesItAsItWas) {
    const std::string Missing = TempDirectory() + "no-such-folder/Quellar.INI";
    try {
        TIniFile(Missing).WriteString("S", "K", "v");
        ADD_FAILURE() << "written into a missing folder";
    } catch (const EIniFileError& Error) {
        EXPECT_EQ(std::string(Error.what()), Sjis("設定ファイルに書き込めません。") + Missing +
                                                 " (" + std::strerror(ENOENT) + ")");
    }
    // A folder where the file should be is never replaced.
    std::remove(Path.c_str());
    ASSERT_EQ(::mkdir(Path.c_str(), 0700), 0);
    // The folder stands where the file should be. is_empty shows that nothing was put inside it.
    EXPECT_THROW(TIniFile(Path).WriteString("S", "K", "v"), EIniFileError);
    EXPECT_TRUE(std::filesystem::is_empty(Path));
    ::rmdir(Path.c_str());
}

TEST_F(IniFileTest, ALinkedFileIsWrittenWhereTheLinkLeads) {
    Write("[S]\r\nOld=1\r\n");
    const std::string Link = Path + ".link";
    ASSERT_EQ(::symlink(Path.c_str(), Link.c_str()), 0);
    // The link's target gets the new key. lstat then shows the link is still a link and has not
    // become an ordinary file.
    TIniFile(Link).WriteString("S", "New", "2");
    EXPECT_EQ(Contents(), "[S]\r\nOld=1\r\nNew=2\r\n");
    struct stat Info {};
    EXPECT_EQ(::lstat(Link.c_str(), &Info), 0);
    EXPECT_TRUE(S_ISLNK(Info.st_mode));
    ::unlink(Link.c_str());
}

} // namespace
