/*
 * Tests how settings are read from an INI file, given a program folder, into TINIObj's members,
 * and how they are written back. Each case writes raw text to a scratch file, builds a TINIObj
 * from it and checks the members. It then destroys the object, whose destructor rewrites the file,
 * and reads single keys back through TIniFile. The cases cover defaults, minimum values and day
 * counts held negated, the two-field blacklist rate, keys that are only read, CSV key rows, paths
 * in Shift_JIS and UTF-8, relative paths, save failures, the server list of a new file and the
 * parsing of [Connect].
 */
#include "quellar/settings/UnitINI.h"

#include "common/CodePage.h"
#include "common/IniFile.h"
#include "common/LibCSV.h"
#include "common/LibFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScratchFile.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quellar;

namespace {

// Passed as the program folder, so default and relative file names resolve under it; for example
// the default DbFileName becomes /opt/quellar/DbCache.xdb.
constexpr const char* kFolder = "/opt/quellar/";

class Settings : public ::testing::Test {
protected:
    // One scratch file serves a whole test; looping cases overwrite it through Read before each
    // case.
    TScratchFile File{".INI"};

    // Writes Text as the settings file, reads it, and returns what was read.
    std::unique_ptr<TINIObj> Read(std::string_view Text) {
        // The returned object rewrites the file when destroyed, so callers reset it before
        // checking values with Value.
        File.Write(Text);
        return std::make_unique<TINIObj>(File.Name(), kFolder);
    }
    std::string Value(std::string_view Section, std::string_view Key) {
        // Reads the raw string, with "<missing>" as the default so an absent key is told apart
        // from an empty one.
        return TIniFile(File.Name()).ReadString(Section, Key, "<missing>");
    }
};

// An empty file counts as an existing one, so no server list is added to it.
TEST_F(Settings, EmptyFileGivesDefaultsAndExitWritesEveryKey) {
    auto Ini = Read("");
    EXPECT_FALSE(Ini->ResumeForm);
    EXPECT_FALSE(Ini->AutoSelect);
    EXPECT_FALSE(Ini->UseCache);
    EXPECT_FALSE(Ini->ResetCache);
    EXPECT_EQ(Ini->AutoSave, 0);
    EXPECT_TRUE(Ini->BlackList);
    EXPECT_TRUE(Ini->Parallel);
    EXPECT_EQ(Ini->DbFileName, "/opt/quellar/DbCache.xdb");
    EXPECT_EQ(Ini->IPFileName, "");
    EXPECT_EQ(Ini->RPFileName, "/opt/quellar/IPREPORT.TXT");
    EXPECT_EQ(Ini->BLFileName, "/opt/quellar/IPRANGE.TXT");
    EXPECT_TRUE(Ini->Servers.empty());
    EXPECT_TRUE(Ini->Safe.empty());
    EXPECT_TRUE(Ini->Connect.empty());
    // Day counts are held negated: 180 on disk is -180 in memory, and the written file below shows
    // them positive again.
    EXPECT_EQ(Ini->DayDbCached, -180);
    EXPECT_EQ(Ini->DayDbExpired, -120);
    EXPECT_EQ(Ini->DayDbIP32, -120);
    EXPECT_EQ(Ini->IPBlRateDays, -30);
    EXPECT_EQ(Ini->IPBlRateMin, 0.0);
    EXPECT_EQ(Ini->IPLv1, 50);
    EXPECT_EQ(Ini->IPLv2, 20);
    EXPECT_EQ(Ini->IP32Lv3, 10);
    EXPECT_EQ(Ini->IP32WarnLv3, 5);
    EXPECT_EQ(Ini->IP32WarnAll, 10);
    Ini.reset();
    // ResumeForm and Parallel are absent from the written text because they are only read. The
    // blacklist rate is written as one "days,rate" value.
    EXPECT_EQ(File.Read(), "[Settings]\r\nAutoSelect=0\r\nUseCache=0\r\nResetCache=0\r\n"
                           "AutoSave=0\r\nBlackList=1\r\n"
                           "[Files]\r\nDbFileName=/opt/quellar/DbCache.xdb\r\nIPFileName=\r\n"
                           "RPFileName=/opt/quellar/IPREPORT.TXT\r\n"
                           "BLFileName=/opt/quellar/IPRANGE.TXT\r\n"
                           "[Cached]\r\nDayDbCached=180\r\nDayDbExpired=120\r\nDayDbIP32=120\r\n"
                           "[Threshold]\r\nIPBlRate=30,0\r\nIPLv1=50\r\nIPLv2=20\r\nIP32Lv3=10\r\n"
                           "IP32WarnLv3=5\r\nIP32WarnAll=10\r\n");
}

// AutoSave stays 0 (off), but 5 and -3 are raised to 10. Hex values and quoted numbers are
// accepted, and text that is not a number falls back to the default. A day count of -400 reads as
// below the minimum and becomes 180, not 400.
TEST_F(Settings, NumbersAreRaisedToTheirMinimum) {
    const struct {
        std::string_view Line; // the entry under its section
        // A pointer to a member lets one table check different fields through (*Ini).*Member.
        int32_t TINIObj::*Member;
        int32_t Held;
        std::string_view Section, Key, Written;
    } Cases[] = {
        {"[Settings]\nAutoSave=5", &TINIObj::AutoSave, 10, "Settings", "AutoSave", "10"},
        {"[Settings]\nAutoSave=0", &TINIObj::AutoSave, 0, "Settings", "AutoSave", "0"},
        {"[Settings]\nAutoSave=-3", &TINIObj::AutoSave, 10, "Settings", "AutoSave", "10"},
        {"[Settings]\nAutoSave=15", &TINIObj::AutoSave, 15, "Settings", "AutoSave", "15"},
        {"[Settings]\nAutoSave=0x1E", &TINIObj::AutoSave, 30, "Settings", "AutoSave", "30"},
        {"[Settings]\nAutoSave=soon", &TINIObj::AutoSave, 0, "Settings", "AutoSave", "0"},
        {"[Cached]\nDayDbCached=30", &TINIObj::DayDbCached, -180, "Cached", "DayDbCached", "180"},
        {"[Cached]\nDayDbCached=400", &TINIObj::DayDbCached, -400, "Cached", "DayDbCached", "400"},
        {"[Cached]\nDayDbCached=-400", &TINIObj::DayDbCached, -180, "Cached", "DayDbCached", "180"},
        {"[Cached]\nDayDbExpired=0", &TINIObj::DayDbExpired, -120, "Cached", "DayDbExpired", "120"},
        {"[Cached]\nDayDbIP32=\"200\"", &TINIObj::DayDbIP32, -200, "Cached", "DayDbIP32", "200"},
        {"[Threshold]\nIPLv1=49", &TINIObj::IPLv1, 50, "Threshold", "IPLv1", "50"},
        {"[Threshold]\nIPLv2=0x40", &TINIObj::IPLv2, 64, "Threshold", "IPLv2", "64"},
        {"[Threshold]\nIP32Lv3=x", &TINIObj::IP32Lv3, 10, "Threshold", "IP32Lv3", "10"},
        {"[Threshold]\nIP32WarnLv3=6", &TINIObj::IP32WarnLv3, 6, "Threshold", "IP32WarnLv3", "6"},
        {"[Threshold]\nIP32WarnAll=1", &TINIObj::IP32WarnAll, 10, "Threshold", "IP32WarnAll", "10"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Line));
        auto Ini = Read(Case.Line);
        EXPECT_EQ((*Ini).*Case.Member, Case.Held);
        Ini.reset();
        EXPECT_EQ(Value(Case.Section, Case.Key), Case.Written);
    }
}

