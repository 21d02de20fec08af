// A settings file as either program reads it, through the INI store and both settings
// objects. What a settings object saves it must read back as it was: a value that
// changes on every start would drift away from what the user set.
#include "common/IniFile.h"
#include "fuzz/FuzzKit.h"
#include "quellar/settings/UnitINI.h"
#include "tavrine/UnitINI.h"

#include <string>
#include <vector>

using fuzzkit::Require;

namespace {

// The values of Quellar's settings that its Save writes and its Load reads.
std::vector<long long> Saved(const quellar::TINIObj& S) {
    return {S.AutoSelect,   S.UseCache,    S.AutoSave,     S.BlackList, S.DayDbCached,
            S.DayDbExpired, S.DayDbIP32,   S.IPBlRateDays, S.IPLv1,     S.IPLv2,
            S.IP32Lv3,      S.IP32WarnLv3, S.IP32WarnAll};
}

void ReadStore(const std::string& FileName) {
    const TIniFile File(FileName);
    for (const char* Section : {"Settings", "Servers", "Connect", "IPBlack", ""}) {
        File.ReadSection(Section);
        File.ReadSectionValues(Section);
        File.ReadInteger(Section, "AutoSave", 7);
        File.ReadBool(Section, "UseCache", false);
        File.ValueExists(Section, "");
    }
}

void QuellarSettings(const std::string& FileName) {
    std::vector<long long> First;
    {
        quellar::TINIObj Settings(FileName, fuzzkit::ScratchFolder());
        Settings.Save();
        First = Saved(Settings);
    }
    const quellar::TINIObj Again(FileName, fuzzkit::ScratchFolder());
    Require(Saved(Again) == First, "Quellar's settings read back other values than it saved");
}

void TavrineSettings(const std::string& FileName) {
    int Level;
    std::vector<std::string> Lines, Dates;
    {
        tavrine::TINIObj Settings(FileName, fuzzkit::ScratchFolder());
        Settings.Save();
        Level = Settings.ReceivedLvl;
        Lines = Settings.RegExpIP;
        Dates = Settings.RegExpYMD;
    }
    const tavrine::TINIObj Again(FileName, fuzzkit::ScratchFolder());
    Require(Again.ReceivedLvl == Level, "Tavrine's level reads back otherwise");
    Require(Again.RegExpIP == Lines && Again.RegExpYMD == Dates,
            "Tavrine's pattern histories read back otherwise");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    const std::string FileName = fuzzkit::ScratchFile("settings.ini");
    try {
        fuzzkit::WriteFile(FileName, fuzzkit::AsText(Data, Size));
        ReadStore(FileName);
        QuellarSettings(FileName);
        fuzzkit::WriteFile(FileName, fuzzkit::AsText(Data, Size));
        TavrineSettings(FileName);
    } catch (const EIniFileError&) {
        fuzzkit::Broken("a settings file in a writable folder cannot be written");
    }
    return 0;
}
