#include "quellar/shared/SharedCache.h"

#include "quellar/db/CacheTextRules.h"
#include "quellar/lookup/Address.h"

#include <algorithm>
#include <set>

namespace quellar {

namespace {

constexpr std::string_view kHead = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT>";
constexpr std::string_view kTail = "</ROOT>";
// Rows read at once while the whole cache is walked.
constexpr int kPageRows = 2000;
// Attempts at writing a lookup's changes again when other users' changes keep coming first.
constexpr int kAttempts = 8;

} // namespace

bool RangeNumbers(std::string_view Range, int64_t& Low, int64_t& High) {
    std::string Start, End;
    SplitRangeText(Range, Start, End);
    uint32_t A = 0, B = 0;
    if (!CanonicalAddressNumber(Start, A) || !CanonicalAddressNumber(End, B))
        return false;
    Low = A;
    High = B;
    return true;
}

std::string RangeText(int64_t Low, int64_t High) {
    const auto Address = [](int64_t N) {
        return FormatAddress(static_cast<int32_t>(N >> 24 & 0xFF),
                             static_cast<int32_t>(N >> 16 & 0xFF),
                             static_cast<int32_t>(N >> 8 & 0xFF), static_cast<int32_t>(N & 0xFF));
    };
    return Address(Low) + "-" + Address(High);
}

void ReplayChanges(Tm_WhoIs_Db& Cache, const std::vector<TCacheChange>& Journal) {
    for (const TCacheChange& Change : Journal) {
        const int Index = Cache.FindRange(Change.Range);
        Tm_WhoIs* Entry = Index >= 0 ? &Cache[Index] : nullptr;
        switch (Change.Kind) {
        case TCacheChange::Added:
        case TCacheChange::Info:
            if (Entry)
                Cache.SetInfo(Entry, Change.Text);
            else
                Cache.AddRange(Change.Range, Change.Text);
            break;
        case TCacheChange::Whois:
            if (Entry)
                Cache.SetWhois(Entry, Change.Text);
            break;
        case TCacheChange::Updated:
            if (Entry)
                Cache.SetUpdated(Entry);
            break;
        case TCacheChange::History:
            if (Entry)
                Cache.AddHistory(Entry, Change.Date);
            break;
        case TCacheChange::Recorded:
            if (Entry)
                Cache.CheckAddress(Entry, Change.Text, true, Change.Date);
            break;
        }
    }
}

TSharedCache::TSharedCache(const std::string& Location, TRunContext& Context,
                           const TCacheSettings& Settings)
    : Db(Location), Context(Context), Settings(Settings) {
    this->Settings.ResetCache = false; // made once below, not on every read
    if (Settings.ResetCache)
        ResetStored();
}

std::unique_ptr<Tm_WhoIs_Db> TSharedCache::MakeCache() {
    auto Cache = std::make_unique<Tm_WhoIs_Db>(Context, Settings,
                                               std::string(kHead) + std::string(kTail));
    Cache->SetBackend(this);
    return Cache;
}

// The cache text of Rows; Known, when given, learns each row's id and version.
std::string TSharedCache::CacheText(const pqxx::result& Rows,
                                    std::map<TRangeKey, TStored>* Known) const {
    std::string Text(kHead);
    for (const pqxx::row& Row : Rows) {
        if (Known)
            (*Known)[{Row[1].as<int64_t>(), Row[2].as<int64_t>()}] = {Row[0].as<int64_t>(),
                                                                    Row[3].as<int64_t>()};
        Text += BlobBytes(Row[4]);
    }
    return Text.append(kTail);
}

std::unique_ptr<Tm_WhoIs_Db> TSharedCache::CacheOf(const pqxx::result& Rows) const {
    return std::make_unique<Tm_WhoIs_Db>(Context, Settings, CacheText(Rows, nullptr));
}

void TSharedCache::BeginLookup(Tm_WhoIs_Db& Cache, const std::string& Address) {
    Journal.clear();
    Known.clear();
    uint32_t Number = 0;
    if (!CanonicalAddressNumber(Address, Number)) {
        Cache.ReplaceContents(std::string(kHead) + std::string(kTail));
        return;
    }
    pqxx::result Rows;
    try {
        pqxx::nontransaction Work(Db.Connection());
        Rows = Work.exec_prepared("covering", static_cast<int64_t>(Number));
    } catch (const pqxx::failure&) {
        Db.Raise("を読めません");
    }
    Cache.ReplaceContents(CacheText(Rows, &Known));
}

void TSharedCache::NeedRanges(Tm_WhoIs_Db& Cache, const std::vector<std::string>& Ranges) {
    std::vector<int64_t> Lows, Highs;
    for (const std::string& Range : Ranges) {
        int64_t Low = 0, High = 0;
        if (RangeNumbers(Range, Low, High) && !Known.contains({Low, High})) {
            Known[{Low, High}] = {};
            Lows.push_back(Low);
            Highs.push_back(High);
        }
    }
    if (Lows.empty())
        return;
    pqxx::result Rows;
    try {
        pqxx::nontransaction Work(Db.Connection());
        Rows = Work.exec_prepared("ranges", BigintArray(Lows), BigintArray(Highs));
    } catch (const pqxx::failure&) {
        Db.Raise("を読めません");
    }
    if (Rows.empty())
        return;
    const Tm_WhoIs_Db Stored(Context, Settings, CacheText(Rows, &Known));
    Cache.Adopt(Stored);
}

void TSharedCache::AbandonLookup() {
    Journal.clear();
    Known.clear();
}

// The ranges the lookup changed, in the order rows are locked (deadlocks need two orders).
std::vector<TSharedCache::TRangeKey> TSharedCache::Touched() const {
    std::set<TRangeKey> Ranges;
    for (const TCacheChange& Change : Journal) {
        int64_t Low = 0, High = 0;
        if (RangeNumbers(Change.Range, Low, High))
            Ranges.insert({Low, High});
    }
    return {Ranges.begin(), Ranges.end()};
}


// The lookup's entries written over the rows it read, each only while nobody changed it
// since; false when somebody did (nothing is written then).
bool TSharedCache::WriteAsRead(Tm_WhoIs_Db& Cache, const std::vector<TRangeKey>& Ranges) {
    for (const TRangeKey& Range : Ranges)
        if (!Known.contains(Range))
            return false;
    pqxx::work Work(Db.Connection());
    for (const auto& [Low, High] : Ranges) {
        const TStored& Stored = Known.at({Low, High});
        const int Index = Cache.FindRange(RangeText(Low, High));
        if (Index < 0)
            return false; // the cleaning removed it: left to the second way
        const std::string Element = Cache.ElementText(*Cache.GetItem(Index));
        const pqxx::result Done =
            Stored.Id != 0
                ? Work.exec_prepared("update_if", Stored.Id, Blob(Element), Stored.Version)
                : Work.exec_prepared("insert", Low, High, Blob(Element));
        if (Done.affected_rows() != 1)
            return false;
    }
    Work.commit();
    return true;
}

// The lookup's changes made again on the rows as they are now, locked; false when another
// user stored one of its new ranges meanwhile (nothing is written then).
bool TSharedCache::WriteAgain(const std::vector<TRangeKey>& Ranges) {
    std::vector<int64_t> Lows, Highs;
    for (const auto& [Low, High] : Ranges) {
        Lows.push_back(Low);
        Highs.push_back(High);
    }
    pqxx::work Work(Db.Connection());
    const pqxx::result Rows = Work.exec_prepared("lock", BigintArray(Lows), BigintArray(Highs));
    std::map<TRangeKey, TStored> Now;
    Tm_WhoIs_Db Fresh(Context, Settings, CacheText(Rows, &Now));
    ReplayChanges(Fresh, Journal);
    for (const auto& [Low, High] : Ranges) {
        const auto Row = Now.find({Low, High});
        const int Index = Fresh.FindRange(RangeText(Low, High));
        if (Index < 0) {
            if (Row != Now.end())
                Work.exec_prepared("delete", Row->second.Id);
            continue;
        }
        const std::string Element = Fresh.ElementText(*Fresh.GetItem(Index));
        if (Row != Now.end()) {
            Work.exec_prepared("update", Row->second.Id, Blob(Element));
        } else if (Work.exec_prepared("insert", Low, High, Blob(Element)).affected_rows() != 1) {
            return false;
        }
    }
    Work.commit();
    return true;
}

void TSharedCache::EndLookup(Tm_WhoIs_Db& Cache) {
    if (Journal.empty())
        return;
    const std::vector<TRangeKey> Ranges = Touched();
    try {
        bool Written = WriteAsRead(Cache, Ranges);
        for (int Attempt = 0; !Written && Attempt < kAttempts; ++Attempt) {
            try {
                Written = WriteAgain(Ranges);
            } catch (const pqxx::transaction_rollback&) {
                // a deadlock or a serialisation failure: the next attempt reads again
            }
        }
        if (!Written)
            throw ESharedCacheError(Sjis("共有キャッシュ(") + Utf8ToSjis(Db.ServerName()) +
                                    Sjis(")への書き込みが他の利用者と競合し続けました。"));
    } catch (const pqxx::failure&) {
        AbandonLookup();
        Db.Raise("に書き込めません");
    } catch (...) {
        AbandonLookup();
        throw;
    }
    AbandonLookup();
}

void TSharedCache::ForEachInRangeOrder(const std::function<void(Tm_WhoIs_Db& Part)>& Take) {
    try {
        pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> Work(Db.Connection());
        int64_t Low = -1, High = -1;
        for (;;) {
            const pqxx::result Rows = Work.exec_prepared("page", Low, High, kPageRows);
            if (Rows.empty())
                break;
            Low = Rows.back()[1].as<int64_t>();
            High = Rows.back()[2].as<int64_t>();
            std::unique_ptr<Tm_WhoIs_Db> Part = CacheOf(Rows);
            Part->SortByRange();
            Take(*Part);
        }
        Work.commit();
    } catch (const pqxx::failure&) {
        Db.Raise("を読めません");
    }
}

std::unique_ptr<Tm_WhoIs_Db> TSharedCache::ReadRange(const std::string& Range) {
    int64_t Low = 0, High = 0;
    if (!RangeNumbers(Range, Low, High))
        return nullptr;
    pqxx::result Rows;
    try {
        pqxx::nontransaction Work(Db.Connection());
        Rows = Work.exec_prepared("ranges", BigintArray({Low}), BigintArray({High}));
    } catch (const pqxx::failure&) {
        Db.Raise("を読めません");
    }
    std::unique_ptr<Tm_WhoIs_Db> Cache = CacheOf(Rows);
    if (Cache->Count() == 0)
        return nullptr;
    return Cache;
}

} // namespace quellar
