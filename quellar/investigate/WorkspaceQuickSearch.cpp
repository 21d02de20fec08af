// The single search answered from the cache without loading the whole cache file: the
// cache's index tells where the ranges covering the address lie, those elements alone are
// read into a cache held in memory, and when the search records the address, the file is
// rewritten with the changed elements put in place of the old ones, the rest copied as it
// is. A search then costs what its few ranges cost, not what the whole cache costs: a
// script looks up many addresses, one run of the program each.
//
// This gives the file that opening it whole would give, since the index is only used while
// the file writes back byte for byte, the cleaning at opening would change nothing (the
// index records the earliest day the cleaning kept; no error range is cached; no reset),
// and a search answered from the cache changes nothing but the covering entries. The cache
// stays locked from reading the index to writing the index of the new file.
#include "common/FileChecks.h"
#include "common/FileReplace.h"
#include "common/LibDate.h"
#include "quellar/db/RangeSearch.h"
#include "quellar/investigate/Lookup.h"
#include "quellar/investigate/Workspace.h"
#include "quellar/lookup/Address.h"

#include <algorithm>
#include <unordered_set>

namespace quellar {

namespace {

std::string DayText(TDateTime Date) {
    return FormatDateTime("YYYYMMDD", Date);
}

// The ranges covering Address, in file order.
std::vector<std::size_t> Covering(const TCacheIndex& Index, uint32_t Address) {
    std::vector<std::size_t> Picked;
    for (std::size_t i = 0; i < Index.Ranges.size(); ++i)
        if (Index.Ranges[i].Start <= Address && Address <= Index.Ranges[i].End)
            Picked.push_back(i);
    return Picked;
}

// The new file: the old one with each changed element's text in its place; the index
// follows the moved elements.
void Rewrite(const std::string& FileName, const TPieceFile& Old, TCacheIndex& Index,
             const std::vector<std::pair<std::size_t, std::string>>& Changed) {
    TFileReplacement File(FileName, TTempName::SaveName());
    uint64_t Copied = 0;
    int64_t Shift = 0;
    std::size_t Next = 0;
    for (std::size_t i = 0; i < Index.Ranges.size(); ++i) {
        TIndexedRange& Range = Index.Ranges[i];
        const uint64_t OldOffset = Range.Offset;
        Range.Offset = static_cast<uint64_t>(static_cast<int64_t>(Range.Offset) + Shift);
        if (Next == Changed.size() || Changed[Next].first != i)
            continue;
        const std::string& Text = Changed[Next++].second;
        File.CopyFrom(Old.Handle(), Copied, OldOffset - Copied);
        File.Write(Text);
        Copied = OldOffset + Range.Length;
        Shift += static_cast<int64_t>(Text.size()) - static_cast<int64_t>(Range.Length);
        Range.Length = static_cast<uint32_t>(Text.size());
    }
    File.CopyFrom(Old.Handle(), Copied, Old.Size() - Copied);
    File.Commit();
}

// The elements of Part whose text is not the one at their place in File, by their range's
// index; Stable when every element reads back as it is written.
struct TChangedElements {
    std::vector<std::pair<std::size_t, std::string>> Texts;
    bool Stable = true;
};

// An answer from the cache changes its entries' texts, never which entries there are: the
// k-th element of Part is the range Picked[k].
TChangedElements ChangedElements(Tm_WhoIs_Db& Part, const TPieceFile& File,
                                 const TCacheIndex& Index, const std::vector<std::size_t>& Picked) {
    TChangedElements Changed;
    std::size_t k = 0;
    for (TXMLNode Node = Part.Document().FindRoot().first_child(); Node;
         Node = Node.next_sibling(), ++k) {
        bool Rereads = false;
        std::string Written = ElementText(Node, Rereads);
        Changed.Stable = Changed.Stable && Rereads;
        const std::size_t i = Picked.at(k);
        const std::string Old = File.Read(Index.Ranges[i].Offset, Index.Ranges[i].Length);
        if (Written != Old)
            Changed.Texts.emplace_back(i, std::move(Written));
    }
    return Changed;
}

} // namespace

bool TWorkspace::IndexUsable(const TCacheIndex& Index) const {
    TFileStamp Stamp;
    if (!StampOf(Ini.DbFileName, Stamp) || !(Stamp == Index.Stamp) || Index.Ranges.empty())
        return false;
    if (DayText(AddDays(Ini.DayDbCached, Context.Clock().Now())) > Index.EarliestDay)
        return false; // the cleaning would remove something now
    std::unordered_set<uint64_t> Errors;
    std::string Start, End;
    uint32_t Low = 0, High = 0;
    const Tm_Key_List& Table = KeyTables->KeysErrRange;
    for (int r = 0; r < Table.Count(); ++r)
        if (NormalizeRange(Table[r].Key, false, Start, End) && CanonicalAddressNumber(Start, Low) &&
            CanonicalAddressNumber(End, High))
            Errors.insert(uint64_t{Low} << 32 | High);
    return std::none_of(Index.Ranges.begin(), Index.Ranges.end(), [&](const TIndexedRange& R) {
        return Errors.contains(uint64_t{R.Start} << 32 | R.End);
    });
}

// Opens the cache whole and leaves an index of it for the next searches when it can; the
// cache stays open when it cannot, for the search to go on with it.
bool TWorkspace::IndexOpenCache() {
    OpenCacheDb();
    TCacheIndex Index;
    {
        TMappedFile File(Ini.DbFileName);
        if (!BuildCacheIndex(*Cache, File.View(), Index) || !StampOf(Ini.DbFileName, Index.Stamp))
            return false;
    }
    try {
        WriteCacheIndex(CacheIndexFileName(Ini.DbFileName), Index);
    } catch (const std::exception&) {
        return false; // no index: the searches open the cache whole
    }
    CloseCacheDb(); // unchanged: nothing is written
    return true;
}

std::optional<std::string> TWorkspace::QuickSearchOne(const TSearchRequest& Request) {
    uint32_t Address = 0;
    if (Cache || !Request.CacheFirst || Ini.ResetCache || IsSharedCacheLocation(Ini.DbFileName) ||
        !CanonicalAddressNumber(AddressKey(Request.Address), Address))
        return std::nullopt;
    TFileStamp Stamp;
    if (!StampOf(Ini.DbFileName, Stamp))
        return std::nullopt; // no cache yet, or no ordinary file: as SearchOne finds it
    const std::string IndexName = CacheIndexFileName(Ini.DbFileName);
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        {
            TFileLock Lock(Ini.DbFileName, LockWaitFor(Ini.DbFileName));
            TCacheIndex Index;
            if (ReadCacheIndex(IndexName, Index) && IndexUsable(Index))
                return SearchThroughIndex(Request, Address, Index);
        }
        if (Attempt == 0 && !IndexOpenCache())
            return std::nullopt;
    }
    return std::nullopt;
}

