// Which ranges of the cache are listed, how finely, and under which heading.
#include "quellar/investigate/Blacklist.h"

#include "common/CodePage.h"
#include "common/FileReplace.h"
#include "common/LibCSV.h"
#include "common/LibConv.h"
#include "common/LibDate.h"
#include "common/LibList.h"
#include "common/ResultCode.h"
#include "quellar/db/CacheTextRules.h"
#include "quellar/investigate/BlockTree.h"
#include "quellar/lookup/Address.h"
#include "quellar/lookup/ReplyFields.h"
#include "quellar/lookup/ReplyText.h"
#include "quellar/lookup/ServerQueue.h"
#include "quellar/settings/UnitINI.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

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
    // Whether a holder without recent addresses can be listed at all: only a whole range
    // is written without them.
    bool ListsUnseen = false;
    Tt_BLIP_List Main;
    Tt_BLIP_List IP32;
    std::vector<uint32_t> Registry; // addresses of replies that name only the registry
    // Of the entry being evaluated, kept from one entry to the next for their memory.
    std::vector<uint32_t> Addresses;
    std::vector<TBlockOctets> Octets;
    std::vector<TBlock> Blocks;
    // The day numbers of the day texts read so far: a cache holds few distinct days.
    std::unordered_map<std::string_view, int32_t> DayNumbers;
};

// With no recent address a holder's blocks are selected by nothing; only a listing of the
// whole range writes any, and that needs the "IPBlack" list or thresholds below 0.
bool ListsUnseen(const TKeyTables& Keys, const TBlacklistSettings& S) {
    const bool NegativeIP32 = S.IP32Lv3 < 0 || S.IP32WarnLv3 < 0 || S.IP32WarnAll < 0;
    return Keys.KeysIPBlack.Count() > 0 || (Keys.KeysIP32.Count() > 0 && NegativeIP32);
}

// Raises EConvertError for a text that is no day, every time it is asked.
int32_t DayNumber(std::string_view Day, TRun& Run) {
    if (const auto Known = Run.DayNumbers.find(Day); Known != Run.DayNumbers.end())
        return Known->second;
    const int32_t Number = DateToDayNumber(ParseDateText(Day, kDayFormat, Run.Context.Clock()));
    Run.DayNumbers.emplace(Day, Number); // the text stays in the cache throughout the run
    return Number;
}

