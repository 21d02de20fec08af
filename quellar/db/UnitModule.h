// The WHOIS cache: every reply Quellar received, filed under each address range it names,
// in one store file. In memory a list of index entries sorted by range level and range
// text (so the range search can bisect it), each pointing at its range's element.
//
//   <ROOT><IP010.000.000.000-010.000.255.255><info>reply</info><whois>host</whois>
//         <updated>YYYYMMDD</updated><history>YYYYMMDD CR LF ...</history>
//         <ip32>address=YYYYMMDD[,1] CR LF ...</ip32></IP...> ...</ROOT>
//
// A null entry given to an accessor stands for the dummy entry: a reply that named no
// range. It lives in a second document that is never saved and never sets Modified.
#pragma once

#include "common/LibList.h"
#include "common/RunContext.h"
#include "quellar/db/CacheBackend.h"
#include "quellar/db/DbErrors.h"
#include "quellar/db/RangeKeys.h"
#include "quellar/db/UnitXMLTag.h"
#include "quellar/lookup/ReplyText.h"
#include "quellar/lookup/ServerQueue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellar {

struct TKeyTables;

// A store that shows its loading progress through the run context.
class TXMLDb : public TXMLTag {
public:
    TXMLDb();

    void Clear() override;
    // Null: no progress texts.
    void SetStatusBar(TRunContext* Context) { StatusBar = Context; }
    void DetachProgress() { OnNodeInserted = nullptr; }

protected:
    void InitHandlers() override;

private:
    void NodeInserted(int Depth);
    void ShowProgress();

    TRunContext* StatusBar = nullptr;
    int LastPercent = -1;
};

// One index entry: a range element of the cache document.
struct Tm_WhoIs : TAnswerEntry {
    TXMLNode Node;
    std::string StartIP;
    std::string EndIP;
    int Level = 0; // RangeLevel; -1 for the dummy
    std::string CoverStart;
    std::string CoverEnd;
    bool FromCache = true;
    // The entry's child elements as last found, by Tm_WhoIs_Db::TPart; null when not yet
    // looked for or absent then. Only the cache fills and clears them: a bulk run reads
    // and writes the same few children of every entry it meets.
    mutable std::array<TXMLNode, 5> Parts{};
};

// The cache entry a candidate answer stands for: only the cache's entries are put there.
inline Tm_WhoIs* CandidateEntry(const Tm_Server& Candidate) {
    return static_cast<Tm_WhoIs*>(Candidate.Entry);
}

// What the cache takes from the settings. Day counts are negative, ready to be added to
// today, as the settings object holds them.
struct TCacheSettings {
    int32_t DayDbCached = -180;
    int32_t DayDbExpired = -120;
    int32_t DayDbIP32 = -120;
    bool ResetCache = false;
    // Rows of "ErrRange" for the cleaning (the range search reads more tables); null: none.
    const TKeyTables* Keys = nullptr;
};

// The list owns its entries; deleting an entry also deletes its element (and with it the
// cached reply). Entries are created only by BuildIndex and AddRange.
class Tm_WhoIs_Db : private TListObject<Tm_WhoIs> {
public:
    // Opens FileName (UTF-8): loads, indexes and cleans it. A missing file is an empty
    // cache. Raises EDbDamaged when the file cannot be read; nothing is written then.
    Tm_WhoIs_Db(TRunContext& Context, std::string FileName, const TCacheSettings& Settings);
    // Saves when modified, swallowing a failure (a destructor must not throw): callers
    // that can report one call Save first.
    // A cache held in memory only, read from the XML text Text and cleaned like a file;
    // it is never saved (the caller writes what it changed).
    Tm_WhoIs_Db(TRunContext& Context, const TCacheSettings& Settings, std::string_view Text);
    ~Tm_WhoIs_Db() override;
    Tm_WhoIs_Db(const Tm_WhoIs_Db&) = delete;
    Tm_WhoIs_Db& operator=(const Tm_WhoIs_Db&) = delete;

    using TListObject<Tm_WhoIs>::Count;
    using TListObject<Tm_WhoIs>::ChangeCount;
    using TListObject<Tm_WhoIs>::GetItem;
    using TListObject<Tm_WhoIs>::operator[];
    using TListObject<Tm_WhoIs>::BinarySearch;
    using TListObject<Tm_WhoIs>::LinearSearch;
    using TListObject<Tm_WhoIs>::Sort;
    using TListObject<Tm_WhoIs>::Exchange;
    // Frees the entry at Index together with its element.
    void Delete(int Index);
    void Clear();

