// Moving a whole cache in and out of the server: the reset of every stored entry, the
// import of a cache file and the export as one.
#include "common/CodePage.h"
#include "quellar/shared/SharedCache.h"

namespace quellar {

namespace {

constexpr std::string_view kExportHead = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT>";
// Rows read per page by ResetStored; every page shares one transaction, so either the whole reset
// is committed or none of it is.
constexpr int kResetRows = 2000;
// Entries of the file merged with one read of the stored rows.
constexpr int kImportRows = 1000;

} // namespace

// Every stored entry cleaned with the reset, in one transaction.
void TSharedCache::ResetStored() {
    TCacheSettings Reset = Settings;
    Reset.ResetCache = true;
    try {
        pqxx::work Work(Db.Connection());
        // Keyset paging: (-1, -1) sorts before every stored (lo, hi), and each page starts after
        // the previous page's last row; a page ending at (10, 20) makes the next one ask for (lo,
        // hi) > (10, 20).
        int64_t Low = -1, High = -1;
        for (;;) {
            const pqxx::result Rows = Work.exec_prepared("page", Low, High, kResetRows);
            if (Rows.empty())
                break;
            Low = Rows.back()[1].as<int64_t>();
            High = Rows.back()[2].as<int64_t>();
            // The page is loaded into a cache built with ResetCache set, so loading cleans the
            // entries; a range that cannot be found there afterwards was dropped by the reset, and
            // its row is deleted.
            Tm_WhoIs_Db Part(Context, Reset, CacheText(Rows, nullptr));
            for (const pqxx::row& Row : Rows) {
                const int Index =
                    Part.FindRange(RangeText(Row[1].as<int64_t>(), Row[2].as<int64_t>()));
                if (Index < 0) {
                    Work.exec_prepared("delete", Row[0].as<int64_t>());
                    continue;
                }
                // Only rows whose cleaned element differs from the stored bytes are written, so
                // unchanged rows keep their version.
                const std::string Element = Part.ElementText(*Part.GetItem(Index));
                if (Element != BlobBytes(Row[4]))
                    Work.exec_prepared("update", Row[0].as<int64_t>(), Blob(Element));
            }
        }
        Work.commit();
    } catch (const pqxx::failure&) {
        Db.Raise("を整理できません");
    }
}

int TSharedCache::Import(const Tm_WhoIs_Db& Source) {
    int Read = 0;
    try {
        pqxx::work Work(Db.Connection());
        // Source is taken in batches of kImportRows; each batch locks its stored rows FOR UPDATE
        // in (lo, hi) order before merging, and all batches share one transaction that is
        // committed at the end.
        for (int First = 0; First < Source.Count(); First += kImportRows) {
            const int Last = std::min(Source.Count(), First + kImportRows);
            std::vector<int64_t> Lows, Highs;
            for (int i = First; i < Last; ++i) {
                int64_t Low = 0, High = 0;
                const Tm_WhoIs& Entry = *Source.GetItem(i);
                // Entries without a canonical range are not asked for here, and below they are
                // neither written nor counted.
                if (RangeNumbers(Entry.StartIP + "-" + Entry.EndIP, Low, High)) {
                    Lows.push_back(Low);
                    Highs.push_back(High);
                }
            }
            const pqxx::result Rows =
                Work.exec_prepared("lock", BigintArray(Lows), BigintArray(Highs));
            std::map<TRangeKey, TStored> Ids;
            // CacheText also fills Ids with the id and version of each locked row, keyed by its
            // range numbers.
            Tm_WhoIs_Db Stored(Context, Settings, CacheText(Rows, &Ids));
            for (int i = First; i < Last; ++i) {
                const Tm_WhoIs& Entry = *Source.GetItem(i);
                const std::string Range = Entry.StartIP + "-" + Entry.EndIP;
                int64_t Low = 0, High = 0;
                if (!RangeNumbers(Range, Low, High))
                    continue; // no range the lookups could find
                ++Read;
                const int Index = Stored.FindRange(Range);
                const auto Row = Ids.find({Low, High});
                // A range not in Stored gets the Source element as it is: over the locked row when
                // there is one, otherwise as a new row.
                if (Index < 0) {
                    const std::string Element = Source.ElementText(Entry);
                    if (Row != Ids.end())
                        Work.exec_prepared("update", Row->second.Id, Blob(Element));
                    else
                        Work.exec_prepared("insert", Low, High, Blob(Element));
                    continue;
                }
                // A range already stored is merged into the stored entry, and the merged element
                // is written back under that row's id.
                Tm_WhoIs& Into = Stored[Index];
                Stored.MergeEntry(Into, Source, Entry);
                Work.exec_prepared("update", Row->second.Id, Blob(Stored.ElementText(Into)));
            }
        }
        Work.commit();
    } catch (const pqxx::failure&) {
        Db.Raise("に書き込めません");
    }
    // Counts every entry with a canonical range, whether inserted, replaced or merged, across all
    // batches.
    return Read;
}

std::vector<std::pair<std::string, std::string>> TSharedCache::ReadBlocks() {
    std::vector<std::pair<std::string, std::string>> Blocks;
    try {
        pqxx::nontransaction Work(Db.Connection());
        for (const pqxx::row& Row : Work.exec_prepared("blocks"))
            Blocks.emplace_back(Row[0].as<std::string>(), Row[1].as<std::string>());
    } catch (const pqxx::failure&) {
        Db.Raise("を読めません");
    }
    return Blocks;
}

std::map<std::string, std::string> TSharedCache::TouchBlocks(const TTouches& Touches,
                                                             const std::string& Day) {
    std::vector<std::string> Blocks;
    for (const auto& [Block, Hosts] : Touches)
        Blocks.push_back(Block);
    std::map<std::string, std::string> After;
    try {
        pqxx::work Work(Db.Connection());
        // Inserts an empty info for blocks not yet stored, so that blocks_lock then finds and
        // locks every touched block, in block order.
        Work.exec_prepared("blocks_make", TextArray(Blocks));
        std::vector<std::string> Changed, Lines;
        for (const pqxx::row& Row : Work.exec_prepared("blocks_lock", TextArray(Blocks))) {
            const std::string Block = Row[0].as<std::string>();
            std::string Now = Row[1].as<std::string>();
            bool Touched = false;
            // Each host is applied in turn to the lines built so far; when TouchedLines returns
            // false, Now is left as it was, and only blocks that changed are written back.
            for (const std::string& Host : Touches.at(Block)) {
                std::string Next;
                if (Tm_SrvPrior_Db::TouchedLines(Now, Host, Day, Next)) {
                    Now = std::move(Next);
                    Touched = true;
                }
            }
            if (Touched) {
                Changed.push_back(Block);
                Lines.push_back(Now);
            }
            // After holds the lines of every touched block, whether or not they changed.
            After[Block] = std::move(Now);
        }
        if (!Changed.empty())
            Work.exec_prepared("blocks_set", TextArray(Changed), TextArray(Lines));
        Work.commit();
    } catch (const pqxx::failure&) {
        Db.Raise("に書き込めません");
    }
    return After;
}

std::string TSharedCache::ExportText() {
    std::string Text(kExportHead);
    // Parts come in range order, and each part's elements are appended in that part's own order.
    ForEachInRangeOrder([&Text](Tm_WhoIs_Db& Part) {
        for (int i = 0; i < Part.Count(); ++i)
            Text += Part.ElementText(*Part.GetItem(i));
    });
    return Text + "</ROOT>";
}

} // namespace quellar
