// Which ranges of the cache are listed, how finely, and under which heading.
#include "quellar/investigate/Blacklist.h"

#include "common/CodePage.h"
#include "common/FileReplace.h"
#include "common/LibCSV.h"
#include "common/LibConv.h"
#include "common/LibDate.h"
#include "common/LibList.h"
#include "quellar/db/CacheText.h"
#include "quellar/investigate/BlockTree.h"
#include "quellar/lookup/Address.h"
#include "quellar/lookup/Parser.h"
#include "quellar/lookup/ReplyText.h"
#include "quellar/lookup/Servers.h"
#include "quellar/ui/UnitINI.h"

#include <algorithm>
#include <cmath>

namespace quellar {

namespace {

constexpr std::string_view kDayFormat = "YYYYMMDD";

// What one run needs beside the cache.
struct TRun {
    const TKeyTables& Keys;
    const TBlacklistSettings& Settings;
    TRunContext& Context;
    Tm_Server_List Servers;
    std::string CutOff; // the first recent day
    int32_t Today = 0;  // serial day number
    Tt_BLIP_List Main;
    Tt_BLIP_List IP32;
    TListString Registry; // addresses of replies that name only the registry
};

int32_t DayNumber(std::string_view Day, const TClock& Clock) {
    return DateToDayNumber(ParseDateText(Day, kDayFormat, Clock));
}

// Recent days per day of their span and per day since the last of them, in percent. A day
// after today (a future-dated input line) counts as today.
double ActivityRate(const Tm_WhoIs_Db& Db, const Tm_WhoIs& Entry, const TRun& Run) {
    // Every entry is asked: its days are compared where they are stored.
    std::string_view First, Last;
    int Count = 0;
    AnyLine(Db.HistoryView(&Entry), [&](std::string_view Day) {
        if (Day < Run.CutOff)
            return false;
        if (Count++ == 0 || Day < First)
            First = Day;
        if (Count == 1 || Day > Last)
            Last = Day;
        return false;
    });
    if (Count == 0)
        return 0;
    const TClock& Clock = Run.Context.Clock();
    const int32_t FirstDay = std::min(DayNumber(First, Clock), Run.Today);
    const int32_t LastDay = std::min(DayNumber(Last, Clock), Run.Today);
    const double Span = LastDay - FirstDay + 1;
    const double Age = Run.Today - LastDay + 1;
    return Count / Span / Age * 100;
}

// The canonical addresses of the entry's unmarked per-address lines of recent days.
TListString RecentAddresses(const Tm_WhoIs_Db& Db, const Tm_WhoIs& Entry,
                            const std::string& CutOff) {
    TListString Addresses;
    std::string Start, End;
    AnyLine(Db.IP32View(&Entry), [&](std::string_view Line) {
        std::string_view Name;
        if (!LineName(Line, Name) || !NormalizeRange(Name, false, Start, End) || !End.empty())
            return false;
        TCSVList Value;
        Value.SetCSVLine(LineValue(Line));
        if (!Value.FieldBool(1) && Value.Field(0) >= CutOff)
            Addresses.Add(Start);
        return false;
    });
    Addresses.Sort();
    return Addresses;
}

// An entry's folded reply and what was read from it. The cache keeps the folded reply
// until its next MappedInfo: a holder lives while one entry is evaluated.
struct THolder {
    explicit THolder(const TMappedReply& Reply) : Mapped(Reply) {}
    THolder(const THolder&) = delete;
    THolder& operator=(const THolder&) = delete;