    // Writes the file through its ".$$$" name when modified and the root has children.
    // Raises EFileError; Modified then stays set and the old file is untouched.
    void Save();
    // Never for a shared cache: each lookup wrote its changes when it ended.
    bool Modified() const { return IsModified && !Backend; }
    const std::string& FileName() const { return Path; }
    const TCacheSettings& Settings() const { return Config; }
    // A cache held in memory for a shared cache (see CacheBackend.h): the backend fills it
    // and is told every change of a real entry. Null: a cache of its own.
    void SetBackend(TCacheBackend* Shared) { Backend = Shared; }
    TCacheBackend* SharedBackend() const { return Backend; }
    // Replaces every entry with those of the XML text Text, cleaned as a file is when it
    // opens; entries handed out before are gone. Nothing becomes modified.
    void ReplaceContents(std::string_view Text);
    // Adds copies of Other's entries, placed in level order with their covers made again.
    void Adopt(const Tm_WhoIs_Db& Other);
    // The entry's element as the file holds it.
    std::string ElementText(const Tm_WhoIs& Entry) const;
    // Into (an entry of this cache) takes From's reply, server and day when they are newer,
    // and keeps the history days and address lines of both (an address keeps its later
    // day, and its mark only when both marked that day).
    void MergeEntry(Tm_WhoIs& Into, const Tm_WhoIs_Db& Other, const Tm_WhoIs& From);
    TRunContext& Context() const { return Run; }
    TXMLDb& Document() { return Store; }

    void BuildIndex(TRunContext* StatusBar);
    // Removes what must not or need no longer be cached (see UnitModuleMaintain.cpp). The list must
    // be in level order; the covers may point at removed ranges until SortByLevel.
    void Maintain(TRunContext* StatusBar, bool Reset);
    // What the last cleaning did: whether it changed the XML document, and the earliest
    // day it kept, so that a cleaning with a cut-off day not above it changes nothing.
    struct TCleaning {
        bool Changed = false;
        std::string EarliestDay;
    };
    const TCleaning& LastCleaning() const { return Cleaning; }
    // Entries with equal keys keep their order (the file's, after BuildIndex).
    void SortByLevel();
    void SortByRange();
    // The entries' indexes in the order SortByRange would give them, the list unchanged.
    std::vector<int> IndexesByRange() const;

    // The entry with exactly this range ("start-end"), or -1.
    int FindRange(std::string_view Range) const;
    // A new element and entry for Range, placed in level order; always new, even when
    // the range exists (callers use FindRange first).
    Tm_WhoIs& AddRange(std::string_view Range, std::string_view Reply);
    // Level difference, else the ordinal order of StartIP+EndIP.
    int InsertCompare(int Index, const Tm_WhoIs& Key) const;
    // The list's ranges and covers as the range search reads them, made again after any
    // change of the list or the covers. An entry's range never changes once it is listed.
    const TRangeKeys& RangeKeys() const;

