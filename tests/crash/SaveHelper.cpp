// The program the kill test kills: it makes one kind of file large enough for its save to
// take a while, tells the test on its standard output when the save starts ('S') and when
// it is over ('D'), and saves. With SAVE_HELPER_STOP_AT_START set it stops itself (SIGSTOP)
// right after 'S', so that the test can kill it before a byte of the save is written.
//
//     save_helper KIND FILE VERSION        KIND: cache priority settings iplist report blacklist
//
// VERSION 1 makes the old file from nothing; VERSION 2 opens it as the program would,
// changes it and saves the new one. Both are the same bytes every time. A failed save says
// why on standard error, prints 'E' and ends with 1.
#include "common/CodePage.h"
#include "common/IniFile.h"
#include "common/LibDate.h"
#include "common/LibFile.h"
#include "quellar/db/SrvPriorDb.h"
#include "quellar/db/UnitModule.h"
#include "quellar/investigate/Blacklist.h"
#include "quellar/investigate/Report.h"
#include "quellar/investigate/ResultRows.h"
#include "quellar/lookup/Address.h"
#include "quellar/settings/UnitINI.h"
#include "tavrine/ExtractedRows.h"
#include "tavrine/IPListFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SanitizedBuild.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The sanitized helper is several times slower: it makes a third of the data, so that its
// saves take about as long as the plain build's.
constexpr int kShare = kSanitizedBuild ? 3 : 1;

constexpr int Scaled(int Count) {
    return Count / kShare;
}

class TFixedRun : public TRunContext {
public:
    const TClock& Clock() const override { return Today; }
    TFixedClock Today{EncodeDate(2026, 12, 16)};
};

void Tell(char Event) {
    while (::write(STDOUT_FILENO, &Event, 1) < 0 && errno == EINTR) {
    }
    if (Event == 'S' && std::getenv("SAVE_HELPER_STOP_AT_START"))
        std::raise(SIGSTOP);
}

std::string Address(int Number) {
    return quellar::FormatAddress(10 + Number / 65536 % 200, Number / 256 % 256, Number % 256, 1);
}

// A /24 range of the cache per number, with a reply, recent days and addresses.
void AddCacheRanges(quellar::Tm_WhoIs_Db& Db, int From, int To, const char* Tag) {
    for (int i = From; i < To; ++i) {
        const std::string Start = Address(i);
        const std::string Range = Start.substr(0, 12) + "000-" + Start.substr(0, 12) + "255";
        const std::string Reply = "inetnum: " + Range + "\r\nnetname: NET-" + std::to_string(i) +
                                  "-" + Tag + "\r\ndescr: Holder " + std::to_string(i / 7) +
                                  "\r\ncountry: JP\r\nremarks: " + std::string(120, 'x') + "\r\n";
        quellar::Tm_WhoIs& Entry = Db.AddRange(Range, Reply);
        Db.SetWhois(&Entry, "whois.apnic.net");
        Db.SetUpdated(&Entry);
        Db.AddHistory(&Entry, Db.Context().Clock().Now());
        for (int a = 1; a <= 3; ++a)
            Db.CheckAddress(&Entry, Start.substr(0, 12) + std::to_string(100 + a), true,
                            Db.Context().Clock().Now());
    }
}

quellar::TCacheSettings CacheSettings() {
    return {};
}

// The cache as a bulk run leaves it: the first version has 3000 ranges, the second 400
// more and new replies for some.
void SaveCache(const std::string& File, int Version) {
    TFixedRun Run;
    quellar::Tm_WhoIs_Db Db(Run, File, CacheSettings());
    if (Version == 1) {
        AddCacheRanges(Db, 0, Scaled(3000), "A");
    } else {
        AddCacheRanges(Db, Scaled(3000), Scaled(3400), "B");
        for (int i = 0; i < Db.Count(); i += 10)
            Db.SetInfo(Db.GetItem(i), "netname: CHANGED-" + std::to_string(i) + "\r\n");
    }
    Tell('S');
    Db.Save();
}

// Every first-octet block answered by many servers, and the pacing of each server.
void SavePriority(const std::string& File, int Version) {
    TFixedClock Clock(EncodeDate(2026, 12, Version == 1 ? 10 : 16));
    quellar::Tm_SrvPrior_Db Db(File, false, Clock);
    const int Hosts = Scaled(Version == 1 ? 40 : 48);
    for (int Block = 1; Block < 224; ++Block)
        for (int h = 0; h < Hosts; ++h)
            Db.RecordServer(quellar::FormatAddress(Block, 0, 0, 1),
                            "whois" + std::to_string(h) + ".example.net");
    Tell('S');
    Db.Save();
}

