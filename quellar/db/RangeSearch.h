// The range search over the cache list: the cached entry whose range covers an address
// best, and whether it may answer now.
//
// The list is sorted by level, then by start and end text. A binary search per level
// with the address shortened to that level's octets finds a position; the window around
// it is widened to every entry of that level that may still cover the address (the
// covers say how far earlier entries reach); the covering, unexpired entries of the most
// specific level compete as server answers do: smallest range first, then lowest score.
#pragma once

#include "common/Clock.h"
#include "quellar/db/UnitModule.h"
#include "quellar/lookup/KeyTables.h"
#include "quellar/lookup/ServerQueue.h"

#include <string>
#include <string_view>

namespace quellar {

// Where one pass over a level stands, kept by the search rather than by the cache, which
// it only reads: the last entry of the key's level the bisection probed (-1: none), and
// the lowest start and highest end the walk of that level may still reach.
struct TRangeScan {
    int ProbeIndex = -1;
    std::string Low;
    std::string High;
};

// Level of the entry against the octet count of Key, else 0 when Key lies between the
// entry's start and end cut to Key's length; remembers the probe in Scan.ProbeIndex.
int LevelKeyCompare(const Tm_WhoIs_Db& Db, int Index, std::string_view Key, TRangeScan& Scan);
// 0 when the entry covers Address, else the sign of its start against Address.
int CoverCompare(const Tm_WhoIs_Db& Db, int Index, std::string_view Address);
// The first entry of Key's level that may cover it, or -1; starts Scan afresh.
int FirstCandidate(const Tm_WhoIs_Db& Db, std::string_view Key, TRangeScan& Scan);
int NextCandidate(const Tm_WhoIs_Db& Db, int Index, const TRangeScan& Scan);

// Index of the best covering entry updated on or after CutOff ("YYYYMMDD"), or -1.
int FindCachedEntry(const Tm_WhoIs_Db& Db, const TKeyTables& Keys, std::string_view Address,
                    Tm_Server_List& Servers, std::string_view CutOff);

// Fetches ahead what a lookup of Address in the cache reads first: the entries and element
// records of the covering ranges of the most specific level that has any; returns one of
// them (-1: none). Changes nothing; a bulk run calls it for the next line while it looks
// up the current one, and fetches that entry's text once the records have arrived.
int PrefetchCached(const Tm_WhoIs_Db& Db, uint32_t Address);

// The cached entry that may answer the canonical Address now, or null. Date (0: none) is
// recorded in the entry's history even when the entry is refused.
Tm_WhoIs* LookupCached(Tm_WhoIs_Db& Db, const TKeyTables& Keys, Tm_Server_List& Servers,
                       std::string_view Address, TDateTime Date);

// Whether LookupCached would answer Address now; changes nothing in the cache.
bool CacheCanAnswer(Tm_WhoIs_Db& Db, const TKeyTables& Keys, Tm_Server_List& Servers,
                    std::string_view Address, TDateTime Date);

} // namespace quellar
