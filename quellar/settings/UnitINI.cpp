/*
 * Keeps the program's settings in an INI file. Construction first writes the default registry
 * servers into a missing file, then Load reads each section into the public members. Numbers are
 * raised to their minimums, relative paths are joined to the program folder, and day counts are
 * held negated. Save writes back only the values the program can change, turning day counts
 * positive again. The destructor calls Save and swallows any failure.
 */
#include "quellar/settings/UnitINI.h"

#include "common/DatabaseUri.h"
#include "common/LibCSV.h"
#include "common/LibConv.h"
#include "common/LibRound.h"
#include "common/LibStr.h"
#include "common/ProgramFolder.h"
#include "common/SettingPath.h"

#include <algorithm>
#include <filesystem>

namespace quellar {

namespace {

constexpr std::string_view kBlanks = " \t";

// An empty folder stays empty; "/opt/q" becomes "/opt/q/", so ReadPath can join a file name by
// plain concatenation.
std::string WithSlash(std::string Folder) {
    if (!Folder.empty() && Folder.back() != '/')
        Folder += '/';
    return Folder;
}

// The error_code form never throws. Only a missing entry gives not_found; a permission error or a
// dangling symlink counts as present, so that file is only read, never seeded.
bool NoFileThere(const std::string& FileName) {
    std::error_code Error;
    const auto Status = std::filesystem::symlink_status(FileName, Error);
    return Status.type() == std::filesystem::file_type::not_found;
}

} // namespace

TINIObj::TINIObj(const std::string& FileName, const std::string& ProgramFolder)
    : File(FileName), Folder(WithSlash(ProgramFolder)) {
    // The servers are written before Load, so LoadLists reads them back as if they had always been
    // in the file.
    if (NoFileThere(FileName))
        WriteRegistryServers();
    Load();
}

TINIObj::TINIObj(const std::string& FileName) : TINIObj(FileName, FolderOfFile(FileName)) {}

TINIObj::~TINIObj() {
    try {
        Save();
    } catch (...) {
        // The program is ending and nobody is left to tell.
    }
}

void TINIObj::WriteRegistryServers() {
    // Entries are numbered "1", "2", ... as a user writes them by hand.
    try {
        // With the six registry servers, the keys are "1" through "6", in array order.
        int Number = 1;
        for (const std::string_view Host : RegistryServers)
            File.WriteString("Servers", IntToText(Number++), Host);
    } catch (const EIniFileError&) {
        // The whole file is written again at the end, where a failure is reported; until
        // then the program runs as with any missing file.
    }
}

void TINIObj::Load() {
    LoadSettings();
    LoadFiles();
    LoadLists();
    LoadCached();
    LoadThreshold();
    LoadConnect();
}

void TINIObj::LoadSettings() {
    ResumeForm = File.ReadBool("Settings", "ResumeForm", false);
    AutoSelect = File.ReadBool("Settings", "AutoSelect", false);
    UseCache = File.ReadBool("Settings", "UseCache", false);
    ResetCache = File.ReadBool("Settings", "ResetCache", false);
    AutoSave = File.ReadInteger("Settings", "AutoSave", 0);
    // Zero stays as "off", while any other value below the least interval is raised: 3 becomes 10,
    // -5 becomes 10, and 15 is kept.
    if (AutoSave != 0 && AutoSave < DefaultAutoSave)
        AutoSave = DefaultAutoSave;
    BlackList = File.ReadBool("Settings", "BlackList", true);
    Parallel = File.ReadBool("Settings", "Parallel", true);
}

// A blank or missing key gives Default. A database URI is returned trimmed and unjoined, an
// absolute path is kept as it is, and any other name is joined to Folder: "c.xdb" becomes
// "/opt/q/c.xdb".
std::string TINIObj::ReadPath(std::string_view Key, const std::string& Default) const {
    const std::string Value = File.ReadString("Files", Key, "");
    if (JTrim(Value, kBlanks).empty())
        return Default;
    // Relative to the program's folder, so that a command run from anywhere finds the same
    // files as the window.
    const std::string Name = PathFromSetting(Value);
    if (IsDatabaseUri(Name))
        return std::string(JTrim(Name, kBlanks));
    return Name.front() == '/' ? Name : Folder + Name;
}

void TINIObj::LoadFiles() {
    DbFileName = ReadPath("DbFileName", Folder + "DbCache.xdb");
    // The empty default means no input file is set until the user names one.
    IPFileName = ReadPath("IPFileName", "");
    RPFileName = ReadPath("RPFileName", Folder + "IPREPORT.TXT");
    BLFileName = ReadPath("BLFileName", Folder + "IPRANGE.TXT");
}

std::vector<std::string> TINIObj::ReadKeyRows(std::string_view Section) const {
    // The store strips one pair of quotes; the key tables split the row at commas only
    // between quoted fields, so the pair goes back on.
    std::vector<std::string> Rows = File.ReadSectionValues(Section);
    // A line "A","B" is read as A","B and rebuilt here as "A","B".
    for (std::string& Row : Rows)
        Row = '"' + Row + '"';
    return Rows;
}

void TINIObj::LoadLists() {
    Servers.clear();
    TCSVList Line;
    // Keys are ignored and file order is kept; a value "whois.arin.net, 43" contributes only
    // "whois.arin.net".
    for (const std::string& Value : File.ReadSectionValues("Servers")) {
        Line.SetCSVLine(Value);
        Servers.push_back(JTrim(Line.Field(0), kBlanks));
    }
    ErrRange = ReadKeyRows("ErrRange");
    Reserved = ReadKeyRows("Reserved");
    Provider = ReadKeyRows("Provider");
    Safe = ReadKeyRows("Safe");
    Warn = ReadKeyRows("Warn");
    IP32 = ReadKeyRows("IP32");
    IPFilter = ReadKeyRows("IPFilter");
    IPBlack = ReadKeyRows("IPBlack");
}

void TINIObj::LoadConnect() {
    Connect.clear();
    BadConnect.clear();
    const std::vector<std::string> Hosts = File.ReadSection("Connect");
    const std::vector<std::string> Values = File.ReadSectionValues("Connect");
    // Names and values are paired by position; if the two lists differ in length, the extra
    // entries of the longer one are dropped.
    for (std::size_t i = 0; i < Hosts.size() && i < Values.size(); ++i) {
        TEndpoint Target;
        if (ParseEndpoint(Values[i], Target))
            Connect.emplace(Hosts[i], std::move(Target)); // the first entry of a host wins
        else
            BadConnect.push_back(Hosts[i] + "=" + Values[i]);
    }
}

int32_t TINIObj::ReadAtLeast(std::string_view Section, std::string_view Key,
                             int32_t Minimum) const {
    // A missing key yields Minimum itself, and a smaller value is raised to it: IPLv1=30 gives 50.
    return std::max(File.ReadInteger(Section, Key, Minimum), Minimum);
}

void TINIObj::LoadCached() {
    // Stored negated: DayDbCached=200 becomes -200, and 90 is first raised to 180, then becomes
    // -180.
    DayDbCached = -ReadAtLeast("Cached", "DayDbCached", MinDayDbCached);
    DayDbExpired = -ReadAtLeast("Cached", "DayDbExpired", MinDayDbExpired);
    DayDbIP32 = -ReadAtLeast("Cached", "DayDbIP32", MinDayDbIP32);
}

void TINIObj::LoadThreshold() {
    TCSVList Rate;
    Rate.SetCSVLine(File.ReadString("Threshold", "IPBlRate", ""));
    // "IPBlRate=14,2.5" gives -30 days (14 is raised to 30) and a minimum of 2.5; a negative rate
    // becomes 0.
    IPBlRateDays = -std::max(Rate.FieldInt(0), MinIPBlRateDays);
    IPBlRateMin = std::max(Rate.FieldFloat(1), 0.0);
    IPLv1 = ReadAtLeast("Threshold", "IPLv1", MinIPLv1);
    IPLv2 = ReadAtLeast("Threshold", "IPLv2", MinIPLv2);
    IP32Lv3 = ReadAtLeast("Threshold", "IP32Lv3", MinIP32Lv3);
    IP32WarnLv3 = ReadAtLeast("Threshold", "IP32WarnLv3", MinIP32WarnLv3);
    IP32WarnAll = ReadAtLeast("Threshold", "IP32WarnAll", MinIP32WarnAll);
}

namespace {

// Day counts are held negative; a member set to INT32_MIN by a caller must not overflow.
int32_t PositiveDays(int32_t Held) {
    // Widening to 64 bits lets INT32_MIN negate to 2147483648, which is then clamped to INT32_MAX.
    const int64_t Days = -static_cast<int64_t>(Held);
    return static_cast<int32_t>(std::clamp<int64_t>(Days, INT32_MIN, INT32_MAX));
}

} // namespace

void TINIObj::Save() {
    File.WriteBool("Settings", "AutoSelect", AutoSelect);
    File.WriteBool("Settings", "UseCache", UseCache);
    File.WriteBool("Settings", "ResetCache", false); // a one-shot request
    File.WriteInteger("Settings", "AutoSave", AutoSave);
    File.WriteBool("Settings", "BlackList", BlackList);
    File.WriteString("Files", "DbFileName", PathToSetting(DbFileName));
    File.WriteString("Files", "IPFileName", PathToSetting(IPFileName));
    File.WriteString("Files", "RPFileName", PathToSetting(RPFileName));
    File.WriteString("Files", "BLFileName", PathToSetting(BLFileName));
    File.WriteInteger("Cached", "DayDbCached", PositiveDays(DayDbCached));
    File.WriteInteger("Cached", "DayDbExpired", PositiveDays(DayDbExpired));
    File.WriteInteger("Cached", "DayDbIP32", PositiveDays(DayDbIP32));
    // Written as "days,rate", the same two CSV fields LoadThreshold parses.
    File.WriteString("Threshold", "IPBlRate",
                     IntToText(PositiveDays(IPBlRateDays)) + "," + FloatToPlainText(IPBlRateMin));
    File.WriteInteger("Threshold", "IPLv1", IPLv1);
    File.WriteInteger("Threshold", "IPLv2", IPLv2);
    File.WriteInteger("Threshold", "IP32Lv3", IP32Lv3);
    File.WriteInteger("Threshold", "IP32WarnLv3", IP32WarnLv3);
    File.WriteInteger("Threshold", "IP32WarnAll", IP32WarnAll);
}

} // namespace quellar
