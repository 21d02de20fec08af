/*
 * Numeric copies of the cache's range keys, and a search over them by level and leading octets of
 * an address. Build takes each entry in turn; one key that is not canonical clears the list and
 * AllNumeric, after which the search falls back to the texts. FirstNumberCandidate finds an entry
 * at the level, then walks back among same-level neighbours while Scan's widening Low can still
 * reach their starts; NextNumberCandidate steps forward while starts stay within High.
 */
#include "quellar/db/RangeKeys.h"

#include "common/LibFind.h"
#include "quellar/db/UnitModule.h"
#include "quellar/lookup/Address.h"

namespace quellar {

void TRangeKeys::Build(const Tm_WhoIs_Db& Db) {
    Clear(Db.Count());
    // Adding stops as soon as a key is not numeric.
    for (int i = 0; i < Db.Count() && AllNumeric; ++i)
        Add(Db[i]);
}

void TRangeKeys::Clear(int Reserve) {
    Keys.clear();
    Keys.reserve(static_cast<std::size_t>(Reserve));
    AllNumeric = true;
}

void TRangeKeys::Add(const Tm_WhoIs& Entry) {
    if (!AllNumeric)
        return;
    TRangeKey Key;
    Key.Level = Entry.Level;
    Key.HasCover = !Entry.CoverStart.empty();
    // Entry and Element point into Db, so the keys are valid only while those entries stay in
    // place.
    Key.Entry = &Entry;
    Key.Element = Entry.Node.internal_object();
    // A cover needs both ends canonical. A cover end without a cover start also fails.
    AllNumeric = CanonicalAddressNumber(Entry.StartIP, Key.Start) &&
                 CanonicalAddressNumber(Entry.EndIP, Key.End) &&
                 (Key.HasCover ? CanonicalAddressNumber(Entry.CoverStart, Key.CoverStart) &&
                                     CanonicalAddressNumber(Entry.CoverEnd, Key.CoverEnd)
                               : Entry.CoverEnd.empty());
    if (AllNumeric)
        Keys.push_back(Key);
    else
        Keys = {}; // the search reads the texts
}

namespace {

constexpr uint64_t Whole(uint32_t Address) {
    return AddressOrder(Address, 4);
}

// The first Parts octets of Address.
constexpr uint32_t Cut(uint32_t Address, int Parts) {
    // Parts 0 is taken apart, since shifting by 32 is undefined. For example, 0xC0A80102 with
    // Parts 2 gives 0xC0A8.
    return Parts == 0 ? 0 : Address >> (32 - 8 * Parts);
}

// LevelKeyCompare in numbers.
int LevelPartsCompare(const TRangeKey& Entry, int Index, uint32_t Key, int Parts,
                      TNumberScan& Scan) {
    if (Entry.Level != Parts)
        return Entry.Level - Parts;
    // Records the last probed entry at the right level, so a miss can still start the scan next to
    // it.
    Scan.ProbeIndex = Index;
    const uint32_t Start = Cut(Entry.Start, Parts);
    if (Start <= Key && Key <= Cut(Entry.End, Parts))
        return 0;
    return Start < Key ? -1 : Start > Key ? 1 : 0;
}

} // namespace

int FirstNumberCandidate(const TRangeKeys& Keys, uint32_t Address, int Parts, TNumberScan& Scan) {
    const uint32_t Key = Cut(Address, Parts);
    Scan.ProbeIndex = -1;
    // Low and High start at the prefix's position and only ever widen.
    Scan.Low = Scan.High = AddressOrder(Key, Parts);
    int Index = ListBinarySearch(Keys.Count(), Key, [&Keys, &Scan, Parts](int I, uint32_t K) {
        return LevelPartsCompare(Keys[I], I, K, Parts, Scan);
    });
    // No entry holds the prefix, so the scan starts from the nearest same-level entry the search
    // probed.
    if (Index < 0 && Scan.ProbeIndex >= 0)
        Index = Scan.ProbeIndex;
    if (Index < 0)
        return Index;
    Scan.High = std::max(Scan.High, Whole(Keys[Index].End));
    if (Index == 0)
        return Index;
    Scan.Low = std::min(Scan.Low, Whole(Keys[Index - 1].Start));
    // Walks back while the entry before has the same level and its start has not fallen below Low;
    // covers widen the bounds on the way.
    for (; Index > 0; --Index) {
        const TRangeKey& Prev = Keys[Index - 1];
        const TRangeKey& Cur = Keys[Index];
        if (Prev.Level != Cur.Level)
            break;
        if (Cur.HasCover) {
            Scan.Low = std::min(Scan.Low, Whole(Cur.CoverStart));
            Scan.High = std::max(Scan.High, Whole(Cur.CoverEnd));
        }
        Scan.Low = std::min(Scan.Low, Whole(Cur.Start));
        Scan.High = std::max(Scan.High, Whole(Cur.End));
        if (Whole(Prev.Start) < Scan.Low)
            break;
    }
    return Index;
}

int NextNumberCandidate(const TRangeKeys& Keys, int Index, const TNumberScan& Scan) {
    const int Next = Index + 1;
    // The next candidate must be at the same level and start no later than High; otherwise the
    // scan ends with -1.
    if (Next < Keys.Count() && Keys[Next].Level == Keys[Index].Level &&
        Whole(Keys[Next].Start) <= Scan.High)
        return Next;
    return -1;
}

} // namespace quellar
