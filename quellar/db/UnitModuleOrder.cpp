// The two orders of the cache list, the covers, and placing and finding ranges.
#include "quellar/db/CacheTextRules.h"
#include "quellar/db/UnitModule.h"
#include "quellar/lookup/Address.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace quellar {

namespace {

int CompareRanges(const Tm_WhoIs& A, const Tm_WhoIs& B) {
    return CompareJoined(A.StartIP, A.EndIP, B.StartIP, B.EndIP);
}

// Where the bisection for a new entry's place ended: the last entry compared and its
// order against the new one.
struct TInsertProbe {
    int Index = -1;
    int Order = 0;
};

// An entry's place in the sort. Canonical ranges order as numbers exactly as their texts
// order, so they are compared as one number; any other range by its texts.
struct TSortKey {
    int Level;
    bool Canonical;
    uint64_t Range; // start and end, when canonical
    int Index;      // in the list before the sort
};

TSortKey SortKeyOf(const Tm_WhoIs& Entry, int Index) {
    uint32_t Start = 0, End = 0;
    const bool Canonical =
        CanonicalAddressNumber(Entry.StartIP, Start) && CanonicalAddressNumber(Entry.EndIP, End);
    return {Entry.Level, Canonical, (uint64_t{Start} << 32) | End, Index};
}

// Moves each entry once to the place Order gives it, through the list's exchanges.
void Rearrange(Tm_WhoIs_Db& Db, const std::vector<TSortKey>& Order) {
    const auto Count = Order.size();
    std::vector<int> Position(Count), Holder(Count); // by entry, by place
    std::iota(Position.begin(), Position.end(), 0);
    std::iota(Holder.begin(), Holder.end(), 0);
    for (std::size_t Place = 0; Place < Count; ++Place) {
        const int Entry = Order[Place].Index;
        const int From = Position[static_cast<std::size_t>(Entry)];
        if (From == static_cast<int>(Place))
            continue;
        Db.Exchange(static_cast<int>(Place), From);
        const int Displaced = Holder[Place];
        Holder[static_cast<std::size_t>(From)] = Displaced;
        Position[static_cast<std::size_t>(Displaced)] = From;
        Holder[Place] = Entry;
        Position[static_cast<std::size_t>(Entry)] = static_cast<int>(Place);
    }
}

// The entries' keys in sorted order; Moved tells whether that differs from the list's.
// Entries with equal keys keep their order, so that which of two equal ranges comes first
// depends on the file alone.
std::vector<TSortKey> SortedKeys(const Tm_WhoIs_Db& Db, bool ByLevel, bool& Moved) {
    const int Count = Db.Count();
    std::vector<TSortKey> Keys;
    Keys.reserve(static_cast<std::size_t>(Count));
    for (int i = 0; i < Count; ++i)
        Keys.push_back(SortKeyOf(Db[i], i));
    const auto Before = [&Db, ByLevel](const TSortKey& A, const TSortKey& B) {
        if (ByLevel && A.Level != B.Level)
            return A.Level < B.Level;
        if (A.Canonical && B.Canonical) {
            if (A.Range != B.Range)
                return A.Range < B.Range;
        } else if (const int Order = CompareRanges(Db[A.Index], Db[B.Index]); Order != 0) {
            return Order < 0;
        }
        return A.Index < B.Index;
    };
    Moved = !std::is_sorted(Keys.begin(), Keys.end(), Before);
    if (Moved) // not the sort after the cleaning, mostly
        std::sort(Keys.begin(), Keys.end(), Before);
    return Keys;
}

// Sorts the list through its exchanges: the order is found on the keys, kept side by side
// with their indexes, then each entry is moved once, so that opening a large cache does
// not spend its time exchanging entries pair by pair.
void SortEntries(Tm_WhoIs_Db& Db, bool ByLevel) {
    bool Moved = false;
    const std::vector<TSortKey> Keys = SortedKeys(Db, ByLevel, Moved);
    if (Moved)
        Rearrange(Db, Keys);
}

} // namespace

void Tm_WhoIs_Db::SortByLevel() {
    SortByLevelOnly();
    ComputeCovers();
}

