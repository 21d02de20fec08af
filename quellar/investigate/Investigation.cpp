#include "quellar/investigate/Investigation.h"

#include "common/CodePage.h"
#include "common/LibDate.h"
#include "common/LibFile.h"
#include "common/LibStr.h"
#include "common/LineSplit.h"
#include "common/ResultCode.h"
#include "common/TextDecoder.h"
#include "quellar/db/RangeSearch.h"
#include "quellar/db/XMLNames.h"
#include "quellar/investigate/AddressListLine.h"
#include "quellar/investigate/ParallelWalk.h"
#include "quellar/investigate/SingleSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quellar {

namespace {

// Everything one run keeps between its lines, and what it does however it ends.
class TBulkRun final : public TBulkSteps {
public:
    TBulkRun(TInvestigation& Run, Tt_Data_List& Rows, TResultView& View)
        : Run(Run), Rows(Rows), View(View), Context(Run.Services.Query.Context), Tally(Run.Tally) {
        Tally = {};
        for (std::size_t i = 0; i < Run.Servers.size(); ++i)
            AddServer(Servers, Run.Servers[i], static_cast<int32_t>(i));
        Run.Priority.LoadServerStats(Servers);
    }
    ~TBulkRun() {
        Rows.RefreshView(View, Context, true);
        try {
            Run.Priority.SaveServerStats(Servers);
        } catch (...) {
            // Only marks the database modified; its save reports a failure.
        }
        Context.HideProgress();
        Context.SetStatusText(Sjis("完了") + Summary);
    }
    TBulkRun(const TBulkRun&) = delete;
    TBulkRun& operator=(const TBulkRun&) = delete;

    void Walk(const std::string& FileName);

private:
    void WalkLines(TTXTFile& File);
    void Finish(uint32_t Elapsed);
    bool NextAddress(std::string& Address, TDateTime& Date) override;
    std::string PrepareQueue(const std::string& Address, Tm_Server_List& Queue) override;
    Tm_WhoIs* LookUp(const std::string& Address, TDateTime Date,
                     TLookupServices& Services) override;
    Tt_Data& FileRow(const std::string& Address, TDateTime Date, Tm_WhoIs* Entry);
    void CountPassedOver(const std::string& Line, TLineSkip Why);
    std::string MakeSummary(uint32_t Elapsed) const;
    void FetchAhead(std::string_view Rest);
    void ReadAhead(TCacheBackend& Shared, std::string_view Rest);
    void Log(const std::string& Text) const;
    void RefuseIPv6(std::string_view Line) const;
    void ShowProgress(const TTXTFile& File, int64_t Size);

