#include "quellar/shared/SharedCache.h"

#include "quellar/db/CacheTextRules.h"
#include "quellar/lookup/Address.h"

#include <algorithm>
#include <set>
#include <unordered_set>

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
    return FormatRange(Address(Low), Address(High));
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
    : Location(Location), Db(Location), Context(Context), Settings(Settings) {
    this->Settings.ResetCache = false; // made once below, not on every read
    if (Settings.ResetCache)
        ResetStored();
}

std::unique_ptr<Tm_WhoIs_Db> TSharedCache::MakeCache() {
    auto Cache =
        std::make_unique<Tm_WhoIs_Db>(Context, Settings, std::string(kHead) + std::string(kTail));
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
    SinceAsk = std::min(SinceAsk + 1, kAskEvery);
    uint32_t Number = 0;
    std::vector<TRow> Rows;
    if (!CanonicalAddressNumber(Address, Number)) {
        // no range covers a text that is no address
    } else if (Ahead.contains(Number) || (Reader && Reader->Asks(Number))) {
        if (!Ahead.contains(Number))
            TakeAhead();
        Rows = RowsAhead(Number);
    } else {
        try {
            pqxx::nontransaction Work(Db.Connection());
            for (const pqxx::row& Row :
                 Work.exec_prepared("covering", static_cast<int64_t>(Number)))
                Rows.push_back({{Row[1].as<int64_t>(), Row[2].as<int64_t>()},
                                {Row[0].as<int64_t>(), Row[3].as<int64_t>()},
                                BlobBytes(Row[4])});
        } catch (const pqxx::failure&) {
            Db.Raise("を読めません");
        }
    }
    Cache.ReplaceContents(TextOf(Rows));
}

// The cache text of Rows, which the lookup under way now knows.
std::string TSharedCache::TextOf(std::vector<TRow>& Rows) {
    std::string Text(kHead);
    for (TRow& Row : Rows) {
        Known[Row.Range] = Row.Stored;
        Text += Row.Element;
    }
    return Text.append(kTail);
}

bool TSharedCache::WantsAhead() const {
    if (Reader && Reader->Pending() && !Reader->Ready())
        return false;
    return SinceAsk >= kAskEvery || Ahead.empty();
}

void TSharedCache::Expect(const std::vector<uint32_t>& Addresses) {
    if (!Reader)
        Reader = std::make_unique<TSharedReadAhead>(Location);
    if (Reader->Pending()) {
        if (!Reader->Ready())
            return;
        TakeAhead();
    }
    std::vector<int64_t> Asked;
    std::unordered_set<uint32_t> Seen;
    for (const uint32_t Address : Addresses)
        if (!Ahead.contains(Address) && Seen.insert(Address).second)
            Asked.push_back(Address);
    std::erase_if(Ahead, [this](const auto& Entry) { return Entry.second.Ask + kAsksKept < Asks; });
    SinceAsk = 0;
    if (!Asked.empty()) {
        ++Asks;
        Reader->Ask(std::move(Asked), Writes);
    }
    ForgetSeenWrites();
}

// The rows of the read under way, waiting for them.
void TSharedCache::TakeAhead() {
    TSharedReadAhead::TRead Read = Reader->Take();
    if (Read.Page)
        return; // left by a walk over the whole cache that ended early
    for (const int64_t Address : Read.Asked)
        Ahead[static_cast<uint32_t>(Address)] = TAhead{{}, Read.Stamp, Asks};
    for (TSharedReadAhead::TRow& Row : Read.Rows)
        Ahead[Row.Address].Rows.push_back(
            {{Row.Low, Row.High}, {Row.Id, Row.Version}, std::move(Row.Element)});
}

// What every address read ahead (or being read) already saw need not be remembered.
void TSharedCache::ForgetSeenWrites() {
    uint64_t Oldest = Writes;
    for (const auto& [Address, Read] : Ahead)
        Oldest = std::min(Oldest, Read.Writes);
    if (Reader && Reader->Pending())
        Oldest = std::min(Oldest, Reader->PendingStamp());
    std::erase_if(Written, [Oldest](const auto& Entry) { return Entry.second.first <= Oldest; });
}

// The rows read ahead for Address, with what this program wrote since in their place.
std::vector<TSharedCache::TRow> TSharedCache::RowsAhead(uint32_t Address) {
    const auto Found = Ahead.find(Address);
    TAhead Read = std::move(Found->second);
    Ahead.erase(Found);
    std::vector<TRow> Rows;
    std::set<TRangeKey> Seen;
    for (TRow& Row : Read.Rows) {
        Seen.insert(Row.Range);
        const auto Later = Written.find(Row.Range);
        if (Later == Written.end() || Later->second.first <= Read.Writes)
            Rows.push_back(std::move(Row));
        else if (!Later->second.second.Element.empty())
            Rows.push_back(Later->second.second);
    }
    for (const auto& [Range, Write] : Written)
        if (Write.first > Read.Writes && !Seen.contains(Range) && !Write.second.Element.empty() &&
            Range.first <= Address && Address <= Range.second)
            Rows.push_back(Write.second);
    return Rows;
}

