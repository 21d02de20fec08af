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
#include "quellar/investigate/SingleSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quellar {

namespace {

// Everything one run keeps between its lines, and what it does however it ends.
class TBulkRun {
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
    void WalkLines(TTXTFile& File, int64_t Size);
    void Finish(uint32_t Elapsed);
    void LookUp(const std::string& Address, TDateTime Date);
    void CountPassedOver(const std::string& Line, TLineSkip Why);
    std::string MakeSummary(uint32_t Elapsed) const;
    void FetchAhead(std::string_view Rest);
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

void TBulkRun::LookUp(const std::string& Address, TDateTime Date) {
    for (int i = 0; i < Servers.Count(); ++i)
        Servers[i].Pending = true;
    SortQueue(Servers);
    for (int i = 0; i < Servers.Count(); ++i)
        Servers[i].Priority = 2000 + i;
    Run.Priority.ApplyPriority(Address, Servers);
    SortQueue(Servers);
    const std::string StartHost = Servers.Count() > 0 ? Servers[0].Host : std::string();
    Tm_WhoIs* Entry = LookupAddress(Run.Services, Servers, StartHost, true, true,
                                    Run.BlacklistTarget ? Date : 0, Address);
    const Tm_WhoIs_Db& Cache = Run.Services.Cache;
    // The next line's entry has had this lookup's time to arrive: its text can follow.
    if (Ahead >= 0 && AheadStamp == Cache.ChangeCount())
        PrefetchElement(Cache[Ahead].Node);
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
    View.RowAdded(Row);
    Rows.RefreshView(View, Context, !Cache.GetFromCache(Entry));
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

// Pattern (UTF-8 in the source, "%d" in it) with Count, in Shift_JIS.
std::string SummaryCount(const char* Pattern, int Count) {
    char Text[128];
    std::snprintf(Text, sizeof Text, Sjis(Pattern).c_str(), Count);
    return Text;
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
        Add(SummaryCount("応答なし %d件", Tally.Unanswered));
    const int Passed = Tally.OldDate + Tally.NoAddress + Tally.BadDate;
    if (Passed == 0)
        return Text;
    std::string Why;
    const std::pair<const char*, int> Reasons[] = {{"古い日付 %d件", Tally.OldDate},
                                                   {"アドレスでない行 %d件", Tally.NoAddress},
                                                   {"読めない日付 %d件", Tally.BadDate}};
    for (const auto& [Pattern, Count] : Reasons)
        if (Count > 0)
            Why += (Why.empty() ? "" : Sjis("、")) + SummaryCount(Pattern, Count);
    Add(SummaryCount("読み飛ばし %d行", Passed) + " (" + Why + ")");
    return Text;
}

// The next line's entry is fetched from memory while this line is looked up: a large
// cache is read in no order, and each lookup would otherwise begin by waiting on it.
void TBulkRun::FetchAhead(std::string_view Rest) {
    uint32_t Number = 0;
    Ahead = -1;
    if (LeadingAddress(Rest.substr(0, FindLineBreak(Rest)), Number)) {
        Ahead = PrefetchCached(Run.Services.Cache, Number);
        AheadStamp = Run.Services.Cache.ChangeCount();
    }
}

void TBulkRun::Walk(const std::string& FileName) {
    TTXTFile File(FileName);
    const int64_t Size = File.Size();
    Context.SetProgress(1, 100);
    TTicker& Ticker = Run.Services.Query.Ticker;
    const uint32_t Start = Ticker.Tick();
    Log(Sjis(" : 処理開始(") + Utf8ToSjis(FileName) + ")");
    WalkLines(File, Size);
    Finish(Ticker.Tick() - Start);
}

// Looks up the address of every line that has one; Size is the file's, for the progress.
// A stop raises EExecSuspend.
void TBulkRun::WalkLines(TTXTFile& File, int64_t Size) {
    bool Shown = false;
    TTextDecoder Decoder; // a list saved elsewhere may be UTF-8
    const std::string_view FirstBlock = File.Buffered();
    if (File.FromUtf16())
        Decoder.DecideSjis();
    else
        Decoder.Decide(FirstBlock);
    std::string Address;
    while (!File.EndOfFile()) {
        std::string Line = File.ReadLine();
        Decoder.ToSjis(Line);
        if (Context.StopRequested())
            throw EExecSuspend();
        ShowProgress(File, Size);
        TDateTime Date = 0;
        TLineSkip Why = TLineSkip::None;
        if (!ReadListLine(Line, Run.AgeLimit, Context.Clock(), Address, Date, &Why)) {
            CountPassedOver(Line, Why);
            RefuseIPv6(Line);
            if (!Shown)
                Context.SetStatusText(Sjis("検索中..."));
            Shown = true;
            continue;
        }
        Shown = false;
        FetchAhead(File.Pending());
        LookUp(Address, Date);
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