void Tm_WhoIs_Db::SortByLevelOnly() {
    SortEntries(*this, true);
}

void Tm_WhoIs_Db::SortByRange() {
    SortEntries(*this, false);
}

std::vector<int> Tm_WhoIs_Db::IndexesByRange() const {
    bool Moved = false;
    std::vector<int> Order;
    Order.reserve(static_cast<std::size_t>(Count()));
    for (const TSortKey& Key : SortedKeys(*this, false, Moved))
        Order.push_back(Key.Index);
    return Order;
}

// Each entry learns the earlier entry of its level that reaches farthest, when that one
// reaches at least as far as the entry itself.
void Tm_WhoIs_Db::ComputeCovers() {
    ++CoverChanges;
    // The search keys too, while each entry is at hand: later each would be read again.
    SearchKeys.Clear(Count());
    bool InLevel = false;
    int Level = 0;
    std::string RunStart, RunEnd;
    for (int i = 0; i < Count(); ++i) {
        Tm_WhoIs& Entry = *GetItem(i);
        if (!InLevel || Entry.Level != Level) {
            InLevel = true;
            Level = Entry.Level;
            RunStart.clear();
            RunEnd.clear();
        }
        if (Entry.EndIP > RunEnd) {
            Entry.CoverStart.clear();
            Entry.CoverEnd.clear();
        } else {
            Entry.CoverStart = RunStart;
            Entry.CoverEnd = RunEnd;
        }
        if (RunEnd < Entry.EndIP) {
            RunStart = Entry.StartIP;
            RunEnd = Entry.EndIP;
        }
        SearchKeys.Add(Entry);
    }
    SearchKeysStamp = ChangeCount() + CoverChanges;
}

const TRangeKeys& Tm_WhoIs_Db::RangeKeys() const {
    // Both counts only grow, so their sum changes with either.
    const std::uint64_t Stamp = ChangeCount() + CoverChanges;
    if (SearchKeysStamp != Stamp) {
        SearchKeys.Build(*this);
        SearchKeysStamp = Stamp;
    }
    return SearchKeys;
}

int Tm_WhoIs_Db::InsertCompare(int Index, const Tm_WhoIs& Key) const {
    const Tm_WhoIs& Item = *GetItem(Index);
    return Item.Level == Key.Level ? CompareRanges(Item, Key) : Item.Level - Key.Level;
}

int Tm_WhoIs_Db::FindRange(std::string_view Range) const {
    Tm_WhoIs Key;
    SplitRangeText(Range, Key.StartIP, Key.EndIP);
    const auto Compare = [this](int Index, const Tm_WhoIs& K) { return InsertCompare(Index, K); };
    for (Key.Level = 4; Key.Level >= 0; --Key.Level)
        if (const int Found = BinarySearch(Key, Compare); Found >= 0)
            return Found;
    return -1;
}

Tm_WhoIs& Tm_WhoIs_Db::AddRange(std::string_view Range, std::string_view Reply) {
    const TXMLNode Node = Store.AddPath(Store.ForceRoot(), {"IP" + std::string(Range)});
    try {
        auto Entry = std::make_unique<Tm_WhoIs>();
        Entry->Node = Node;
        SplitRangeText(GetRange(Entry.get()), Entry->StartIP, Entry->EndIP);
        Entry->Level = RangeLevel(Entry->StartIP, Entry->EndIP);
        const TTold Told(*this, TCacheChange::Added, Entry.get(), Reply);
        SetInfo(Entry.get(), Reply);

        TInsertProbe Probe;
        BinarySearch(*Entry, [this, &Probe](int Index, const Tm_WhoIs& K) {
            Probe = {Index, InsertCompare(Index, K)};
            return Probe.Order;
        });
        const int Point = Probe.Order < 0 ? Probe.Index + 1 : Probe.Index;
        Tm_WhoIs& Added = *Entry;
        if (Point < 0 || Point >= Count())
            Add(std::move(Entry));
        else
            Insert(Point, std::move(Entry));
        IsModified = true;
        return Added;
    } catch (...) {
        Store.DeletePath(Node, {}); // no element without its entry
        throw;
    }
}

} // namespace quellar