// With the cache locked and its index usable.
std::optional<std::string> TWorkspace::SearchThroughIndex(const TSearchRequest& Request,
                                                          uint32_t Address, TCacheIndex& Index) {
    const std::vector<std::size_t> Picked = Covering(Index, Address);
    if (Picked.empty())
        return std::nullopt; // a server must be asked
    std::unique_ptr<TPieceFile> File = std::make_unique<TPieceFile>(Ini.DbFileName);
    if (File->Size() != Index.Stamp.Size)
        return std::nullopt;
    Tm_WhoIs_Db Part(Context, CacheSettings(), PartialCacheText(*File, Index, Picked));
    if (Part.LastCleaning().Changed || Part.Count() != static_cast<int>(Picked.size()))
        return std::nullopt;
    {
        Tm_Server_List Servers;
        PrepareServers(*Priority, Request, Servers);
        if (!LookupCached(Part, *KeyTables, Servers, AddressKey(Request.Address), 0))
            return std::nullopt;
    }
    TLookupServices Lookup{Part, *KeyTables, Query, {}};
    const Tm_WhoIs* Entry = quellar::SearchOne(Lookup, *Priority, Request);
    std::string Text = quellar::EntryText(Lookup, Entry);
    if (Part.Modified())
        WriteBackPart(Part, std::move(File), Index, Picked);
    return Text;
}

// With the cache locked: File (the cache file that Part was read from) is rewritten with
// Part's changed elements, and the index follows it when the next search can trust it.
void TWorkspace::WriteBackPart(Tm_WhoIs_Db& Part, std::unique_ptr<TPieceFile> File,
                               TCacheIndex& Index, const std::vector<std::size_t>& Picked) {
    const TChangedElements Changed = ChangedElements(Part, *File, Index, Picked);
    const std::string IndexName = CacheIndexFileName(Ini.DbFileName);
    RemoveCacheIndex(IndexName); // stale from the rename on, whatever happens
    Rewrite(Ini.DbFileName, *File, Index, Changed.Texts);
    File.reset();
    const std::string Today = DayText(Context.Clock().Now());
    Index.EarliestDay = std::min(Index.EarliestDay, Today);
    if (Changed.Stable && StampOf(Ini.DbFileName, Index.Stamp)) {
        try {
            WriteCacheIndex(IndexName, Index);
        } catch (const std::exception&) {
            // the next search opens the cache whole and writes it again
        }
    }
}

} // namespace quellar
