// Opening, indexing, deleting and saving the cache.
#include "quellar/db/UnitModule.h"

#include "common/CodePage.h"
#include "common/LibDate.h"
#include "common/LibStr.h"
#include "quellar/db/AtomicSave.h"
#include "quellar/db/CacheTextRules.h"
#include "quellar/db/XMLWriter.h"
#include "quellar/lookup/Address.h"

#include <cmath>
#include <sys/stat.h>

namespace quellar {

namespace {

bool FileExists(const std::string& Name, std::size_t& Size) {
    struct stat Info {};
    if (::stat(Name.c_str(), &Info) != 0)
        return false;
    Size = Info.st_size > 0 ? static_cast<std::size_t>(Info.st_size) : 0;
    return true;
}

void ShowStatus(TRunContext* StatusBar, std::string_view Utf8Text) {
    if (!StatusBar)
        return;
    StatusBar->SetStatusText(Utf8Text.empty() ? std::string() : Sjis(Utf8Text));
    StatusBar->ProcessMessages();
}

} // namespace

Tm_WhoIs_Db::Tm_WhoIs_Db(TRunContext& Context, std::string FileName, const TCacheSettings& Settings)
    : Run(Context), Path(std::move(FileName)), Config(Settings) {
    ShowStatus(&Run, "データベース読み込み中...");
    if (FileExists(Path, SavedSize))
        Open();
    SetUpDummy();
    Run.SetStatusText({});
}

Tm_WhoIs_Db::Tm_WhoIs_Db(TRunContext& Context, const TCacheSettings& Settings,
                         std::string_view Text)
    : Run(Context), Config(Settings) {
    Store.LoadFromText(Text);
    BuildIndex(nullptr);
    SetUpDummy();
}

void Tm_WhoIs_Db::SetUpDummy() {
    Dummy.Node = Scratch.ForcePath(Scratch.ForceRoot(), {"IPDUMMY"});
    Dummy.StartIP = Dummy.EndIP = "IPDUMMY";
    Dummy.Level = -1;
    Dummy.FromCache = false;
    IsModified = false;
}

void Tm_WhoIs_Db::Open() {
    try {
        Store.SetStatusBar(&Run);
        Store.LoadFromFile(Path);
        Store.DetachProgress();
        BuildIndex(&Run);
    } catch (...) {
        // Whatever the reason, the file stays as it is: nothing is modified yet.
        Run.SetStatusText({});
        RaiseUnreadable(Sjis("データベースファイル"), Sjis("キャッシュ"), Path);
    }
}

Tm_WhoIs_Db::~Tm_WhoIs_Db() {
    try {
        Save();
    } catch (...) {
        // No one to tell from here; see the declaration.
    }
    TListObject::Clear(); // the elements go with the XML document
}

void Tm_WhoIs_Db::BuildIndex(TRunContext* StatusBar) {
    ShowStatus(StatusBar, "ノードインデックスの作成中...");
    TListObject::Clear();
    if (const TXMLNode Root = Store.FindRoot()) {
        for (TXMLNode Child = Root.first_child(); Child; Child = Child.next_sibling())
            IndexChild(Child);
        // Covers only once the cleaning has removed what it removes: the cleaning keeps
        // the order, so the list is sorted once.
        SortByLevelOnly();
        Maintain(StatusBar, Config.ResetCache);
        ComputeCovers();
    }
    if (StatusBar)
        StatusBar->SetStatusText({});
}

namespace {

// "IP" and two canonical addresses joined by "-": the name of every range the program
// files. GetRange and SplitRangeText give the same parts for it.
bool CanonicalRangeName(std::string_view Name, std::string& Start, std::string& End) {
    constexpr std::size_t Address = 15;
    if (Name.size() != 2 + 2 * Address + 1 || Name.substr(0, 2) != "IP" || Name[2 + Address] != '-')
        return false;
    const std::string_view First = Name.substr(2, Address), Second = Name.substr(3 + Address);
    constexpr std::string_view Digits = "0123456789.";
    if (First.find_first_not_of(Digits) != std::string_view::npos ||
        Second.find_first_not_of(Digits) != std::string_view::npos)
        return false;
    Start.assign(First);
    End.assign(Second);
    return true;
}

// RangeLevel of two canonical addresses, from their numbers.
int LevelOfNumbers(uint32_t Start, uint32_t End) {
    int Level = 4;
    for (int Shift = 0; Level > 0; Shift += 8, --Level)
        if (((Start >> Shift) & 0xFF) != 0 || ((End >> Shift) & 0xFF) != 0xFF)
            break;
    return Level;
}

} // namespace

void Tm_WhoIs_Db::IndexChild(TXMLNode Node) {
    auto Entry = std::make_unique<Tm_WhoIs>();
    Entry->Node = Node;
    uint32_t Start = 0, End = 0;
    if (CanonicalRangeName(Node.name(), Entry->StartIP, Entry->EndIP) &&
        CanonicalAddressNumber(Entry->StartIP, Start) &&
        CanonicalAddressNumber(Entry->EndIP, End)) {
        Entry->Level = LevelOfNumbers(Start, End);
    } else {
        SplitRangeText(GetRange(Entry.get()), Entry->StartIP, Entry->EndIP);
        Entry->Level = RangeLevel(Entry->StartIP, Entry->EndIP);
    }
    Add(std::move(Entry));
}

void Tm_WhoIs_Db::Delete(int Index) {
    const TXMLNode Node = GetItem(Index)->Node; // raises for a bad index
    Store.DeletePath(Node, {});
    TListObject::Delete(Index);
}

void Tm_WhoIs_Db::Clear() {
    for (int i = 0; i < Count(); ++i)
        Store.DeletePath(GetItem(i)->Node, {});
    TListObject::Clear();
}

// As deleting each marked entry in turn, without closing the gap once per entry.
void Tm_WhoIs_Db::DeleteMarked(const std::vector<char>& Marked) {
    int Kept = 0;
    for (int i = 0; i < Count(); ++i) {
        if (Marked[static_cast<std::size_t>(i)]) {
            Store.DeletePath(GetItem(i)->Node, {});
            continue;
        }
        if (Kept != i)
            Exchange(Kept, i);
        ++Kept;
    }
    while (Count() > Kept)
        TListObject::Delete(Count() - 1);
}

namespace {

class TTextSink : public TXMLSink {
public:
    explicit TTextSink(std::string& Text) : Text(Text) {}
    void Write(std::string_view Bytes) override { Text.append(Bytes); }

private:
    std::string& Text;
};

} // namespace

void Tm_WhoIs_Db::Save() {
    const TXMLNode Root = Store.FindRoot();
    if (!Root || !Root.first_child() || !IsModified || Path.empty())
        return; // an emptied cache leaves the last file as it was
    // Room for the whole text at once: growing by doubling would hold two large copies.
    std::string Text;
    Text.reserve(SavedSize + SavedSize / 16 + 65536);
    TTextSink Sink(Text);
    WriteXML(Store.GetDocument(), Store.GetEncoding(), Sink);
    SaveFileAtomically(Path, Text);
    SavedSize = Text.size();
    IsModified = false;
}

std::string Tm_WhoIs_Db::DayOf(TDateTime Date) const {
    for (const TDayMemo& Memo : DayMemos)
        if (!Memo.Text.empty() && Memo.Date == Date)
            return Memo.Text;
    TDayMemo& Memo = DayMemos[NextDayMemo++ % DayMemos.size()];
    Memo.Text = FormatDateTime("YYYYMMDD", Date);
    Memo.Date = Date;
    return Memo.Text;
}

std::string Tm_WhoIs_Db::DayFromToday(int32_t Days) const {
    const TDateTime Now = Run.Clock().Now();
    if (!(Now >= 0))
        return DayOf(AddDays(Days, Now)); // before 1899 the day is not the whole part
    // The day of the result depends on the day of now only, not on its time.
    const double Today = std::floor(Now);
    for (const TCutOffMemo& Memo : CutOffMemos)
        if (Memo.Today == Today && Memo.Days == Days)
            return Memo.Text;
    CutOffMemos[1] = std::move(CutOffMemos[0]);
    CutOffMemos[0] = TCutOffMemo{Days, Today, FormatDateTime("YYYYMMDD", AddDays(Days, Today))};
    return CutOffMemos[0].Text;
}

std::string Tm_WhoIs_Db::Today() const {
    return DayOf(Run.Clock().Now());
}

} // namespace quellar