    // Accessors; a null entry means the dummy.
    static std::string GetRange(const Tm_WhoIs* Entry);
    std::string GetInfo(const Tm_WhoIs* Entry) const;
    // GetInfo split into lines and folded. The last ones are kept (while their stored
    // texts stay the same): a bulk run asks one entry's reply whether to accept it and
    // then for its row's fields. Valid until the next call.
    const TMappedReply& MappedInfo(const Tm_WhoIs* Entry) const;
    std::string GetWhois(const Tm_WhoIs* Entry) const;
    std::string GetUpdated(const Tm_WhoIs* Entry) const;
    // GetUpdated(Entry) >= Day, without a copy: the range search asks every candidate.
    bool UpdatedSince(const Tm_WhoIs* Entry, std::string_view Day) const;
    std::string GetHistory(const Tm_WhoIs* Entry) const;
    std::string GetUnknown(const Tm_WhoIs* Entry) const;
    std::string GetIP32(const Tm_WhoIs* Entry) const;
    // The stored texts of GetHistory and GetIP32 without a copy, for readers of every
    // entry: TextToLines gives the same lines. Valid until the entry changes.
    std::string_view HistoryView(const Tm_WhoIs* Entry) const;
    std::string_view IP32View(const Tm_WhoIs* Entry) const;
    // HistoryView and IP32View of every entry, indexed like the list, read in one walk
    // over the entries in the order their elements lie in memory. Valid until the list
    // or an entry changes.
    struct TEntryTexts {
        std::string_view History;
        std::string_view IP32;
    };
    std::vector<TEntryTexts> EntryTexts() const;
    bool GetFromCache(const Tm_WhoIs* Entry) const;
    void SetInfo(Tm_WhoIs* Entry, std::string_view Text);
    void SetWhois(Tm_WhoIs* Entry, std::string_view Host);
    void SetUpdated(Tm_WhoIs* Entry);
    void SetUnknown(Tm_WhoIs* Entry, std::optional<std::string_view> Text);
    void SetIP32(Tm_WhoIs* Entry, std::optional<std::string_view> Text);
    void SetFromCache(Tm_WhoIs* Entry, bool Flag);
    // Adds the day of Date to the history (at most 100 days, the oldest go).
    void AddHistory(Tm_WhoIs* Entry, TDateTime Date);
    // True when the address has no "ip32" line or, for a newer day, that day is older than
    // the per-address limit. Record updates the line; Date 0 means a lookup without date.
    bool CheckAddress(Tm_WhoIs* Entry, std::string_view Address, bool Record, TDateTime Date);
    // The day of Date as the entries store it ("YYYYMMDD").
    std::string DayOf(TDateTime Date) const;
    // DayOf(AddDays(Days, now)): the cut-off days asked for every address of a run.
    std::string DayFromToday(int32_t Days) const;

private:
    void Open();
    void SetUpDummy();
    void IndexChild(TXMLNode Node);
    void SortByLevelOnly();
    void ComputeCovers();
    void DeleteMarked(const std::vector<char>& Marked);
    bool NeedsCleaning(const Tm_WhoIs& Entry, std::string_view CutOff, std::string& Earliest) const;
    void MaintainEntry(Tm_WhoIs& Entry, bool Reset, const std::string& CutOff);
    std::vector<int> InFileOrder() const;
    Tm_WhoIs& Target(Tm_WhoIs* Entry) { return Entry ? *Entry : Dummy; }
    const Tm_WhoIs& Target(const Tm_WhoIs* Entry) const { return Entry ? *Entry : Dummy; }
    TXMLDb& StoreOf(const Tm_WhoIs* Entry) { return Entry ? Store : Scratch; }
    const TXMLDb& StoreOf(const Tm_WhoIs* Entry) const { return Entry ? Store : Scratch; }
    void Touch(const Tm_WhoIs* Entry) {
        if (Entry)
            IsModified = true;
    }
    std::string ReadLines(const Tm_WhoIs* Entry, std::string_view Name) const;
    enum class TPart { Info, Whois, Updated, History, IP32 };
    // The first child element of that name; remembered in a real entry.
    TXMLNode PartOf(const Tm_WhoIs* Entry, TPart Part) const;
    // TXMLTag::TextView of the part, empty when it has none.
    std::string_view PartText(const Tm_WhoIs* Entry, TPart Part) const;
    // TXMLTag::SetText of the part, which is made when missing.
    void SetPartText(Tm_WhoIs* Entry, TPart Part, std::string_view Text);
    // Removes the part's first element, as TXMLTag::DeletePath does.
    void DeletePart(Tm_WhoIs* Entry, TPart Part);
    std::string Today() const;
    // Tells the backend of a change of a real entry, unless the change is part of another
    // one that was told (AddRange sets the reply, CheckAddress the address lines).
    class TTold {
    public:
        TTold(Tm_WhoIs_Db& Db, TCacheChange::TKind Kind, const Tm_WhoIs* Entry,
              std::string_view Text = {}, TDateTime Date = 0);
        ~TTold() { --Db.Telling; }
        TTold(const TTold&) = delete;
        TTold& operator=(const TTold&) = delete;

    private:
        Tm_WhoIs_Db& Db;
    };

    TRunContext& Run;
    TCacheBackend* Backend = nullptr;
    int Telling = 0; // depth of told changes under way
    std::string Path;
    TCacheSettings Config;
    TXMLDb Store;
    TXMLDb Scratch;
    Tm_WhoIs Dummy;
    bool IsModified = false;
    TCleaning Cleaning;
    std::size_t SavedSize = 0; // of the file as last read or written
    struct TInfoMemo {
        std::string Stored; // as the store holds it: the memo's key, Mapped points into it
        std::optional<TMappedReply> Mapped;
    };
    // The last two replies folded: the range search folds the replies of ranges that
    // compete, and the lookup then asks for the winner's again. A memo stays in place,
    // so a reply handed out stays valid while the other one is replaced.
    mutable std::array<TInfoMemo, 2> InfoMemos;
    mutable std::size_t LatestInfo = 0;
    // The last days formatted: a run formats the same few days for every address.
    struct TDayMemo {
        TDateTime Date = 0;
        std::string Text; // empty: unused
    };
    mutable std::array<TDayMemo, 4> DayMemos;
    mutable std::size_t NextDayMemo = 0;
    struct TCutOffMemo {
        int32_t Days = 0;
        double Today = -1; // whole days of the clock's now; -1: unused
        std::string Text;
    };
    mutable std::array<TCutOffMemo, 2> CutOffMemos;
    std::uint64_t CoverChanges = 0;
    mutable TRangeKeys SearchKeys;
    mutable std::uint64_t SearchKeysStamp = ~std::uint64_t{0}; // of the list and covers
};

} // namespace quellar
