// The settings of Quellar, read once at start and written back at the end. Kept in a
// Shift_JIS INI file; file names are UTF-8 here and Shift_JIS in the file. No Qt: the
// window and the command-line program share it.
#pragma once

#include "common/IniFile.h"
#include "quellar/lookup/Endpoint.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quellar {

class TINIObj {
public:
    static constexpr int DefaultAutoSave = 10; // the least non-zero interval, minutes
    static constexpr int MinDayDbCached = 180;
    static constexpr int MinDayDbExpired = 120;
    static constexpr int MinDayDbIP32 = 120;
    static constexpr int MinIPBlRateDays = 30;
    static constexpr int MinIPLv1 = 50;
    static constexpr int MinIPLv2 = 20;
    static constexpr int MinIP32Lv3 = 10;
    static constexpr int MinIP32WarnLv3 = 5;
    static constexpr int MinIP32WarnAll = 10;
    // The servers a new settings file lists in [Servers], in this order.
    static constexpr std::array<std::string_view, 6> RegistryServers = {
        "whois.arin.net",   "whois.apnic.net",   "whois.ripe.net",
        "whois.lacnic.net", "whois.afrinic.net", "whois.nic.ad.jp"};

    // Reads every setting of FileName (UTF-8). ProgramFolder holds the default files; a
    // missing file gives all defaults and is made at once with the RegistryServers in
    // [Servers], so that a first search has servers to ask. An existing file is only read.
    TINIObj(const std::string& FileName, const std::string& ProgramFolder);
    // The folder of FileName is the program's folder.
    explicit TINIObj(const std::string& FileName);
    // Saves as Save does, swallowing a failure (a destructor must not throw); callers
    // that want to report a failure call Save() themselves first.
    ~TINIObj();
    TINIObj(const TINIObj&) = delete;
    TINIObj& operator=(const TINIObj&) = delete;

    void Load();
    // Writes the changeable values; raises EIniFileError when the file cannot be written.
    void Save();

    TIniFile& Ini() { return File; } // for the window placement ("Forms")
    const std::string& FileName() const { return File.FileName(); }
    const std::string& ProgramFolder() const { return Folder; }

    // Section "Settings"
    bool ResumeForm = false;
    bool AutoSelect = false;
    bool UseCache = false;
    bool ResetCache = false;
    int32_t AutoSave = 0; // minutes, 0 = off
    bool BlackList = true;
    // Bulk runs keep several addresses in flight, each server at its own pace; false: one
    // address at a time. Set by hand in the file, like ResumeForm: never written.
    bool Parallel = true;

    // Section "Files" (UTF-8)
    std::string DbFileName;
    std::string IPFileName;
    std::string RPFileName;
    std::string BLFileName;

    // WHOIS server hosts, first CSV field of each entry, trimmed.
    std::vector<std::string> Servers;
    // Key rows for the key tables, each value back in its double quotes.
    std::vector<std::string> ErrRange, Reserved, Provider, Safe, Warn, IP32, IPFilter, IPBlack;
    // Section "Connect"; malformed entries are left out of Connect and kept, as
    // "host=value", in BadConnect, so that nobody reaches the real host unawares.
    TConnectMap Connect;
    std::vector<std::string> BadConnect;

    // Section "Cached": negative day counts, ready to be added to today.
    int32_t DayDbCached = -MinDayDbCached;
    int32_t DayDbExpired = -MinDayDbExpired;
    int32_t DayDbIP32 = -MinDayDbIP32;

    // Section "Threshold"
    int32_t IPBlRateDays = -MinIPBlRateDays; // negative, as the day counts
    double IPBlRateMin = 0;
    int32_t IPLv1 = MinIPLv1;
    int32_t IPLv2 = MinIPLv2;
    int32_t IP32Lv3 = MinIP32Lv3;
    int32_t IP32WarnLv3 = MinIP32WarnLv3;
    int32_t IP32WarnAll = MinIP32WarnAll;

private:
    void WriteRegistryServers();
    void LoadSettings();
    void LoadFiles();
    void LoadLists();
    void LoadConnect();
    void LoadCached();
    void LoadThreshold();
    std::string ReadPath(std::string_view Key, const std::string& Default) const;
    int32_t ReadAtLeast(std::string_view Section, std::string_view Key, int32_t Minimum) const;
    std::vector<std::string> ReadKeyRows(std::string_view Section) const;

    TIniFile File;
    std::string Folder; // ends in "/"
};

} // namespace quellar
