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
#include "quellar/investigate/InFlight.h"
#include "quellar/investigate/SingleSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>

namespace quellar {

namespace {

// A line whose address waits for its turn in the parallel run.
struct TWaitingLine {
    int Slot = 0;
    std::string Address;
    TDateTime Date = 0;
    std::string Block;
};

// What the parallel run keeps between its steps, on the run's thread.
struct TParallelState {
    std::deque<TWaitingLine> Waiting;               // read, in file order, not started
    std::set<std::string> Flying;                   // the blocks of the addresses in flight
    std::map<int, std::unique_ptr<Tt_Data>> Parked; // rows waiting for the rows before them
    int Slots = 0;                                  // given to the lines looked up so far
    int NextRow = 0;                                // the slot of the next row to show
    bool End = false;                               // the file is read through
    std::set<int> Launched;                         // the slots handed to workers, not yet filed
    std::map<int, std::unique_ptr<TFlight>> Landed; // back, waiting for earlier flights
    int LastSlot = -1;                              // of the last address whose queue is known
    std::vector<std::string> LastOrder;             // the servers as that address left them
    std::vector<int32_t> LastPriorities;            // and their priorities, in that order
};

// Lines read ahead of the addresses in flight: enough to find other blocks' addresses.
constexpr std::size_t kLookAhead = 256;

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
    std::string PrepareQueue(const std::string& Address);
    Tt_Data& FileRow(Tt_Data_List& Into, const std::string& Address, TDateTime Date,
                     Tm_WhoIs* Entry);
    bool NextAddress(TTXTFile& File, int64_t Size, TTextDecoder& Decoder, bool& Shown,
                     std::string& Address, TDateTime& Date);
    void WalkParallel(TTXTFile& File, int64_t Size, TTextDecoder& Decoder);
    void Launch(TInFlight& Flights, TParallelState& State);
    bool Start(TInFlight& Flights, TParallelState& State, TWaitingLine Line);
    void Land(TParallelState& State, std::unique_ptr<TFlight> Flight);
    void FileLanded(TParallelState& State);
    void File(TParallelState& State, TFlight& Flight);
    void NoteOrder(TParallelState& State, int Slot, const Tm_Server_List& Order);
    void RestoreOrder(const TParallelState& State);
    void RestorePriorities(const TParallelState& State);
    void Park(TParallelState& State, int Slot, const std::string& Address, TDateTime Date,
              Tm_WhoIs* Entry);
    void FlushRows(TParallelState& State, bool Gaps);
    void ShowInFlight(TInFlight& Flights, std::string& Shown);
    void EndFlights(TInFlight& Flights, TParallelState& State);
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

// Sorts the run's servers for Address as every lookup of the run does: the servers that
// answered for its block first; the start host, or empty without servers.
std::string TBulkRun::PrepareQueue(const std::string& Address) {
    for (int i = 0; i < Servers.Count(); ++i)
        Servers[i].Pending = true;
    SortQueue(Servers);
    for (int i = 0; i < Servers.Count(); ++i)
        Servers[i].Priority = 2000 + i;
    Run.Priority.ApplyPriority(Address, Servers);
    SortQueue(Servers);
    return Servers.Count() > 0 ? Servers[0].Host : std::string();
}

void TBulkRun::LookUp(const std::string& Address, TDateTime Date) {
    const std::string StartHost = PrepareQueue(Address);
    Tm_WhoIs* Entry = LookupAddress(Run.Services, Servers, StartHost, true, true,
                                    Run.BlacklistTarget ? Date : 0, Address);
    const Tm_WhoIs_Db& Cache = Run.Services.Cache;
    // The next line's entry has had this lookup's time to arrive: its text can follow.
    if (Ahead >= 0 && AheadStamp == Cache.ChangeCount())
        PrefetchElement(Cache[Ahead].Node);
    Tt_Data& Row = FileRow(Rows, Address, Date, Entry);
    View.RowAdded(Row);
    Rows.RefreshView(View, Context, !Cache.GetFromCache(Entry));
}

// Records the server that answered Address and counts the lookup; its row, added to Into.
Tt_Data& TBulkRun::FileRow(Tt_Data_List& Into, const std::string& Address, TDateTime Date,
                           Tm_WhoIs* Entry) {
    const Tm_WhoIs_Db& Cache = Run.Services.Cache;
    Run.Priority.RecordServer(Address, Entry ? Cache.GetWhois(Entry) : std::string());
    ++Tally.Looked;
    if (Cache.GetFromCache(Entry))
        ++Tally.Hits;
    Tt_Data& Row = Into.AddRow(Cache, Run.Services.Keys, Entry, Address, Date);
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
    if (Tally.Races > 0)
        Add(SummaryCount("キャッシュ競合 %d件", Tally.Races));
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

// The next line's address to look up and its date; false at the end of the file. Lines
// passed over are counted and told; a stop raises EExecSuspend.
bool TBulkRun::NextAddress(TTXTFile& File, int64_t Size, TTextDecoder& Decoder, bool& Shown,
                           std::string& Address, TDateTime& Date) {
    while (!File.EndOfFile()) {
        std::string Line = File.ReadLine();
        Decoder.ToSjis(Line);
        if (Context.StopRequested())
            throw EExecSuspend();
        ShowProgress(File, Size);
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

// Looks up the address of every line that has one; Size is the file's, for the progress.
// A stop raises EExecSuspend.
void TBulkRun::WalkLines(TTXTFile& File, int64_t Size) {
    TTextDecoder Decoder; // a list saved elsewhere may be UTF-8
    const std::string_view FirstBlock = File.Buffered();
    if (File.FromUtf16())
        Decoder.DecideSjis();
    else
        Decoder.Decide(FirstBlock);
    if (Run.Parallel) {
        WalkParallel(File, Size, Decoder);
        return;
    }
    bool Shown = false;
    std::string Address;
    TDateTime Date = 0;
    while (NextAddress(File, Size, Decoder, Shown, Address, Date)) {
        FetchAhead(File.Pending());
        LookUp(Address, Date);
    }
}

// The parallel run: lines are read ahead into Waiting; an address starts when no earlier
// address of its block is in flight (so it finds what they filed and recorded), answered
// from the cache here or handed to a worker; answers are filed here as they come back,
// and rows are shown in file order.
void TBulkRun::WalkParallel(TTXTFile& File, int64_t Size, TTextDecoder& Decoder) {
    TInFlight Flights(Run.Services);
    Flights.Board().Load(Servers);
    TParallelState State;
    bool Shown = false;
    std::string Status;
    try {
        for (;;) {
            std::string Address;
            TDateTime Date = 0;
            while (!State.End && State.Waiting.size() < kLookAhead) {
                if (!NextAddress(File, Size, Decoder, Shown, Address, Date)) {
                    State.End = true;
                    break;
                }
                State.Waiting.push_back(
                    {State.Slots++, Address, Date, Tm_SrvPrior_Db::MakeBlockKey(Address)});
            }
            Launch(Flights, State);
            FileLanded(State);
            FlushRows(State, false);
            if (Flights.Count() == 0 && State.Waiting.empty() && State.End)
                break;
            if (Flights.Count() == 0)
                continue; // everything so far was answered from the cache
            // A flight that came back is filed before anything else: a stop keeps it.
            if (std::unique_ptr<TFlight> Flight = Flights.Landed(100)) {
                if (Flight->Error)
                    std::rethrow_exception(Flight->Error);
                Land(State, std::move(Flight));
            }
            ShowInFlight(Flights, Status);
            Context.ProcessMessages();
            if (Context.StopRequested())
                throw EExecSuspend();
        }
    } catch (...) {
        EndFlights(Flights, State);
        throw;
    }
    Flights.Board().CopyTo(Servers);
    RestoreOrder(State);
}

// Starts every waiting address whose block is free, in file order, while there is room.
// A line whose block is held keeps the block held for the later lines of its block.
void TBulkRun::Launch(TInFlight& Flights, TParallelState& State) {
    std::set<std::string> Held = State.Flying;
    for (auto Line = State.Waiting.begin(); Line != State.Waiting.end();) {
        if (Flights.Count() >= std::max(Run.MaxInFlight, 1))
            return;
        if (Held.count(Line->Block) > 0) {
            ++Line;
            continue;
        }
        // A block the priority database does not know yet is asked in the order the walks
        // before it left, as one address at a time would: it starts once every earlier
        // address is filed, and nothing after it starts before it.
        if (Run.Priority.FindBlock(Line->Block) < 0) {
            if (Line != State.Waiting.begin() ||
                (!State.Launched.empty() && *State.Launched.begin() < Line->Slot))
                return;
            RestorePriorities(State);
        }
        const std::string Block = Line->Block;
        TWaitingLine Taken = std::move(*Line);
        Line = State.Waiting.erase(Line);
        if (Start(Flights, State, std::move(Taken)))
            Held.insert(Block);
    }
}

// Answers Line from the cache (false), or hands it to a worker (true).
bool TBulkRun::Start(TInFlight& Flights, TParallelState& State, TWaitingLine Line) {
    const std::string StartHost = PrepareQueue(Line.Address);
    const TDateTime Seen = Run.BlacklistTarget ? Line.Date : 0;
    Tm_WhoIs_Db& Cache = Run.Services.Cache;
    const std::string Key = AddressKey(Line.Address);
    const int Before = FindCachedEntry(Cache, Run.Services.Keys, Key, Servers,
                                       Cache.DayFromToday(Cache.Settings().DayDbExpired));
    if (Tm_WhoIs* Entry = AnswerFromCache(Run.Services, Servers, Line.Address, Seen)) {
        Cache.CheckAddress(Entry, Key, true, Seen);
        NoteOrder(State, Line.Slot, Servers);
        Park(State, Line.Slot, Line.Address, Line.Date, Entry);
        return false;
    }
    auto Flight = std::make_unique<TFlight>();
    Flight->Slot = Line.Slot;
    Flight->Address = Line.Address;
    Flight->Date = Line.Date;
    Flight->Block = Line.Block;
    for (int i = 0; i < Servers.Count(); ++i)
        Flight->Servers.Add(std::make_unique<Tm_Server>(Servers[i]));
    Flight->StartHost = StartHost;
    Flight->CachedBefore = Before >= 0 ? &Cache[Before] : nullptr;
    State.Flying.insert(Line.Block);
    State.Launched.insert(Line.Slot);
    Flights.Launch(std::move(Flight));
    return true;
}

// A flight that came back waits for its turn to be filed.
void TBulkRun::Land(TParallelState& State, std::unique_ptr<TFlight> Flight) {
    const int Slot = Flight->Slot;
    State.Landed[Slot] = std::move(Flight);
    FileLanded(State);
}

// Files the flights that came back in file order, behind every earlier address still
// waiting for its block too: the cache then grows as it grows one address at a time, and
// an address's block is free again once its answer is filed.
void TBulkRun::FileLanded(TParallelState& State) {
    while (!State.Landed.empty() && !State.Launched.empty() &&
           State.Landed.begin()->first == *State.Launched.begin() &&
           (State.Waiting.empty() || State.Waiting.front().Slot > State.Landed.begin()->first)) {
        std::unique_ptr<TFlight> First = std::move(State.Landed.begin()->second);
        State.Landed.erase(State.Landed.begin());
        State.Launched.erase(State.Launched.begin());
        State.Flying.erase(First->Block);
        File(State, *First);
    }
}

// The queue of the latest address in file order so far: the run's list ends as that
// address left it, as it would one address at a time (the pacing values are saved in
// list order).
void TBulkRun::NoteOrder(TParallelState& State, int Slot, const Tm_Server_List& Order) {
    if (Slot < State.LastSlot)
        return;
    State.LastSlot = Slot;
    State.LastOrder.clear();
    State.LastPriorities.clear();
    for (int i = 0; i < Order.Count(); ++i) {
        State.LastOrder.push_back(Order[i].Host);
        State.LastPriorities.push_back(Order[i].Priority);
    }
}

// The priorities the latest address in file order left: a queue is sorted by them before
// the priority database has its say.
void TBulkRun::RestorePriorities(const TParallelState& State) {
    for (std::size_t i = 0; i < State.LastOrder.size(); ++i) {
        const int Own = Servers.IndexOfHost(State.LastOrder[i]);
        if (Own >= 0)
            Servers[Own].Priority = State.LastPriorities[i];
    }
}

void TBulkRun::RestoreOrder(const TParallelState& State) {
    for (int To = 0; To < static_cast<int>(State.LastOrder.size()) && To < Servers.Count(); ++To) {
        const int From = Servers.IndexOfHost(State.LastOrder[static_cast<std::size_t>(To)]);
        if (From > To)
            Servers.Exchange(From, To);
    }
}

// Files a walk's answer as the run's own lookup would have, and parks its row. An address
// that the cache could answer now, from an entry filed while it was in flight, counts as
// a race.
void TBulkRun::File(TParallelState& State, TFlight& Flight) {
    Tm_WhoIs_Db& Cache = Run.Services.Cache;
    const std::string Key = AddressKey(Flight.Address);
    const std::string CutOff = Cache.DayFromToday(Cache.Settings().DayDbExpired);
    const int Now = FindCachedEntry(Cache, Run.Services.Keys, Key, Flight.Servers, CutOff);
    if (Now >= 0 && &Cache[Now] != Flight.CachedBefore && Cache.UpdatedSince(&Cache[Now], CutOff))
        ++Tally.Races;
    Tm_WhoIs* Entry = StoreReply(Run.Services, Flight.Servers, Flight.Host, Flight.Reply);
    const TDateTime Seen = Run.BlacklistTarget ? Flight.Date : 0;
    Cache.CheckAddress(Entry, Key, true, Seen);
    // The next address's queue starts from what this walk left (priorities, answers and
    // their sizes and scores), as it would after this lookup one address at a time; the
    // pacing values are the board's until the run ends.
    for (int i = 0; i < Flight.Servers.Count(); ++i) {
        const int Own = Servers.IndexOfHost(Flight.Servers[i].Host);
        if (Own >= 0)
            Servers[Own] = Flight.Servers[i];
    }
    NoteOrder(State, Flight.Slot, Flight.Servers);
    Park(State, Flight.Slot, Flight.Address, Flight.Date, Entry);
}

void TBulkRun::Park(TParallelState& State, int Slot, const std::string& Address, TDateTime Date,
                    Tm_WhoIs* Entry) {
    Tt_Data_List Scratch;
    State.Parked[Slot] = std::make_unique<Tt_Data>(FileRow(Scratch, Address, Date, Entry));
}

// Shows the parked rows that follow the rows shown, in file order; with Gaps, every
// parked row (a stopped run keeps the rows of the addresses that finished).
void TBulkRun::FlushRows(TParallelState& State, bool Gaps) {
    while (!State.Parked.empty() && (Gaps || State.Parked.begin()->first == State.NextRow)) {
        auto First = State.Parked.begin();
        State.NextRow = First->first + 1;
        std::unique_ptr<Tt_Data> Row = std::move(First->second);
        State.Parked.erase(First);
        const bool FromCache = Run.Services.Cache.GetFromCache(Row->CacheEntry);
        Tt_Data& Shown = *Row;
        Rows.Add(std::move(Row));
        View.RowAdded(Shown);
        Rows.RefreshView(View, Context, !FromCache);
    }
}

// How many addresses are in flight and which servers they wait for, and what the workers
// want the user to hear.
void TBulkRun::ShowInFlight(TInFlight& Flights, std::string& Shown) {
    for (const std::string& Notice : Flights.TakeNotices())
        Context.Notify(Notice);
    Flights.TakeStatus();
    std::string Text = SummaryCount("調査中 %d件", Flights.Count());
    const std::vector<std::string> Hosts = Flights.Board().BusyHosts();
    for (std::size_t i = 0; i < Hosts.size(); ++i)
        Text += (i == 0 ? " : " : ", ") + Hosts[i];
    if (Text != Shown)
        Context.SetStatusText(Text);
    Shown = Text;
}

// After a stop or a failure: every exchange in flight ends, the addresses that finished
// are filed and their rows kept in file order, and the pacing values come back.
void TBulkRun::EndFlights(TInFlight& Flights, TParallelState& State) {
    Flights.StopAll();
    try {
        while (Flights.Count() > 0) {
            std::unique_ptr<TFlight> Flight = Flights.Landed(100);
            if (!Flight)
                continue;
            if (Flight->Error)
                State.Launched.erase(Flight->Slot); // nothing to file: the rest may go on
            else
                Land(State, std::move(Flight));
        }
        // Flights that came back after one that did not wait for nothing any more.
        for (auto& [Slot, Flight] : State.Landed) {
            State.Flying.erase(Flight->Block);
            File(State, *Flight);
        }
        State.Landed.clear();
        FlushRows(State, true);
    } catch (...) {
        // The first failure is the one the run reports.
    }
    Flights.Board().CopyTo(Servers);
    RestoreOrder(State);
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