// Recent days per day of their span and per day since the last of them, in percent. A day
// after today (a future-dated input line) counts as today.
double ActivityRate(std::string_view History, TRun& Run) {
    // Every entry is asked: its days are compared where they are stored.
    std::string_view First, Last;
    int Count = 0;
    AnyLine(History, [&](std::string_view Day) {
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
    const int32_t FirstDay = std::min(DayNumber(First, Run), Run.Today);
    const int32_t LastDay = std::min(DayNumber(Last, Run), Run.Today);
    const double Span = LastDay - FirstDay + 1;
    const double Age = Run.Today - LastDay + 1;
    return Count / Span / Age * 100;
}

bool AllDigits(std::string_view Text) {
    return std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// Whether an "ip32" line's value is an unmarked day not before CutOff. The forms the
// program writes ("YYYYMMDD", "YYYYMMDD,1") are read in place.
bool RecentUnmarked(std::string_view Value, const std::string& CutOff) {
    const bool Plain = Value.size() == 8 || (Value.size() == 10 && Value.substr(8) == ",1");
    if (Plain && AllDigits(Value.substr(0, 8)))
        return Value.size() == 8 && Value >= CutOff;
    TCSVList Fields;
    Fields.SetCSVLine(Value);
    return !Fields.FieldBool(1) && Fields.Field(0) >= CutOff;
}

// The entry's unmarked per-address lines of recent days, as address numbers in ascending
// order (the order of their canonical texts).
void RecentAddresses(std::string_view IP32, const std::string& CutOff,
                     std::vector<uint32_t>& Addresses) {
    Addresses.clear();
    std::string Start, End;
    AnyLine(IP32, [&](std::string_view Line) {
        std::string_view Name;
        if (!LineName(Line, Name) || !RecentUnmarked(LineValue(Line), CutOff))
            return false;
        uint32_t Number = 0;
        if (CanonicalAddressNumber(Name, Number)) {
            Addresses.push_back(Number);
        } else if (NormalizeRange(Name, false, Start, End) && End.empty() &&
                   CanonicalAddressNumber(Start, Number)) {
            Addresses.push_back(Number);
        }
        return false;
    });
    std::sort(Addresses.begin(), Addresses.end());
}

// An entry's folded reply and what was read from it. The cache keeps the folded reply
// until its next MappedInfo: a holder lives while one entry is evaluated.
struct THolder {
    explicit THolder(const TMappedReply& Reply) : Mapped(Reply) {}
    THolder(const THolder&) = delete;
    THolder& operator=(const THolder&) = delete;

    const TMappedReply& Mapped;
    std::string Net;
    bool Black = false;
    bool IP32 = false;
};

bool Listed(const Tm_Key_List& Table, const THolder& Holder) {
    if (Table.Count() == 0)
        return false;
    return KeyStartsWith(Table, Holder.Net) || KeyFound(Table, Holder.Mapped, true);
}

// The KeysIPFilter row that matched, or -1.
int FilterRow(const TKeyTables& Keys, const THolder& Holder) {
    if (Keys.KeysIPFilter.Count() == 0)
        return -1;
    int Row = -1;
    return FindKeyValue(Keys.KeysIPFilter, Holder.Mapped, &Row).empty() ? -1 : Row;
}

bool Referred(TRun& Run, const THolder& Holder) {
    // Only a configured server counts as a referral.
    return !Run.Settings.Servers.empty() &&
           CollectReferrals(Run.Keys, Holder.Mapped, Run.Servers, nullptr) >= 1;
}

// The depth at which the entry's blocks are written: 1 to 4, or 0 for the whole range
// whatever its addresses.
int ListingLevel(TRun& Run, const THolder& Holder, int Count, int Len) {
    const TBlacklistSettings& S = Run.Settings;
    const TKeyTables& K = Run.Keys;
    if (Holder.IP32) {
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
    if (const int Row = FilterRow(K, Holder); Row >= 0) {
        const int Level = StrToIntLoose(K.KeysIPFilter[Row].Param);
        return Level < 1 || Level > 4 ? 4 : Level;
    }
    if (Holder.Black)
        return 0;
    if (!Referred(Run, Holder) || Count > S.IPLv2) {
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

void EvaluateEntry(const Tm_WhoIs_Db& Db, const Tm_WhoIs& Entry,
                   const Tm_WhoIs_Db::TEntryTexts& Texts, TRun& Run) {
    const TKeyTables& K = Run.Keys;
    // Every entry's days are read, so an unreadable one ends the run whoever the holder.
    const double Rate = ActivityRate(Texts.History, Run);
    RecentAddresses(Texts.IP32, Run.CutOff, Run.Addresses);
    if (Run.Addresses.empty() && !Run.ListsUnseen)
        return; // nothing of it could be written, whatever its reply says
    THolder Holder(Db.MappedInfo(&Entry));
    Holder.Black = KeyFound(K.KeysIPBlack, Holder.Mapped, false);
    if (!Holder.Black && Rate < Run.Settings.IPBlRateMin)
        return;
    if (KeyFound(K.KeysProvider, Holder.Mapped, false) &&
        !KeyFound(K.KeysReserved, Holder.Mapped, false)) {
        Run.Registry.insert(Run.Registry.end(), Run.Addresses.begin(), Run.Addresses.end());
        return;
    }
    Holder.Net = FindKeyValue(K.KeysNetName, Holder.Mapped);
    if (Listed(K.KeysSafe, Holder))
        return;
    Holder.IP32 = KeyFound(K.KeysIP32, Holder.Mapped, false);
    const int Count = static_cast<int>(Run.Addresses.size());
    const int Level = ListingLevel(Run, Holder, Count, Entry.Level); // Level is RangeLevel
    Run.Octets.clear();
    for (const uint32_t Address : Run.Addresses)
        Run.Octets.push_back(OctetsOfNumber(Address));
    SelectBlocks(Run.Blocks, Level == 0 ? nullptr : &Run.Octets, Entry.StartIP, Level, Entry.EndIP);
    if (Run.Blocks.empty())
        return;
    AddBlocks(Holder.IP32 ? Run.IP32 : Run.Main, HeadingOf(Holder.Mapped, Holder.Net, K),
              Run.Blocks);
}

// The keys here are made from blocks, each octet three digits and a full stop, so the
// proper prefixes of a key are its first one, two or three parts.
std::size_t PartsOf(std::string_view SortKey) {
    return SortKey.size() / 4;
}

bool IsProperPrefix(std::string_view Prefix, std::string_view Key) {
    return Prefix.size() < Key.size() && Key.starts_with(Prefix);
}

// A holder on the "IP32" list is listed finer: its blocks win over coarser main blocks.
void MergeIP32(TRun& Run) {
    if (Run.IP32.Count() == 0)
        return;
    std::unordered_set<std::string_view> Prefixes;
    for (int i = 0; i < Run.IP32.Count(); ++i) {
        const std::string_view Key = Run.IP32[i].SortKey;
        for (std::size_t Parts = 1; Parts < PartsOf(Key); ++Parts)
            Prefixes.insert(Key.substr(0, 4 * Parts));
    }
    for (int i = 0; i < Run.Main.Count(); ++i)
        if (Prefixes.contains(Run.Main[i].SortKey))
            Run.Main[i].Active = false;
    Run.Main.AddBlip({}, {}, {});
    for (int i = 0; i < Run.IP32.Count(); ++i)
        Run.Main.AddBlip(Run.IP32[i].SortKey, Run.IP32[i].Label, Run.IP32[i].Line);
}

void AddRegistryAddresses(TRun& Run) {
    std::sort(Run.Registry.begin(), Run.Registry.end());
    std::vector<TBlock> Blocks; // of these addresses only
    for (const uint32_t Address : Run.Registry)
        Blocks.push_back({OctetsOfNumber(Address), 4});
    if (!Blocks.empty())
        Run.Main.AddBlip({}, {}, {});
    AddBlocks(Run.Main, "Unknown", Blocks);
}

// The records' indexes in key order; records are never moved, so an index is the Seq.
std::vector<int> KeyOrder(const Tt_BLIP_List& Main) {
    std::vector<int> Order(static_cast<std::size_t>(Main.Count()));
    std::iota(Order.begin(), Order.end(), 0);
    std::sort(Order.begin(), Order.end(), [&Main](int A, int B) {
        const int Keys = Main[A].SortKey.compare(Main[B].SortKey);
        return Keys < 0 || (Keys == 0 && A < B);
    });
    return Order;
}

// The first active record of a block stays; a block inside an active coarser one goes.
// In key order a block's coarser blocks come before it, and every key between a coarser
// block and it begins with that block: the coarser blocks seen are a chain.
void DropRedundant(Tt_BLIP_List& Main) {
    struct TCoarser {
        std::string_view Key;
        bool Active;
    };
    std::vector<TCoarser> Chain;
    const std::vector<int> Order = KeyOrder(Main);
    for (std::size_t First = 0; First < Order.size();) {
        const std::string_view Key = Main[Order[First]].SortKey;
        std::size_t Next = First;
        while (Next < Order.size() && Main[Order[Next]].SortKey == Key)
            ++Next;
        if (!Key.empty()) { // separators always stay
            while (!Chain.empty() && !IsProperPrefix(Chain.back().Key, Key))
                Chain.pop_back();
            const bool Covered =
                std::any_of(Chain.begin(), Chain.end(), [](const TCoarser& C) { return C.Active; });
            Tt_BLIP* Kept = nullptr;
            for (std::size_t i = First; i < Next; ++i) {
                Tt_BLIP& Blip = Main[Order[i]];
                if (!Kept && Blip.Active)
                    Kept = &Blip;
                else
                    Blip.Active = false;
            }
            if (Kept && Covered)
                Kept->Active = false;
            Chain.push_back({Key, Kept && !Covered});
        }
        First = Next;
    }
}

// The records are in the order they were added.
std::vector<std::string> OutputLines(const Tt_BLIP_List& Main) {
    std::vector<std::string> Lines;
    std::string_view Last = "$LABEL$";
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

// In range order the entries lie all over the XML text: what an entry some places ahead
// will be read from is fetched into the cache while this one is evaluated, its index
// entry first and, nearer, the element and the texts it points to.
constexpr std::size_t kReadAhead = 6;

void ReadAhead(const Tm_WhoIs_Db& Db, const std::vector<int>& Order,
               const std::vector<Tm_WhoIs_Db::TEntryTexts>& Texts, std::size_t Index) {
    if (const std::size_t Far = Index + 2 * kReadAhead; Far < Order.size())
        __builtin_prefetch(Db.GetItem(Order[Far]));
    if (const std::size_t Near = Index + kReadAhead; Near < Order.size()) {
        const auto Entry = static_cast<std::size_t>(Order[Near]);
        __builtin_prefetch(Db.GetItem(Order[Near])->Node.internal_object());
        __builtin_prefetch(Texts[Entry].History.data());
        __builtin_prefetch(Texts[Entry].IP32.data());
    }
}

void EvaluateAll(Tm_WhoIs_Db& Db, TRun& Run) {
    long long Position = 1;
    Run.Context.SetProgress(Position, 100);
    const std::vector<Tm_WhoIs_Db::TEntryTexts> Texts = Db.EntryTexts();
    const std::vector<int> Order = Db.IndexesByRange();
    for (int i = 0; i < Db.Count(); ++i) {
        ShowProgress(Run.Context, i, Db.Count(), Position);
        ReadAhead(Db, Order, Texts, static_cast<std::size_t>(i));
        const int Entry = Order[static_cast<std::size_t>(i)];
        EvaluateEntry(Db, Db[Entry], Texts[static_cast<std::size_t>(Entry)], Run);
    }
}

// A shared cache is read from its server a part at a time, each part in range order.
void EvaluateShared(TCacheBackend& Shared, TRun& Run) {
    Run.Context.SetProgress(1, 100);
    Shared.ForEachInRangeOrder([&Run](Tm_WhoIs_Db& Part) {
        const std::vector<Tm_WhoIs_Db::TEntryTexts> Texts = Part.EntryTexts();
        for (int i = 0; i < Part.Count(); ++i)
            EvaluateEntry(Part, Part[i], Texts[static_cast<std::size_t>(i)], Run);
        Run.DayNumbers.clear(); // its keys lie in the part's texts
        Run.Context.ProcessMessages();
    });
}

std::vector<std::string> Evaluate(Tm_WhoIs_Db& Db, TRun& Run) {
    if (TCacheBackend* Shared = Db.SharedBackend())
        EvaluateShared(*Shared, Run);
    else
        EvaluateAll(Db, Run);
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
    // The entries are taken in range order without moving them: sorted by range and
    // back by level, the list would end as the sort by level leaves it anyway, which also
    // brings the covers up to date after the cleaning.
    try {
        TRun State{Keys, Settings, Run, {}, {}, 0,  ListsUnseen(Keys, Settings),
                   {},   {},       {},  {}, {}, {}, {}};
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
    return ResultCodeNumber(TResultCode::Finished);
}

} // namespace quellar