    const TMappedReply& Mapped;
    std::string Net;
    int FilterRow = -1; // the KeysIPFilter row that matched, or -1
    bool Black = false;
};

bool Listed(const Tm_Key_List& Table, const THolder& Holder) {
    return KeyStartsWith(Table, Holder.Net) || KeyFound(Table, Holder.Mapped, true);
}

// The depth at which the entry's blocks are written: 1 to 4, or 0 for the whole range
// whatever its addresses.
int ListingLevel(TRun& Run, const THolder& Holder, int Count, int Len) {
    const TBlacklistSettings& S = Run.Settings;
    const TKeyTables& K = Run.Keys;
    if (KeyFound(K.KeysIP32, Holder.Mapped, false)) {
        if (Listed(K.KeysWarn, Holder)) {
            if (Count > S.IP32WarnAll)
                return 0;
            if (Count <= S.IP32WarnLv3)
                return 4;
        } else if (Count <= S.IP32Lv3) {
            return 4;
        }
        return Len < 4 ? 3 : 0;
    }
    if (Holder.FilterRow >= 0) {
        const int Level = StrToIntLoose(K.KeysIPFilter[Holder.FilterRow].Param);
        return Level < 1 || Level > 4 ? 4 : Level;
    }
    if (Holder.Black)
        return 0;
    const bool Referred = CollectReferrals(K, Holder.Mapped, Run.Servers, nullptr) >= 1;
    if (!Referred || Count > S.IPLv2) {
        if (Count > S.IPLv1)
            return Len < 2 ? 1 : Len;
        return Len < 3 ? 2 : Len;
    }
    return Len < 4 ? 3 : Len;
}

std::string HeadingOf(const TMappedReply& Info, const std::string& Net, const TKeyTables& Keys) {
    std::string Label = FindKeyValue(Keys.KeysOrgName, Info);
    if (!Net.empty())
        Label += "(" + Net + ")";
    const std::string Country = FindKeyValue(Keys.KeysCountry, Info);
    if (!Country.empty())
        Label += " / " + Country;
    return Label;
}

void EvaluateEntry(const Tm_WhoIs_Db& Db, const Tm_WhoIs& Entry, TRun& Run) {
    const TKeyTables& K = Run.Keys;
    // Every entry's days are read, so an unreadable one ends the run whoever the holder.
    const double Rate = ActivityRate(Db, Entry, Run);
    THolder Holder(Db.MappedInfo(&Entry));
    int Row = -1;
    if (!FindKeyValue(K.KeysIPFilter, Holder.Mapped, &Row).empty())
        Holder.FilterRow = Row;
    Holder.Black = KeyFound(K.KeysIPBlack, Holder.Mapped, false);
    if (!Holder.Black && Rate < Run.Settings.IPBlRateMin)
        return;
    if (KeyFound(K.KeysProvider, Holder.Mapped, false) &&
        !KeyFound(K.KeysReserved, Holder.Mapped, false)) {
        const TListString Addresses = RecentAddresses(Db, Entry, Run.CutOff);
        for (int i = 0; i < Addresses.Count(); ++i)
            Run.Registry.Add(Addresses.GetString(i));
        return;
    }
    Holder.Net = FindKeyValue(K.KeysNetName, Holder.Mapped);
    if (Listed(K.KeysSafe, Holder))
        return;
    const TListString Addresses = RecentAddresses(Db, Entry, Run.CutOff);
    const int Level =
        ListingLevel(Run, Holder, Addresses.Count(), RangeLevel(Entry.StartIP, Entry.EndIP));
    std::vector<std::string> Lines;
    BlockTree(Lines, Level == 0 ? nullptr : &Addresses, Entry.StartIP, Level, Entry.EndIP);
    const bool IP32 = KeyFound(K.KeysIP32, Holder.Mapped, false);
    AddBlockLines(IP32 ? Run.IP32 : Run.Main, HeadingOf(Holder.Mapped, Holder.Net, K), Lines);
}

// The first one, two or three octets of the key, each with its full stop.
std::vector<std::string> ProperPrefixes(const std::string& SortKey) {
    std::vector<std::string> Prefixes;
    const int Parts = CountParts(SortKey);
    for (int i = 1; i < Parts; ++i)
        Prefixes.push_back(SortKey.substr(0, static_cast<std::size_t>(4 * i)));
    return Prefixes;
}

void Deactivate(Tt_BLIP_List& Group, const std::string& Key, const Tt_BLIP* Keep) {
    for (int i = Group.FindFirstKey(Key); i >= 0; i = Group.FindNextKey(Key, i))
        if (Group.GetItem(i) != Keep)
            Group[i].Active = false;
}

bool AnyActive(const Tt_BLIP_List& Group, const std::string& Key) {
    for (int i = Group.FindFirstKey(Key); i >= 0; i = Group.FindNextKey(Key, i))
        if (Group[i].Active)
            return true;
    return false;
}

void SortByKey(Tt_BLIP_List& Group) {
    Group.Sort([&Group](int A, int B) { return Group.KeyOrder(A, B); });
}

// A holder on the "IP32" list is listed finer: its blocks win over coarser main blocks.
void MergeIP32(TRun& Run) {
    SortByKey(Run.Main);
    for (int i = 0; i < Run.IP32.Count(); ++i)
        for (const std::string& Prefix : ProperPrefixes(Run.IP32[i].SortKey))
            Deactivate(Run.Main, Prefix, nullptr);
    if (Run.IP32.Count() == 0)
        return;
    Run.Main.AddBlip({}, {}, {});
    for (int i = 0; i < Run.IP32.Count(); ++i)
        Run.Main.AddBlip(Run.IP32[i].SortKey, Run.IP32[i].Label, Run.IP32[i].Line);
}

void AddRegistryAddresses(TRun& Run) {
    Run.Registry.Sort();
    std::vector<std::string> Lines; // of these addresses only
    for (int i = 0; i < Run.Registry.Count(); ++i) {
        const std::string& Address = Run.Registry.GetString(i);
        BlockTree(Lines, nullptr, Address, 3, Address);
    }
    if (!Lines.empty())
        Run.Main.AddBlip({}, {}, {});
    AddBlockLines(Run.Main, "Unknown", Lines);
}

// The first record of a block stays; a block inside an active coarser one goes.
void DropRedundant(Tt_BLIP_List& Main) {
    SortByKey(Main);
    for (int i = 0; i < Main.Count(); ++i) {
        Tt_BLIP& Blip = Main[i];
        if (!Blip.Active || Blip.SortKey.empty())
            continue;
        Deactivate(Main, Blip.SortKey, &Blip);
        for (const std::string& Prefix : ProperPrefixes(Blip.SortKey))
            if (AnyActive(Main, Prefix))
                Blip.Active = false;
    }
}

std::vector<std::string> OutputLines(Tt_BLIP_List& Main) {
    Main.Sort([&Main](int A, int B) { return Main.SeqOrder(A, B); });
    std::vector<std::string> Lines;
    std::string Last = "$LABEL$";
    for (int i = 0; i < Main.Count(); ++i) {
        const Tt_BLIP& Blip = Main[i];
        if (!Blip.Active)
            continue;
        if (!Blip.Label.empty() && Blip.Label != Last) {
            Lines.push_back("; " + Blip.Label);
            Last = Blip.Label;
        }
        Lines.push_back(Blip.Line);
    }
    return Lines;
}

void ShowProgress(TRunContext& Context, int Index, int Count, long long& Position) {
    const auto Percent = std::llround((Index + 1) * 100.0 / Count);
    if (Percent == Position)
        return;
    Position = Percent;
    Context.SetProgress(Position, 100);
    Context.ProcessMessages();
}

std::vector<std::string> Evaluate(Tm_WhoIs_Db& Db, TRun& Run) {
    long long Position = 1;
    Run.Context.SetProgress(Position, 100);
    for (int i = 0; i < Db.Count(); ++i) {
        ShowProgress(Run.Context, i, Db.Count(), Position);
        EvaluateEntry(Db, Db[i], Run);
    }
    MergeIP32(Run);
    AddRegistryAddresses(Run);
    DropRedundant(Run.Main);
    return OutputLines(Run.Main);
}

} // namespace

TBlacklistSettings BlacklistSettings(const TINIObj& Ini) {
    return {Ini.IPBlRateDays, Ini.IPBlRateMin, Ini.IPLv1,       Ini.IPLv2,
            Ini.IP32Lv3,      Ini.IP32WarnLv3, Ini.IP32WarnAll, Ini.Servers};
}

std::vector<std::string> BlacklistLines(Tm_WhoIs_Db& Db, const TKeyTables& Keys,
                                        const TBlacklistSettings& Settings, TRunContext& Run) {
    Run.SetStatusText(Sjis("ブラックリスト出力中..."));
    Run.ProcessMessages();
    const auto Finish = [&] {
        Db.SortByLevel();
        Run.HideProgress();
        Run.SetStatusText(Sjis("完了"));
    };
    Db.SortByRange();
    try {
        TRun State{Keys, Settings, Run, {}, {}, 0, {}, {}, {}};
        for (int i = 0; i < static_cast<int>(Settings.Servers.size()); ++i)
            AddServer(State.Servers, Settings.Servers[static_cast<std::size_t>(i)], i);
        const TDateTime Now = Run.Clock().Now();
        State.CutOff = FormatDateTime(kDayFormat, AddDays(Settings.IPBlRateDays, Now));
        State.Today = DateToDayNumber(Now);
        std::vector<std::string> Lines = Evaluate(Db, State);
        Finish();
        return Lines;
    } catch (...) {
        Finish();
        throw;
    }
}

int WriteBlacklist(Tm_WhoIs_Db& Db, const TKeyTables& Keys, const TBlacklistSettings& Settings,
                   TRunContext& Run, const std::string& FileName) {
    const std::vector<std::string> Lines = BlacklistLines(Db, Keys, Settings, Run);
    ReplaceFile(FileName, LinesToText(Lines));
    return 100;
}

} // namespace quellar