// A value without a comma, or with text that is not a number, keeps both defaults. A negative rate
// becomes 0 while its days are kept. "1e3" reads as 13 because the "e" is skipped.
TEST_F(Settings, BlacklistRateHasTwoFields) {
    const struct {
        std::string_view Value;
        int32_t Days;
        double Rate;
        std::string_view Written;
    } Cases[] = {
        {"45,2.5", -45, 2.5, "45,2.5"},
        {"10", -30, 0, "30,0"},
        {"", -30, 0, "30,0"},
        {"abc,xyz", -30, 0, "30,0"},
        {"60,-1", -60, 0, "60,0"},
        {"\"90,0.125\"", -90, 0.125, "90,0.125"},
        {"31 days,1e3", -31, 13, "31,13"}, // lenient: only signs, points and digits count
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Value));
        auto Ini = Read("[Threshold]\nIPBlRate=" + std::string(Case.Value) + "\n");
        EXPECT_EQ(Ini->IPBlRateDays, Case.Days);
        EXPECT_EQ(Ini->IPBlRateMin, Case.Rate);
        Ini.reset();
        EXPECT_EQ(Value("Threshold", "IPBlRate"), Case.Written);
    }
}

// ResetCache is read as 1 but written as 0. Keys and sections the object does not manage, and the
// leading remark, survive the rewrite.
TEST_F(Settings, ResetCacheIsOneShotAndOtherLinesSurvive) {
    auto Ini = Read("; remark\n[Settings]\nResumeForm=1\nResetCache=1\nAutoSelect=1\n"
                    "[Safe]\n1=\"a\"\n[Forms]\nMain.Left=5\n");
    EXPECT_TRUE(Ini->ResetCache);
    EXPECT_TRUE(Ini->ResumeForm);
    EXPECT_TRUE(Ini->AutoSelect);
    Ini->UseCache = true;
    Ini->DayDbCached = -365;
    Ini->DbFileName = "/data/other.xdb";
    Ini.reset();
    EXPECT_EQ(Value("Settings", "ResetCache"), "0");
    EXPECT_EQ(Value("Settings", "ResumeForm"), "1");
    EXPECT_EQ(Value("Settings", "UseCache"), "1");
    EXPECT_EQ(Value("Cached", "DayDbCached"), "365");
    EXPECT_EQ(Value("Files", "DbFileName"), "/data/other.xdb");
    EXPECT_EQ(Value("Forms", "Main.Left"), "5");
    EXPECT_EQ(Value("Safe", "1"), "a");
    // rfind at position 0 checks that the file starts with the remark; its CRLF ending shows the
    // LF input was rewritten.
    EXPECT_EQ(File.Read().rfind("; remark\r\n", 0), 0u);
    // A fresh read after the rewrite no longer sees the reset request.
    EXPECT_FALSE(TINIObj(File.Name(), kFolder).ResetCache);
}