// A settings file with long key lists; the second version changes one setting, so that
// its save is one replacement of the file.
void SaveSettings(const std::string& File, int Version) {
    if (Version == 1) {
        std::string Text = "[Settings]\r\nAutoSave=10\r\n[IPBlack]\r\n";
        for (int i = 0; i < Scaled(30000); ++i)
            Text.append("B")
                .append(std::to_string(i))
                .append("=\"netname:,BLACK-")
                .append(std::to_string(i))
                .append("\"\r\n");
        Text += "[Servers]\r\nS1=whois.arin.net\r\n";
        WriteBytes(File, Text);
        quellar::TINIObj Settings(File, TempDirectory());
        Settings.Save();
        return;
    }
    quellar::TINIObj Settings(File, TempDirectory());
    Settings.AutoSave = 30;
    Tell('S');
    Settings.Save();
}

void SaveIPList(const std::string& File, int Version) {
    tavrine::Tt_Data_List Rows;
    const int Count = Scaled(Version == 1 ? 20000 : 24000);
    for (int i = 0; i < Count; ++i)
        Rows.AddRow(Address(i), Version == 1 ? "2026/12/01" : "2026/12/16",
                    "Received: from host" + std::to_string(i) + " [" + Address(i) + "]");
    TFixedRun Run;
    Tell('S');
    tavrine::WriteIPList(File, Rows, Run);
}

void SaveReport(const std::string& File, int Version) {
    quellar::Tt_Data_List Rows;
    const int Count = Scaled(Version == 1 ? 12000 : 14000);
    for (int i = 0; i < Count; ++i) {
        quellar::Tt_Data& Row = Rows.NewItem();
        Row.SetText(quellar::Tt_Data::kDate, Version == 1 ? "2026/12/01" : "2026/12/16");
        Row.SetText(quellar::Tt_Data::kAddress, Address(i));
        Row.SetText(quellar::Tt_Data::kNetName, "NET-" + std::to_string(i));
        Row.SetText(quellar::Tt_Data::kOrgName, Sjis("組織") + std::to_string(i / 3));
        Row.SetText(quellar::Tt_Data::kCountry, "JP");
        Row.SetText(quellar::Tt_Data::kRange, Address(i) + "-" + Address(i + 1));
        Row.SetText(quellar::Tt_Data::kServer, "whois.nic.ad.jp(Db)");
        Row.SetText(quellar::Tt_Data::kMailTo, "abuse@example.jp");
    }
    TFixedRun Run;
    Tell('S');
    quellar::WriteReport(File, Rows, Run);
}

// The blacklist of a cache made here, in a file beside the list that is never saved.
void SaveBlacklist(const std::string& File, int Version) {
    TFixedRun Run;
    quellar::Tm_WhoIs_Db Db(Run, File + ".cache", CacheSettings());
    AddCacheRanges(Db, 0, Scaled(Version == 1 ? 3000 : 3600), "C");
    const auto Keys = quellar::BuildKeyTables({});
    quellar::TBlacklistSettings Settings;
    Settings.IP32Lv3 = 1;
    Tell('S');
    quellar::WriteBlacklist(Db, *Keys, Settings, Run, File);
    Db.Clear();
}

} // namespace

// The test's stand-in for a full disk where it cannot mount one: no file may grow beyond
// SAVE_HELPER_FILE_LIMIT bytes, and a write past it fails (EFBIG) instead of ending us.
void LimitFileSize() {
    const char* Limit = std::getenv("SAVE_HELPER_FILE_LIMIT");
    if (!Limit)
        return;
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t Bytes = std::strtoull(Limit, nullptr, 10);
    const rlimit Size{Bytes, Bytes};
    ::setrlimit(RLIMIT_FSIZE, &Size);
}

int main(int argc, char** argv) {
    const std::map<std::string, std::function<void(const std::string&, int)>> Kinds = {
        {"cache", SaveCache},   {"priority", SavePriority}, {"settings", SaveSettings},
        {"iplist", SaveIPList}, {"report", SaveReport},     {"blacklist", SaveBlacklist}};
    if (argc != 4 || !Kinds.count(argv[1])) {
        std::fprintf(stderr, "usage: save_helper KIND FILE VERSION\n");
        return 2;
    }
    try {
        LimitFileSize();
        Kinds.at(argv[1])(argv[2], std::atoi(argv[3]));
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "%s\n", SjisToUtf8(Error.what()).c_str());
        Tell('E');
        return 1;
    }
    Tell('D');
    return 0;
}
