// The cache of a team kept on a PostgreSQL server: one row per cached range, holding the
// range's element exactly as a cache file holds it, found by a GiST index on the range.
// The program's cache (Tm_WhoIs_Db) then holds only what the lookup under way needs.
//
// A lookup's changes are written in one transaction when it ends. Usually the rows it read
// are unchanged and the new elements replace them, each only if its version is still the
// one read; otherwise the rows are locked, read again, and the lookup's changes are made
// again on them, so that two users recording addresses in one range both keep their
// lines.
#pragma once

#include "common/RunContext.h"
#include "quellar/db/CacheBackend.h"
#include "quellar/db/SrvPriorDb.h"
#include "quellar/db/UnitModule.h"
#include "quellar/shared/SharedConnection.h"
#include "quellar/shared/SharedReadAhead.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quellar {

// Also the team's server blocks: which servers answered for each first octet.
class TSharedCache final : public TCacheBackend, public TPriorityBackend {
public:
    // Settings as for a cache file; a reset of the cache (ResetCache) is made on the stored
    // entries once, here. Raises ESharedCacheError.
    TSharedCache(const std::string& Location, TRunContext& Context, const TCacheSettings& Settings);

    void BeginLookup(Tm_WhoIs_Db& Cache, const std::string& Address) override;
    void NeedRanges(Tm_WhoIs_Db& Cache, const std::vector<std::string>& Ranges) override;
    void Changed(TCacheChange Change) override { Journal.push_back(std::move(Change)); }
    void EndLookup(Tm_WhoIs_Db& Cache) override;
    void AbandonLookup() override;
    void ForEachInRangeOrder(const std::function<void(Tm_WhoIs_Db& Part)>& Take) override;
    std::unique_ptr<Tm_WhoIs_Db> ReadRange(const std::string& Range) override;

    bool WantsAhead() const override;
    void Expect(const std::vector<uint32_t>& Addresses) override;

    std::vector<std::pair<std::string, std::string>> ReadBlocks() override;
    std::map<std::string, std::string> TouchBlocks(const TTouches& Touches,
                                                   const std::string& Day) override;

    TSharedConnection& Connection() { return Db; }
    // An empty cache held in memory, for this backend to fill.
    std::unique_ptr<Tm_WhoIs_Db> MakeCache();
    // Stores every entry of Source (a cache file's), merged with the stored ones: a range
    // already stored takes the newer reply and keeps the days and addresses of both.
    // Returns the number of ranges read.
    int Import(const Tm_WhoIs_Db& Source);
    // Every stored entry, cleaned, as the XML text of a cache file, in range order.
    std::string ExportText();

private:
    using TRangeKey = std::pair<int64_t, int64_t>;
    struct TStored {
        int64_t Id = 0; // 0: no such row
        int64_t Version = 0;
    };
    // A row as read, or as this program wrote it.
    struct TRow {
        TRangeKey Range;
        TStored Stored;
        std::string Element;
    };
    // The rows covering an address read ahead, and the count of writes then: a row this
    // program wrote later is taken as written.
    struct TAhead {
        std::vector<TRow> Rows;
        uint64_t Writes = 0;
        uint64_t Ask = 0; // the number of the ask that read it
    };
    // The next lines are asked for again after this many lookups: often enough that the
    // reader keeps ahead, seldom enough that reading the lines costs the run little.
    static constexpr int kAskEvery = 64;
    // What was read this many asks ago is behind the run: its line was passed over or its
    // address came twice.
    static constexpr uint64_t kAsksKept = 16;

    std::string TextOf(std::vector<TRow>& Rows);
    std::vector<TRow> RowsAhead(uint32_t Address);
    void Remember(const TRangeKey& Range, const TStored& Stored, std::string Element);
    void TakeAhead();
    void ForgetSeenWrites();
    std::string CacheText(const pqxx::result& Rows, std::map<TRangeKey, TStored>* Known) const;
    std::unique_ptr<Tm_WhoIs_Db> CacheOf(const pqxx::result& Rows) const;
    std::vector<TRangeKey> Touched() const;
    bool WriteAsRead(Tm_WhoIs_Db& Cache, const std::vector<TRangeKey>& Ranges);
    bool WriteAgain(const std::vector<TRangeKey>& Ranges);
    void ResetStored();

    std::string Location;
    TSharedConnection Db;
    std::unique_ptr<TSharedReadAhead> Reader; // made by the first bulk run
    TRunContext& Context;
    TCacheSettings Settings;
    std::map<TRangeKey, TStored> Known; // what the lookup under way read of its ranges
    std::vector<TCacheChange> Journal;
    std::unordered_map<uint32_t, TAhead> Ahead;
    uint64_t Asks = 0;        // asks made
    int SinceAsk = kAskEvery; // lookups since the last ask
    // What this program wrote while addresses were read ahead, by range, with the write's
    // number; forgotten when nothing is read ahead any more.
    std::map<TRangeKey, std::pair<uint64_t, TRow>> Written;
    uint64_t Writes = 0;
};

// The numbers of a canonical range "start-end"; false when it is none.
bool RangeNumbers(std::string_view Range, int64_t& Low, int64_t& High);

// The canonical range "start-end" of two numbers.
std::string RangeText(int64_t Low, int64_t High);

// The changes of Journal made on Cache, as the lookup that made them did: a reply filed
// under a range that another user stored meanwhile updates that entry.
void ReplayChanges(Tm_WhoIs_Db& Cache, const std::vector<TCacheChange>& Journal);

} // namespace quellar
