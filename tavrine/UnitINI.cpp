/*
 * Loads every setting into public fields when constructed and writes them back in Save, which the
 * destructor also calls. File names pass through PathFromSetting when read and PathToSetting when
 * written, and each history is rewritten whole, one key per entry. ResumeForm is read here, but
 * Save does not write it.
 */
#include "tavrine/UnitINI.h"

#include "common/LibStr.h"
#include "common/SettingPath.h"

#include <cstdio>

namespace tavrine {

TINIObj::TINIObj(const std::string& FileName, const std::string& ProgramFolder) : File(FileName) {
    ResumeForm = File.ReadBool("Settings", "ResumeForm", false);
    ReceivedLvl = File.ReadInteger("Settings", "ReceivedLvl", 0);
    RegExpIP = File.ReadSectionValues("RegExpIP");
    RegExpYMD = File.ReadSectionValues("RegExpYMD");
    RPFileName = ReadPath("RPFileName", "");
    std::string Folder = ProgramFolder;
    // An empty folder leaves the default as the bare name IPLIST.TXT.
    if (!Folder.empty() && Folder.back() != '/')
        Folder += '/';
    IPFileName = ReadPath("IPFileName", Folder + "IPLIST.TXT");
}

TINIObj::~TINIObj() {
    try {
        Save();
    } catch (...) {
        // The window has gone; there is nobody left to tell.
    }
}

std::string TINIObj::ReadPath(const char* Key, const std::string& Default) const {
    const std::string Value = File.ReadString("Files", Key, "");
    // A value of nothing but spaces counts as unset.
    if (JTrim(Value, " ").empty())
        return Default;
    return PathFromSetting(Value);
}

void TINIObj::WriteHistory(const char* Section, const std::vector<std::string>& History) {
    // Erased first so that a history shorter than the one in the file leaves no stale keys after
    // Value0, Value1 and so on.
    File.EraseSection(Section);
    for (std::size_t i = 0; i < History.size(); ++i) {
        char Key[32];
        std::snprintf(Key, sizeof Key, "Value%zu", i);
        File.WriteString(Section, Key, History[i]);
    }
}

void TINIObj::Save() {
    File.WriteInteger("Settings", "ReceivedLvl", ReceivedLvl);
    WriteHistory("RegExpIP", RegExpIP);
    WriteHistory("RegExpYMD", RegExpYMD);
    File.WriteString("Files", "RPFileName", PathToSetting(RPFileName));
    File.WriteString("Files", "IPFileName", PathToSetting(IPFileName));
}

} // namespace tavrine