// "Parallel" is on unless the file turns it off, and like "ResumeForm" it is only read:
// the file keeps what the user wrote.
TEST_F(Settings, ParallelIsReadButNeverWritten) {
    auto Ini = Read("[Settings]\nParallel=0\n");
    EXPECT_FALSE(Ini->Parallel);
    Ini->Parallel = true;
    Ini.reset();
    EXPECT_EQ(Value("Settings", "Parallel"), "0");
}

// Each key row is stored as CSV text with every field quoted. The unquoted "key,value" becomes a
// single field, and an empty value becomes "", one empty field.
TEST_F(Settings, KeyRowsGetTheirQuotesBack) {
    auto Ini = Read("[Safe]\n1=\"word\"\n2=\"key\",\"value\"\n3=key,value\n4=\n"
                    "[IPBlack]\n1=\"x\",\"\",\"p\"\n");
    ASSERT_EQ(Ini->Safe.size(), 4u);
    const struct {
        std::string_view Row;
        int Fields;
    } Expected[] = {{"\"word\"", 1}, {"\"key\",\"value\"", 2}, {"\"key,value\"", 1}, {"\"\"", 1}};
    for (std::size_t i = 0; i < Ini->Safe.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Ini->Safe[i], Expected[i].Row);
        TCSVList Split;
        Split.SetCSVLine(Ini->Safe[i]);
        EXPECT_EQ(Split.Count(), Expected[i].Fields);
    }
    EXPECT_EQ(Ini->IPBlack, std::vector<std::string>{"\"x\",\"\",\"p\""});
    // Lists whose sections are absent from the file stay empty.
    for (const auto* List :
         {&Ini->ErrRange, &Ini->Reserved, &Ini->Provider, &Ini->Warn, &Ini->IP32, &Ini->IPFilter})
        EXPECT_TRUE(List->empty());
}

// Each entry keeps only its first CSV field, trimmed. Inside quotes the text is still cut at the
// comma, and an empty entry keeps its place as "".
TEST_F(Settings, ServersTakeTheFirstFieldTrimmed) {
    auto Ini = Read("[Servers]\n1=whois.apnic.net , remark here\n2=\n3=  whois.ripe.net\n"
                    "4=\"whois.arin.net\"\n5=\"whois.lacnic.net, x\"\n");
    EXPECT_EQ(Ini->Servers, (std::vector<std::string>{"whois.apnic.net", "", "whois.ripe.net",
                                                      "whois.arin.net", "whois.lacnic.net"}));
}