    TInvestigation& Run;
    Tt_Data_List& Rows;
    TResultView& View;
    TRunContext& Context;
    Tm_Server_List Servers;
    long long Position = 1;
    int Ahead = -1;             // the entry the next line's address will likely find; -1: none
    uint64_t AheadStamp = 0;    // of the cache list then: any change makes Ahead meaningless
    TInvestigationTally& Tally; // the run's own, so that a stopped run leaves its counts
    std::string Summary;
    // The file being walked, its size, and what the next line needs from it.
    TTXTFile* Source = nullptr;
    int64_t Size = 0;
    TTextDecoder Decoder;
    bool Shown = false; // "searching" shown for the lines passed over since the last lookup
};

void TBulkRun::Log(const std::string& Text) const {
    const std::string Stamp = FormatTimeStamp(Context.Clock().Now());
    AppendTextLine(Run.Services.Query.LogFileName, Stamp + Text);
}

// A line passed over for its IPv6 address is told, so that the user does not take the
// address for looked up.
void TBulkRun::RefuseIPv6(std::string_view Line) const {
    std::string Address;
    if (!ListLineIPv6(Line, Address))
        return;
    const std::string Message = EIPv6Address(Address).what();
    Context.Notify(Message);
    Log(" : " + Message);
}

void TBulkRun::ShowProgress(const TTXTFile& File, int64_t Size) {
    const long long Now = Size > 0 ? std::llround(static_cast<double>(File.TextPosition()) * 100.0 /
                                                  static_cast<double>(Size))
                                   : 100;
    if (Now == Position)
        return;
    Position = Now;
    Context.SetProgress(Position, 100);
    Context.ProcessMessages();
}

// Sorts Queue for Address as every lookup of the run does: the servers that answered for
// its block first; the start host, or empty without servers.
std::string TBulkRun::PrepareQueue(const std::string& Address, Tm_Server_List& Queue) {
    for (int i = 0; i < Queue.Count(); ++i)
        Queue[i].Pending = true;
    SortQueue(Queue);
    for (int i = 0; i < Queue.Count(); ++i)
        Queue[i].Priority = 2000 + i;
    Run.Priority.ApplyPriority(Address, Queue);
    SortQueue(Queue);
    return Queue.Count() > 0 ? Queue[0].Host : std::string();
}

Tm_WhoIs* TBulkRun::LookUp(const std::string& Address, TDateTime Date, TLookupServices& Services) {
    const std::string StartHost = PrepareQueue(Address, Servers);
    Tm_WhoIs* Entry = LookupAddress(Services, Servers, StartHost, true, true,
                                    Run.BlacklistTarget ? Date : 0, Address);
    const Tm_WhoIs_Db& Cache = Run.Services.Cache;
    // The next line's entry has had this lookup's time to arrive: its text can follow.
    if (Ahead >= 0 && AheadStamp == Cache.ChangeCount())
        PrefetchElement(Cache[Ahead].Node);
    Tt_Data& Row = FileRow(Address, Date, Entry);
    View.RowAdded(Row);
    Rows.RefreshView(View, Context, !Cache.GetFromCache(Entry));
    if (Cache.SharedBackend() && Row.CacheEntry) {
        // A shared cache holds only this lookup's entries; the row's is read again when shown.
        Row.CacheEntry = nullptr;
        Row.EntryGone = true;
    }
    return Entry;
}

// Records the server that answered Address and counts the lookup; its row, added.
Tt_Data& TBulkRun::FileRow(const std::string& Address, TDateTime Date, Tm_WhoIs* Entry) {
    const Tm_WhoIs_Db& Cache = Run.Services.Cache;
    Run.Priority.RecordServer(Address, Entry ? Cache.GetWhois(Entry) : std::string());
    ++Tally.Looked;
    if (Cache.GetFromCache(Entry))
        ++Tally.Hits;
    Tt_Data& Row = Rows.AddRow(Cache, Run.Services.Keys, Entry, Address, Date);
    // Every server given up: an empty row must not pass for an address nobody knows.
    if (!Entry && Cache.GetInfo(nullptr).empty()) {
        ++Tally.Unanswered;
        Row.SetText(Tt_Data::kServer, std::string(Row.Server()) + UnansweredMark());
    }
    return Row;
}

void TBulkRun::CountPassedOver(const std::string& Line, TLineSkip Why) {
    switch (Why) {
    case TLineSkip::OldDate:
        ++Tally.OldDate;
        break;
    case TLineSkip::BadDate:
        ++Tally.BadDate;
        break;
    case TLineSkip::NoAddress:
        if (Line.find_first_not_of(" \t") != std::string::npos)
            ++Tally.NoAddress;
        break;
    case TLineSkip::None:
        break;
    }
}

// The totals as before, then what went unanswered and what was passed over and why; a
// count of 0 says nothing.
std::string TBulkRun::MakeSummary(uint32_t Elapsed) const {
    const std::string Lead = " : ";
    std::string Text = Lead;
    const auto Add = [&Text, &Lead](const std::string& Part) {
        if (Text != Lead)
            Text += ' ';
        Text += Part;
    };
    if (Tally.Looked > 0) {
        char Totals[160];
        std::snprintf(Totals, sizeof Totals,
                      Sjis("総数 %d件 [平均検索時間 %.2f秒/件 (ヒット率 %.2f%%)]").c_str(),
                      Tally.Looked, Elapsed / 1000.0 / Tally.Looked,
                      Tally.Hits * 100.0 / Tally.Looked);
        Add(Totals);
    }
    if (Tally.Unanswered > 0)
        Add(CountText("応答なし %d件", Tally.Unanswered));
    if (Tally.Races > 0)
        Add(CountText("キャッシュ競合 %d件", Tally.Races));
    if (Tally.Reordered > 0)
        Add(CountText("問い合わせ順の違い %d件", Tally.Reordered));
    const int Passed = Tally.OldDate + Tally.NoAddress + Tally.BadDate;
    if (Passed == 0)
        return Text;
    std::string Why;
    const std::pair<const char*, int> Reasons[] = {{"古い日付 %d件", Tally.OldDate},
                                                   {"アドレスでない行 %d件", Tally.NoAddress},
                                                   {"読めない日付 %d件", Tally.BadDate}};
    for (const auto& [Pattern, Count] : Reasons)
        if (Count > 0)
            Why += (Why.empty() ? "" : Sjis("、")) + CountText(Pattern, Count);
    Add(CountText("読み飛ばし %d行", Passed) + " (" + Why + ")");
    return Text;
}

// The next line's entry is fetched from memory while this line is looked up: a large
// cache is read in no order, and each lookup would otherwise begin by waiting on it.
void TBulkRun::FetchAhead(std::string_view Rest) {
    if (TCacheBackend* Shared = Run.Services.Cache.SharedBackend()) {
        ReadAhead(*Shared, Rest);
        return;
    }
    uint32_t Number = 0;
    Ahead = -1;
    if (LeadingAddress(Rest.substr(0, FindLineBreak(Rest)), Number)) {
        Ahead = PrefetchCached(Run.Services.Cache, Number);
        AheadStamp = Run.Services.Cache.ChangeCount();
    }
}

// A shared cache reads the entries of many next lines at once: one question to its server
// instead of one per line.
void TBulkRun::ReadAhead(TCacheBackend& Shared, std::string_view Rest) {
    if (!Shared.WantsAhead())
        return;
    constexpr std::size_t kLines = 512;
    std::vector<uint32_t> Addresses;
    for (std::size_t At = 0; At < Rest.size() && Addresses.size() < kLines;) {
        const std::size_t End = FindLineBreak(Rest, At);
        uint32_t Number = 0;
        if (LeadingAddress(Rest.substr(At, End - At), Number))
            Addresses.push_back(Number);
        At = End == std::string_view::npos ? Rest.size() : Rest.find_first_not_of("\r\n", End);
    }
    if (!Addresses.empty())
        Shared.Expect(Addresses);
}

void TBulkRun::Walk(const std::string& FileName) {
    TTXTFile File(FileName);
    Context.SetProgress(1, 100);
    TTicker& Ticker = Run.Services.Query.Ticker;
    const uint32_t Start = Ticker.Tick();
    Log(Sjis(" : 処理開始(") + Utf8ToSjis(FileName) + ")");
    WalkLines(File);
    Finish(Ticker.Tick() - Start);
}

// The next line's address to look up and its date; false at the end of the file. Lines
// passed over are counted and told; a stop raises EExecSuspend.
bool TBulkRun::NextAddress(std::string& Address, TDateTime& Date) {
    while (!Source->EndOfFile()) {
        std::string Line = Source->ReadLine();
        Decoder.ToSjis(Line);
        if (Context.StopRequested())
            throw EExecSuspend();
        ShowProgress(*Source, Size);
        Date = 0;
        TLineSkip Why = TLineSkip::None;
        if (ReadListLine(Line, Run.AgeLimit, Context.Clock(), Address, Date, &Why)) {
            Shown = false;
            return true;
        }
        CountPassedOver(Line, Why);
        RefuseIPv6(Line);
        if (!Shown)
            Context.SetStatusText(Sjis("検索中..."));
        Shown = true;
    }
    return false;
}

// Looks up the address of every line that has one. A stop raises EExecSuspend.
void TBulkRun::WalkLines(TTXTFile& File) {
    Source = &File;
    Size = File.Size();                                  // for the progress
    const std::string_view FirstBlock = File.Buffered(); // a list saved elsewhere may be UTF-8
    if (File.FromUtf16())
        Decoder.DecideSjis();
    else
        Decoder.Decide(FirstBlock);
    if (Run.Parallel) {
        WalkInParallel(Run, Servers, *this);
        return;
    }
    std::string Address;
    TDateTime Date = 0;
    while (NextAddress(Address, Date)) {
        FetchAhead(File.Pending());
        LookUp(Address, Date, Run.Services);
    }
}

// The summary the status text shows at the end, and the end in the log.
void TBulkRun::Finish(uint32_t Elapsed) {
    Summary = MakeSummary(Elapsed);
    char Seconds[64];
    std::snprintf(Seconds, sizeof Seconds, "%.3f", Elapsed / 1000.0);
    Log(Sjis(" : 処理終了(") + Seconds + Sjis("秒)"));
    Log(Summary);
}

} // namespace

std::string CountText(const char* Pattern, int Count) {
    char Text[128];
    std::snprintf(Text, sizeof Text, Sjis(Pattern).c_str(), Count);
    return Text;
}

int32_t InvestigationAgeLimit(int32_t DayDbIP32, int32_t DayDbCached) {
    return std::min({DayDbIP32, DayDbCached, 0});
}

int RunInvestigation(TInvestigation& Run, const std::string& FileName, Tt_Data_List& Rows,
                     TResultView& View) {
    TBulkRun Bulk(Run, Rows, View);
    Bulk.Walk(FileName);
    return ResultCodeNumber(TResultCode::Finished);
}

} // namespace quellar