// A row as this program wrote it (an empty element: deleted), for the addresses read ahead.
void TSharedCache::Remember(const TRangeKey& Range, const TStored& Stored, std::string Element) {
    if (!Ahead.empty() || (Reader && Reader->Pending()))
        Written[Range] = {Writes, TRow{Range, Stored, std::move(Element)}};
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
// since; false when somebody did (nothing is written then). One row, the usual change, is
// written by one statement, a transaction of its own.
bool TSharedCache::WriteAsRead(Tm_WhoIs_Db& Cache, const std::vector<TRangeKey>& Ranges) {
    std::vector<std::string> Elements;
    for (const TRangeKey& Range : Ranges) {
        const int Index = Cache.FindRange(RangeText(Range.first, Range.second));
        if (!Known.contains(Range) || Index < 0)
            return false; // unread, or the cleaning removed it: left to the second way
        Elements.push_back(Cache.ElementText(*Cache.GetItem(Index)));
    }
    std::vector<TStored> Now;
    const auto Write = [&](pqxx::transaction_base& Work) {
        for (std::size_t i = 0; i < Ranges.size(); ++i) {
            const auto& [Low, High] = Ranges[i];
            const TStored& Stored = Known.at(Ranges[i]);
            const pqxx::binarystring Element = Blob(Elements[i]);
            if (Stored.Id != 0) {
                if (Work.exec_prepared("update_if", Stored.Id, Element, Stored.Version)
                        .affected_rows() != 1)
                    return false;
                Now.push_back({Stored.Id, Stored.Version + 1});
            } else {
                const pqxx::result Made = Work.exec_prepared("insert", Low, High, Element);
                if (Made.size() != 1)
                    return false;
                Now.push_back({Made[0][0].as<int64_t>(), 1});
            }
        }
        return true;
    };
    if (Ranges.size() == 1) {
        pqxx::nontransaction Work(Db.Connection());
        if (!Write(Work))
            return false;
    } else {
        pqxx::work Work(Db.Connection());
        if (!Write(Work))
            return false;
        Work.commit();
    }
    ++Writes;
    for (std::size_t i = 0; i < Ranges.size(); ++i)
        Remember(Ranges[i], Now[i], std::move(Elements[i]));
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
    std::vector<TRow> Done;
    for (const auto& [Low, High] : Ranges) {
        const auto Row = Now.find({Low, High});
        const int Index = Fresh.FindRange(RangeText(Low, High));
        if (Index < 0) {
            if (Row != Now.end())
                Work.exec_prepared("delete", Row->second.Id);
            Done.push_back({{Low, High}, {}, {}});
            continue;
        }
        std::string Element = Fresh.ElementText(*Fresh.GetItem(Index));
        if (Row != Now.end()) {
            Work.exec_prepared("update", Row->second.Id, Blob(Element));
            Done.push_back(
                {{Low, High}, {Row->second.Id, Row->second.Version + 1}, std::move(Element)});
            continue;
        }
        const pqxx::result Made = Work.exec_prepared("insert", Low, High, Blob(Element));
        if (Made.size() != 1)
            return false;
        Done.push_back({{Low, High}, {Made[0][0].as<int64_t>(), 1}, std::move(Element)});
    }
    Work.commit();
    ++Writes;
    for (TRow& Row : Done)
        Remember(Row.Range, Row.Stored, std::move(Row.Element));
    return true;
}

void TSharedCache::EndLookup(Tm_WhoIs_Db& Cache) {
    if (Journal.empty())
        return;
    const std::vector<TRangeKey> Ranges = Touched();
    try {
        bool Done = WriteAsRead(Cache, Ranges);
        for (int Attempt = 0; !Done && Attempt < kAttempts; ++Attempt) {
            try {
                Done = WriteAgain(Ranges);
            } catch (const pqxx::transaction_rollback&) {
                // a deadlock or a serialisation failure: the next attempt reads again
            }
        }
        if (!Done)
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

// The next page is read on the reader's connection while this one is evaluated. The pages
// are read one after the other, not in one snapshot: an entry another user adds meanwhile
// may be missed, none is read twice.
void TSharedCache::ForEachInRangeOrder(const std::function<void(Tm_WhoIs_Db& Part)>& Take) {
    if (!Reader)
        Reader = std::make_unique<TSharedReadAhead>(Location);
    if (Reader->Pending())
        TakeAhead();
    Reader->AskPage(-1, -1, kPageRows);
    for (;;) {
        TSharedReadAhead::TRead Read = Reader->Take();
        if (Read.Rows.empty())
            break;
        const TSharedReadAhead::TRow& Last = Read.Rows.back();
        Reader->AskPage(Last.Low, Last.High, kPageRows);
        std::string Text(kHead);
        for (const TSharedReadAhead::TRow& Row : Read.Rows)
            Text += Row.Element;
        Tm_WhoIs_Db Part(Context, Settings, Text.append(kTail));
        Part.SortByRange();
        Take(Part);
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