// File bytes in Shift_JIS become UTF-8 in memory and are converted back on write. A blank or
// empty-quoted name falls back to its default under kFolder.
TEST_F(Settings, PathsAreUtf8InsideAndShiftJisInTheFile) {
    const std::string SjisPath = Sjis("/データ/キャッシュ.xdb");
    auto Ini = Read("[Files]\nDbFileName=" + SjisPath +
                    "\nRPFileName=   \nBLFileName=\"\"\n"
                    "IPFileName=/in/list.txt\n");
    EXPECT_EQ(Ini->DbFileName, "/データ/キャッシュ.xdb");
    EXPECT_EQ(Ini->RPFileName, "/opt/quellar/IPREPORT.TXT");
    EXPECT_EQ(Ini->BLFileName, "/opt/quellar/IPRANGE.TXT");
    EXPECT_EQ(Ini->IPFileName, "/in/list.txt");
    Ini->BLFileName = "/出力/範囲.txt";
    Ini.reset();
    EXPECT_EQ(Value("Files", "DbFileName"), SjisPath);
    EXPECT_EQ(Value("Files", "BLFileName"), Sjis("/出力/範囲.txt"));
}

// A user's folder may hold characters that Shift_JIS lacks; its files must keep being
// found after the settings were written and read again.
TEST(SettingsPaths, NamesShiftJisLacksReadBackAsTheSameBytes) {
    // The folder name is in UTF-8 with a character that Shift_JIS lacks. Other cases include bytes
    // that are not valid UTF-8. Each name must read back byte for byte.
    TScratchFolder Scratch;
    const std::string Folder = Scratch / "M\xC3\xBCller/";
    ASSERT_EQ(::mkdir(Folder.c_str(), 0700), 0);
    const std::string IniName = Folder + "Quellar.INI";
    const struct {
        const char* Name;
        std::string Path;
    } Cases[] = {
        {"umlaut", Folder + "DbCache.xdb"},
        {"accents", "/home/u/T\xC3\xA9l\xC3\xA9"
                    "chargements/list.txt"},
        {"yen sign", "/data/\xC2\xA5/report.txt"},
        {"no UTF-8", "/data/M\xFCller/range.txt"},
        {"Japanese", "/データ/範囲.txt"},
    };
    {
        // The inner scope makes the destructor write the file before Again reads it. Without a
        // folder argument, the defaults resolve under the settings file's own folder.
        TINIObj Ini(IniName);
        EXPECT_EQ(Ini.DbFileName, Folder + "DbCache.xdb");
        Ini.IPFileName = Cases[1].Path;
        Ini.RPFileName = Cases[2].Path;
        Ini.BLFileName = Cases[3].Path;
    }
    TINIObj Again(IniName);
    const std::string Read[] = {Again.DbFileName, Again.IPFileName, Again.RPFileName,
                                Again.BLFileName};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(Cases[i].Name);
        EXPECT_EQ(Read[i], Cases[i].Path);
    }
    Again.BLFileName = Cases[4].Path;
    // Save writes at once without waiting for the destructor. A name that Shift_JIS can hold is
    // stored converted.
    Again.Save();
    EXPECT_EQ(TIniFile(IniName).ReadString("Files", "BLFileName", ""), Sjis(Cases[4].Path))
        << "a name Shift_JIS holds stays Shift_JIS in the file";
    EXPECT_EQ(TINIObj(IniName).BLFileName, Cases[4].Path);
}

// Relative names are joined to the program folder as they are; "../out.txt" is not resolved.
TEST_F(Settings, RelativePathsAreTakenFromTheProgramsFolder) {
    auto Ini = Read("[Files]\nDbFileName=DbOther.xdb\nIPFileName=in/list.txt\n"
                    "RPFileName=../out.txt\n");
    EXPECT_EQ(Ini->DbFileName, "/opt/quellar/DbOther.xdb");
    EXPECT_EQ(Ini->IPFileName, "/opt/quellar/in/list.txt");
    EXPECT_EQ(Ini->RPFileName, "/opt/quellar/../out.txt");
}

TEST_F(Settings, ProgramFolderDefaultsToTheFolderOfTheFile) {
    File.Write("");
    TINIObj Ini(File.Name());
    // The program folder is everything up to and including the last '/' of the settings file's
    // name.
    const std::string Folder = File.Name().substr(0, File.Name().rfind('/') + 1);
    EXPECT_EQ(Ini.ProgramFolder(), Folder);
    EXPECT_EQ(Ini.DbFileName, Folder + "DbCache.xdb");
}

