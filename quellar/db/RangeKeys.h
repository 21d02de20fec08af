// The range search's own copy of the cache list: each entry's level, range and cover as
// numbers, side by side in list order. A bisection over 100 000 entries then reads a few
// cache lines of this array instead of one entry object per probe, and the walk around
// the probe never touches the neighbours' entries.
//
// Canonical address texts order as their places below (AddressOrder): an address of four octets
// as its number, a key of fewer octets (the address cut to a level) just below every
// address it begins. So every text comparison of the search is a comparison of numbers,
// with the same results, as long as every range in the list is canonical.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quellar {

class Tm_WhoIs_Db;
struct Tm_WhoIs;

struct TRangeKey {
    uint32_t Start = 0;
    uint32_t End = 0;
    uint32_t CoverStart = 0; // when HasCover
    uint32_t CoverEnd = 0;
    int32_t Level = 0;
    bool HasCover = false;
    // Where the entry and its element's records lie, to fetch them ahead; never read here.
    const void* Entry = nullptr;
    const void* Element = nullptr;
};

class TRangeKeys {
public:
    // From the list as it stands; Numeric() false when any range or cover is not canonical.
    void Build(const Tm_WhoIs_Db& Db);
    // The same entry by entry, in list order, for a walk over the list that reads the
    // entries anyway.
    void Clear(int Reserve);
    void Add(const Tm_WhoIs& Entry);
    bool Numeric() const { return AllNumeric; }
    int Count() const { return static_cast<int>(Keys.size()); }
    const TRangeKey& operator[](int Index) const { return Keys[static_cast<std::size_t>(Index)]; }

private:
    std::vector<TRangeKey> Keys;
    bool AllNumeric = false;
};

// The place in text order of a canonical address (Parts 4) or of its first Parts octets
// (Value holds those octets in its low bytes).
constexpr uint64_t AddressOrder(uint32_t Value, int Parts) {
    const uint64_t Padded = Parts == 0 ? 0 : uint64_t{Value} << (32 - 8 * Parts);
    return Padded * 8 + static_cast<uint64_t>(Parts);
}

// TRangeScan in numbers: Low and High as AddressOrder places.
struct TNumberScan {
    int ProbeIndex = -1;
    uint64_t Low = 0;
    uint64_t High = 0;
};

// FirstCandidate and NextCandidate over Numeric() keys, for the key made of the first
// Parts octets of the address Address; the same entries in the same order.
int FirstNumberCandidate(const TRangeKeys& Keys, uint32_t Address, int Parts, TNumberScan& Scan);
int NextNumberCandidate(const TRangeKeys& Keys, int Index, const TNumberScan& Scan);
// The number of addresses from start to end, either way round, as RangeSize counts them.
inline int64_t RangeKeySize(const TRangeKey& Key) {
    const int64_t Span = int64_t{Key.End} - int64_t{Key.Start};
    return (Span < 0 ? -Span : Span) + 1;
}
// Whether the entry's range holds Address.
inline bool NumberCovers(const TRangeKey& Key, uint32_t Address) {
    return Key.Start <= Address && Address <= Key.End;
}

} // namespace quellar
