/*
 * Tests TINIObj, the settings object, and where its file is found. The object reads the file when
 * constructed; Save, and also destruction, writes it back. Coverage: defaults for a missing file,
 * every key read, Save rewriting history sections while keeping other text, and histories and file
 * names written by Save reading back unchanged. ResolveSettingsFile's order of places and
 * FolderOfFile are checked last.
 */
#include "tavrine/UnitINI.h"

#include "common/CodePage.h"
#include "common/LibFile.h"
#include "common/ProgramFolder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrine;

namespace {

class TINIObjTest : public ::testing::Test {
protected:
    std::string Folder = TempDirectory();
    // A fresh name in the temporary folder; TearDown removes the file after every test.
    std::string Name = MakeTempFileName(Folder, "Tavrine", ".INI");
    void TearDown() override { ::unlink(Name.c_str()); }
};

TEST_F(TINIObjTest, MissingFileGivesDefaults) {
    ::unlink(Name.c_str());
    TINIObj Settings(Name, "/prog/");
    EXPECT_FALSE(Settings.ResumeForm);
    EXPECT_EQ(Settings.ReceivedLvl, 0);
    EXPECT_TRUE(Settings.RegExpIP.empty());
    EXPECT_TRUE(Settings.RegExpYMD.empty());
    EXPECT_EQ(Settings.RPFileName, "");
    EXPECT_EQ(Settings.IPFileName, "/prog/IPLIST.TXT");
}

TEST_F(TINIObjTest, ReadsEveryKey) {
    // History keys of any name are read in file order, Value1 before "anything", and surrounding
    // quotes are stripped. The file name is written in Shift_JIS but read back in the source's
    // encoding. A program folder without a trailing slash still gives "/prog/IPLIST.TXT".
    WriteBytes(Name, "[Settings]\r\nResumeForm=1\r\nReceivedLvl=7\r\n"
                     "[RegExpIP]\r\nValue1=newest\r\nanything=\"older\"\r\n"
                     "[RegExpYMD]\r\nValue0=" +
                         Sjis("日付") +
                         "\r\n"
                         "[Files]\r\nRPFileName=" +
                         Sjis("/data/受信.txt") + "\r\nIPFileName=   \r\n");
    TINIObj Settings(Name, "/prog");
    EXPECT_TRUE(Settings.ResumeForm);
    EXPECT_EQ(Settings.ReceivedLvl, 7); // taken as it is; the level box decides
    EXPECT_EQ(Settings.RegExpIP, (std::vector<std::string>{"newest", "older"}));
    EXPECT_EQ(Settings.RegExpYMD, (std::vector<std::string>{Sjis("日付")}));
    EXPECT_EQ(Settings.RPFileName, "/data/受信.txt");
    EXPECT_EQ(Settings.IPFileName, "/prog/IPLIST.TXT"); // blank reads as the default
}

TEST_F(TINIObjTest, WritesHistoriesAfresh) {
    // Save keeps the comment and the unrelated section but replaces the old history keys with
    // Value0, Value1 and so on in list order. The default IPFileName is written out explicitly. A
    // second object with another program folder reads the saved values.
    WriteBytes(Name, "; kept\r\n[RegExpIP]\r\nold=x\r\nValue7=y\r\n[Other]\r\nk=v\r\n");
    {
        TINIObj Settings(Name, "/prog/");
        Settings.RegExpIP = {"a", Sjis("受信")};
        Settings.ReceivedLvl = 2;
        Settings.RPFileName = "/data/受信.txt";
        Settings.Save();
    }
    const std::string Text = ReadBytes(Name);
    EXPECT_NE(Text.find("; kept"), std::string::npos);
    EXPECT_NE(Text.find("[Other]\r\nk=v"), std::string::npos);
    EXPECT_EQ(Text.find("old=x"), std::string::npos);
    EXPECT_EQ(Text.find("Value7"), std::string::npos);
    EXPECT_NE(Text.find("Value0=a\r\nValue1=" + Sjis("受信")), std::string::npos);
    EXPECT_NE(Text.find("ReceivedLvl=2"), std::string::npos);
    EXPECT_NE(Text.find("RPFileName=" + Sjis("/data/受信.txt")), std::string::npos);
    EXPECT_NE(Text.find("IPFileName=/prog/IPLIST.TXT"), std::string::npos);
    TINIObj Again(Name, "/elsewhere/");
    EXPECT_EQ(Again.RegExpIP, (std::vector<std::string>{"a", Sjis("受信")}));
    EXPECT_EQ(Again.RPFileName, "/data/受信.txt");
}

// What Save writes reads back the same, whatever another editor left in the file: a
// second copy of a history's section, a CR inside a line, quotes that are the pattern's own.
TEST_F(TINIObjTest, SavedHistoriesReadBackAsTheyWere) {
    // A history section given twice, a CR inside a value, and doubled quotes that belong to the
    // pattern.
    const std::string Cases[] = {
        "[RegExpYMD]\r\n1=\"a\"\r\n[RegExpYMD]\r\n1=old\r\n",
        "[RegExpIP]\r\n0=\r\"\r\n",
        "[RegExpIP]\r\n0=\"\"quoted\"\"\r\n1=\" blank \"\r\n",
    };
    for (const std::string& Text : Cases) {
        SCOPED_TRACE(Text);
        WriteBytes(Name, Text);
        std::vector<std::string> Lines, Dates;
        {
            TINIObj Settings(Name, "/prog/");
            Lines = Settings.RegExpIP;
            Dates = Settings.RegExpYMD;
        }
        const TINIObj Again(Name, "/prog/");
        EXPECT_EQ(Again.RegExpIP, Lines);
        EXPECT_EQ(Again.RegExpYMD, Dates);
    }
}

TEST_F(TINIObjTest, DestructionWritesTheSettings) {
    ::unlink(Name.c_str());
    {
        // No Save call: leaving the scope writes the file.
        TINIObj Settings(Name, "/prog/");
        Settings.RegExpYMD = {"d"};
    }
    EXPECT_NE(ReadBytes(Name).find("[RegExpYMD]\r\nValue0=d"), std::string::npos);
}

// The folders a user names may hold characters that Shift_JIS lacks; the next run must
// offer the same files, not names with "?" in them.
TEST(SettingsFileNames, NamesShiftJisLacksReadBackAsTheSameBytes) {
    TScratchFolder Scratch;
    // The folder and the output name hold "ü" and "é" as UTF-8 bytes, which Shift_JIS cannot hold;
    // the names must come back byte for byte.
    const std::string Folder = Scratch / "M\xC3\xBCller/";
    ASSERT_EQ(::mkdir(Folder.c_str(), 0700), 0);
    const std::string IniName = Folder + "Tavrine.INI";
    const std::string Output = "/home/u/T\xC3\xA9l\xC3\xA9"
                               "chargements/IPLIST.TXT";
    {
        TINIObj Settings(IniName, Folder);
        EXPECT_EQ(Settings.IPFileName, Folder + "IPLIST.TXT");
        Settings.RPFileName = Folder + "mail.txt";
        Settings.IPFileName = Output;
    }
    TINIObj Again(IniName, Folder);
    EXPECT_EQ(Again.RPFileName, Folder + "mail.txt");
    EXPECT_EQ(Again.IPFileName, Output);
}

class SettingsPlacesTest : public ::testing::Test {
protected:
    TScratchFolder Folder;
    std::string Root = Folder.Name();
};

TEST_F(SettingsPlacesTest, ChoosesTheSettingsFile) {
    const std::string Exe = Root + "/bin";
    ::mkdir(Exe.c_str(), 0755);
    // Order: an explicit name wins. The program folder is used only when the file already exists
    // there. Otherwise the file goes under ConfigHome in a folder named by the lowercase program
    // name, and that folder is created. A relative ConfigHome is ignored in favour of
    // Home/.config, and with no home the result is empty.
    TSettingsPlaces Places{Exe, Root + "/config", Root + "/home"};
    EXPECT_EQ(ResolveSettingsFile("Tavrine", "/x/My.INI", Places), "/x/My.INI");
    // A writable program folder without the file is no portable install.
    EXPECT_EQ(ResolveSettingsFile("Tavrine", "", Places), Root + "/config/tavrine/Tavrine.INI");
    struct stat Info;
    EXPECT_EQ(::stat((Root + "/config/tavrine").c_str(), &Info), 0);
    WriteBytes(Exe + "/Tavrine.INI", "[Settings]\r\n");
    EXPECT_EQ(ResolveSettingsFile("Tavrine", "", Places), Exe + "/Tavrine.INI");
    EXPECT_EQ(ResolveSettingsFile("Quellar", "", Places), Root + "/config/quellar/Quellar.INI");
    Places.ExecutableFolder = Root + "/missing";
    EXPECT_EQ(ResolveSettingsFile("Tavrine", "", Places), Root + "/config/tavrine/Tavrine.INI");
    Places.ConfigHome = "relative/ignored";
    EXPECT_EQ(ResolveSettingsFile("Quellar", "", Places),
              Root + "/home/.config/quellar/Quellar.INI");
    Places.Home.clear();
    EXPECT_EQ(ResolveSettingsFile("Quellar", "", Places), "");
}

TEST(ProgramFolder, FolderOfFile) {
    // The folder keeps its trailing slash, and a bare name gives "./".
    EXPECT_EQ(FolderOfFile("/a/b/Tavrine.INI"), "/a/b/");
    EXPECT_EQ(FolderOfFile("/Tavrine.INI"), "/");
    EXPECT_EQ(FolderOfFile("Tavrine.INI"), "./");
}

} // namespace