TEST_F(Settings, SaveReportsAFailureTheDestructorSwallows) {
    // The folder does not exist, so Save throws EIniFileError, while the destructor's write
    // attempt must not throw.
    auto Ini = std::make_unique<TINIObj>(TempDirectory() + "no-such-folder/Quellar.INI", kFolder);
    EXPECT_EQ(Ini->AutoSave, 0);
    EXPECT_THROW(Ini->Save(), EIniFileError);
    EXPECT_NO_THROW(Ini.reset());
}

// Only a file that does not exist yet gets the six registry servers, written at once in the order
// arin, apnic, ripe, lacnic, afrinic, nic.ad.jp.
TEST_F(Settings, ANewFileListsTheRegistriesServersAndAFirstSearchHasThem) {
    const TScratchFolder Scratch;
    const std::string Name = Scratch / "Quellar.INI";
    const std::vector<std::string> Registries = {"whois.arin.net",    "whois.apnic.net",
                                                 "whois.ripe.net",    "whois.lacnic.net",
                                                 "whois.afrinic.net", "whois.nic.ad.jp"};
    {
        TINIObj Ini(Name, kFolder);
        EXPECT_EQ(Ini.Servers, Registries);
        // On disk at once, numbered as a user writes them, before anything else is saved.
        EXPECT_EQ(ReadBytes(Name), "[Servers]\r\n1=whois.arin.net\r\n2=whois.apnic.net\r\n"
                                   "3=whois.ripe.net\r\n4=whois.lacnic.net\r\n"
                                   "5=whois.afrinic.net\r\n6=whois.nic.ad.jp\r\n");
        EXPECT_FALSE(Ini.AutoSelect);
        EXPECT_FALSE(Ini.UseCache);
    }
    // The next start finds them where it left them.
    EXPECT_EQ(TINIObj(Name, kFolder).Servers, Registries);
}

// An existing file, even an empty one or one with an empty [Servers] section, gets no server list.
// Before destruction it stays unchanged, and after destruction it still has no Servers/1 key.
TEST_F(Settings, AnExistingFileGetsNoServersWrittenIntoIt) {
    const struct {
        const char* Name;
        std::string Text;
    } Cases[] = {
        {"empty", ""},
        {"settings only", "[Settings]\r\nAutoSelect=1\r\n; a remark\r\n"},
        {"empty server section", "[Servers]\n[Files]\nIPFileName=list.txt\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        File.Write(Case.Text);
        {
            TINIObj Ini(File.Name(), kFolder);
            EXPECT_TRUE(Ini.Servers.empty());
            EXPECT_EQ(File.Read(), Case.Text); // byte for byte until the end
        }
        EXPECT_EQ(Value("Servers", "1"), "<missing>");
    }
}

TEST_F(Settings, ConnectSectionSkipsMalformedEntries) {
    // An entry without a port gets 43, and a bracketed IPv6 address is stored without its
    // brackets. Port 0 and an unclosed bracket are rejected, and the later upper-case APNIC entry
    // loses to the first one.
    auto Ini = Read("[Connect]\nwhois.apnic.net=127.0.0.1:4343\nwhois.ripe.net=[::1]:4344\n"
                    "whois.arin.net=10.0.0.1\nwhois.bad.net=127.0.0.1:0\nwhois.worse.net=[::1\n"
                    "WHOIS.APNIC.NET=127.0.0.2:1\n");
    ASSERT_EQ(Ini->Connect.size(), 3u);
    const auto Apnic = Ini->Connect.find("Whois.Apnic.Net"); // hosts ignore letter case
    ASSERT_NE(Apnic, Ini->Connect.end());
    EXPECT_EQ(Apnic->second.Address, "127.0.0.1"); // the first entry of a host wins
    EXPECT_EQ(Apnic->second.Port, 4343);
    EXPECT_EQ(Ini->Connect.at("whois.ripe.net").Address, "::1");
    EXPECT_EQ(Ini->Connect.at("whois.ripe.net").Port, 4344);
    EXPECT_EQ(Ini->Connect.at("whois.arin.net").Port, 43);
    EXPECT_EQ(Ini->Connect.count("whois.bad.net"), 0u);
    EXPECT_EQ(Ini->Connect.count("whois.worse.net"), 0u);
}

} // namespace
