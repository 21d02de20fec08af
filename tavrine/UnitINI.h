// The settings of Tavrine: pattern histories, level, last file names, placement switch.
// Kept in a Shift_JIS INI file; file names are UTF-8 here and Shift_JIS in the file.
#pragma once

#include "common/IniFile.h"

#include <string>
#include <vector>

namespace tavrine {

class TINIObj {
public:
    static constexpr int HistoryMax = 20;

    // Reads every setting of FileName (UTF-8); the program's folder gives the default
    // IP list name. A missing file gives all defaults.
    TINIObj(const std::string& FileName, const std::string& ProgramFolder);
    // Writes as Save does; an error is swallowed here (call Save to see it).
    ~TINIObj();
    TINIObj(const TINIObj&) = delete;
    TINIObj& operator=(const TINIObj&) = delete;

    // Writes "ReceivedLvl", both histories, "RPFileName" and "IPFileName", always.
    // Raises EIniFileError when the file cannot be written.
    void Save();

    TIniFile& Ini() { return File; } // for the window placement ("Forms")
    const std::string& FileName() const { return File.FileName(); }

    bool ResumeForm = false;
    int ReceivedLvl = 0;
    std::vector<std::string> RegExpIP;  // line-condition history, newest first (Shift_JIS)
    std::vector<std::string> RegExpYMD; // date-condition history, newest first (Shift_JIS)
    std::string RPFileName;             // last input file (UTF-8)
    std::string IPFileName;             // last output file (UTF-8)

private:
    std::string ReadPath(const char* Key, const std::string& Default) const;
    void WriteHistory(const char* Section, const std::vector<std::string>& History);

    TIniFile File;
};

} // namespace tavrine
