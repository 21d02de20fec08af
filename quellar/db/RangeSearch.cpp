#include "quellar/db/RangeSearch.h"

#include "common/LibDate.h"
#include "quellar/db/XMLNames.h"
#include "quellar/lookup/Address.h"
#include "quellar/lookup/ReplyFields.h"
#include "quellar/lookup/ReplyText.h"

#include <vector>

namespace quellar {

namespace {

// Start and end cut to Value's length; 0 when Value lies between them, else the sign of
// the cut start against Value. An entry without an end covers nothing.
int CompareCut(const Tm_WhoIs& Entry, std::string_view Value) {
    const std::string_view Start = std::string_view(Entry.StartIP).substr(0, Value.size());
    const std::string_view End = std::string_view(Entry.EndIP).substr(0, Value.size());
    if (!Entry.EndIP.empty() && Start <= Value && Value <= End)
        return 0;
    const int Order = Start.compare(Value);
    return Order != 0 ? Order : 1;
}

// The covering, unexpired entries among the candidates of Key, by the texts.
void CoveringByText(const Tm_WhoIs_Db& Db, std::string_view Key, std::string_view Address,
                    std::string_view CutOff, std::vector<int>& Covering) {
    TRangeScan Scan;
    for (int Index = FirstCandidate(Db, Key, Scan); Index != -1;
         Index = NextCandidate(Db, Index, Scan))
        if (CompareCut(Db[Index], Address) == 0 && Db.UpdatedSince(&Db[Index], CutOff))
            Covering.push_back(Index);
}

// The same by the numbers, for a canonical address in a list of canonical ranges.
void CoveringByNumber(const Tm_WhoIs_Db& Db, int Parts, uint32_t Address, std::string_view CutOff,
                      std::vector<int>& Covering) {
    const TRangeKeys& Keys = Db.RangeKeys();
    TNumberScan Scan;
    for (int Index = FirstNumberCandidate(Keys, Address, Parts, Scan); Index != -1;
         Index = NextNumberCandidate(Keys, Index, Scan))
        if (NumberCovers(Keys[Index], Address)) {
            PrefetchElement(Db[Index].Node); // its parts are read from here on
            if (Db.UpdatedSince(&Db[Index], CutOff))
                Covering.push_back(Index);
        }
}

// Read from the number keys where the search has them: the texts would be parsed again.
int64_t CoveringSize(const Tm_WhoIs_Db& Db, int Index) {
    const TRangeKeys& Keys = Db.RangeKeys();
    if (Keys.Numeric())
        return RangeKeySize(Keys[Index]);
    return RangeSize(Db[Index].StartIP, Db[Index].EndIP);
}

// The best of the covering entries of one level: the one alone, else they compete as
// server answers do.
int BestCovering(const Tm_WhoIs_Db& Db, const TKeyTables& Keys, const std::vector<int>& Covering,
                 Tm_Server_List& Servers) {
    if (Covering.size() <= 1)
        return Covering.empty() ? -1 : Covering[0]; // the usual case: no one to compete with
    Tm_Server_List Candidates;
    for (const int Index : Covering) {
        Tm_WhoIs& Entry = Db[Index];
        Tm_Server& Candidate = AddServer(Candidates, Db.GetWhois(&Entry), 0);
        Candidate.RangeSize = CoveringSize(Db, Index);
        Candidate.Entry = &Entry;
        Candidate.EntryIndex = Index;
    }
    for (int i = 0; i < Candidates.Count(); ++i)
        Candidates[i].Score = ScoreReply(Keys, Db.MappedInfo(CandidateEntry(Candidates[i])),
                                         Servers, Candidates[i].Host, 1000);
    SortAnswers(Candidates);
    return Candidates[0].EntryIndex;
}

} // namespace

namespace {

int LevelPartsCompare(const Tm_WhoIs_Db& Db, int Index, std::string_view Key, int Parts,
                      TRangeScan& Scan) {
    const Tm_WhoIs& Entry = Db[Index];
    if (Entry.Level != Parts)
        return Entry.Level - Parts;
    Scan.ProbeIndex = Index;
    const std::string_view Start = std::string_view(Entry.StartIP).substr(0, Key.size());
    const std::string_view End = std::string_view(Entry.EndIP).substr(0, Key.size());
    if (Start <= Key && Key <= End)
        return 0;
    return Start.compare(Key);
}

} // namespace

int LevelKeyCompare(const Tm_WhoIs_Db& Db, int Index, std::string_view Key, TRangeScan& Scan) {
    return LevelPartsCompare(Db, Index, Key, CountParts(Key), Scan);
}

int CoverCompare(const Tm_WhoIs_Db& Db, int Index, std::string_view Address) {
    return CompareCut(Db[Index], Address);
}

int FirstCandidate(const Tm_WhoIs_Db& Db, std::string_view Key, TRangeScan& Scan) {
    Scan.ProbeIndex = -1;
    Scan.Low = Key;
    Scan.High = Key;
    const int Parts = CountParts(Key); // once, not per probe
    int Index = Db.BinarySearch(Key, [&Db, &Scan, Parts](int I, std::string_view K) {
        return LevelPartsCompare(Db, I, K, Parts, Scan);
    });
    if (Index < 0 && Scan.ProbeIndex >= 0)
        Index = Scan.ProbeIndex;
    if (Index < 0)
        return Index;
    // The key alone sorts below every start that begins with it: the entry's own end
    // lets the walk reach the narrower ranges that follow it.
    if (Scan.High < Db[Index].EndIP)
        Scan.High = Db[Index].EndIP;
    if (Index == 0)
        return Index;
    if (Scan.Low > Db[Index - 1].StartIP)
        Scan.Low = Db[Index - 1].StartIP;
    for (; Index > 0; --Index) {
        const Tm_WhoIs& Prev = Db[Index - 1];
        const Tm_WhoIs& Cur = Db[Index];
        if (Prev.Level != Cur.Level)
            break;
        if (!Cur.CoverStart.empty() && Scan.Low > Cur.CoverStart)
            Scan.Low = Cur.CoverStart;
        if (Scan.Low > Cur.StartIP)
            Scan.Low = Cur.StartIP;
        if (!Cur.CoverEnd.empty() && Scan.High < Cur.CoverEnd)
            Scan.High = Cur.CoverEnd;
        if (Scan.High < Cur.EndIP)
            Scan.High = Cur.EndIP;
        if (Prev.StartIP < Scan.Low)
            break;
    }
    return Index;
}

int NextCandidate(const Tm_WhoIs_Db& Db, int Index, const TRangeScan& Scan) {
    const int Next = Index + 1;
    // One pass walks one level.
    if (Next < Db.Count() && Db[Next].Level == Db[Index].Level && Db[Next].StartIP <= Scan.High)
        return Next;
    return -1;
}

int FindCachedEntry(const Tm_WhoIs_Db& Db, const TKeyTables& Keys, std::string_view Address,
                    Tm_Server_List& Servers, std::string_view CutOff) {
    // One pass per level, from the whole address down to the empty key.
    std::vector<int> Covering;
    uint32_t Number = 0;
    if (Db.RangeKeys().Numeric() && CanonicalAddressNumber(Address, Number)) {
        for (int Parts = 4; Parts >= 0; --Parts) {
            Covering.clear();
            CoveringByNumber(Db, Parts, Number, CutOff, Covering);
            if (const int Found = BestCovering(Db, Keys, Covering, Servers); Found >= 0)
                return Found;
        }
        return -1;
    }
    std::string_view Key = Address;
    for (bool Last = false; !Last; Key.remove_suffix(std::min<std::size_t>(4, Key.size()))) {
        Last = Key.empty();
        Covering.clear();
        CoveringByText(Db, Key, Address, CutOff, Covering);
        if (const int Found = BestCovering(Db, Keys, Covering, Servers); Found >= 0)
            return Found;
    }
    return -1;
}

int PrefetchCached(const Tm_WhoIs_Db& Db, uint32_t Address) {
    const TRangeKeys& Keys = Db.RangeKeys();
    if (!Keys.Numeric())
        return -1;
    for (int Parts = 4; Parts >= 0; --Parts) {
        int Found = -1;
        TNumberScan Scan;
        for (int Index = FirstNumberCandidate(Keys, Address, Parts, Scan); Index != -1;
             Index = NextNumberCandidate(Keys, Index, Scan))
            if (const TRangeKey& Key = Keys[Index]; NumberCovers(Key, Address)) {
                __builtin_prefetch(Key.Entry);
                __builtin_prefetch(Key.Element);
                Found = Index;
            }
        if (Found >= 0)
            return Found;
    }
    return -1;
}

namespace {

// Whether the unexpired Entry, found for Address, must be asked again all the same: it
// names a registry's block or another server, and its record of Address calls for it.
bool MustAskAgain(Tm_WhoIs_Db& Db, const TKeyTables& Keys, Tm_Server_List& Servers, Tm_WhoIs* Entry,
                  std::string_view Address, TDateTime Date) {
    const TMappedReply& Reply = Db.MappedInfo(Entry); // folded once for every question
    const bool RegistryBlock =
        KeyFound(Keys.KeysProvider, Reply, false) && !KeyFound(Keys.KeysReserved, Reply, false);
    const bool Refers = !RegistryBlock && CollectReferrals(Keys, Reply, Servers, nullptr) > 0;
    return (RegistryBlock || Refers) && Db.CheckAddress(Entry, Address, false, Date);
}

} // namespace

Tm_WhoIs* LookupCached(Tm_WhoIs_Db& Db, const TKeyTables& Keys, Tm_Server_List& Servers,
                       std::string_view Address, TDateTime Date) {
    const std::string CutOff = Db.DayFromToday(Db.Settings().DayDbExpired);
    const int Index = FindCachedEntry(Db, Keys, Address, Servers, CutOff);
    if (Index < 0)
        return nullptr;
    Tm_WhoIs* Entry = &Db[Index];
    if (Date != 0)
        Db.AddHistory(Entry, Date);
    if (!Db.UpdatedSince(Entry, CutOff) || MustAskAgain(Db, Keys, Servers, Entry, Address, Date))
        return nullptr;
    return Entry;
}

bool CacheCanAnswer(Tm_WhoIs_Db& Db, const TKeyTables& Keys, Tm_Server_List& Servers,
                    std::string_view Address, TDateTime Date) {
    const std::string CutOff = Db.DayFromToday(Db.Settings().DayDbExpired);
    const int Index = FindCachedEntry(Db, Keys, Address, Servers, CutOff);
    return Index >= 0 && Db.UpdatedSince(&Db[Index], CutOff) &&
           !MustAskAgain(Db, Keys, Servers, &Db[Index], Address, Date);
}

} // namespace quellar
