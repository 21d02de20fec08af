#include "quellar/investigate/ParallelWalk.h"

#include "common/LibList.h"
#include "quellar/db/RangeSearch.h"
#include "quellar/investigate/InFlight.h"
#include "quellar/lookup/ReplyFields.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <set>

namespace quellar {

namespace {

// Lines read ahead of the line to be looked up in turn: enough to find other blocks'
// addresses to fetch for.
constexpr std::size_t kLookAhead = 256;

enum class TLineState {
    Waiting, // read, nothing done yet
    Covered, // the cache could answer it when it was its turn to start
    Flying,  // a worker walks its servers
    Landed,  // its replies are back
};

struct TLine {
    int Slot = 0;
    std::string Address;
    TDateTime Date = 0;
    std::string Block; // the first-octet block, as the priority database keys it
    TLineState State = TLineState::Waiting;
    std::unique_ptr<TFlight> Flight; // when Landed
};

class TParallelWalk {
public:
    TParallelWalk(TInvestigation& Run, Tm_Server_List& Servers, TBulkSteps& Steps)
        : Run(Run), Servers(Servers), Steps(Steps), Context(Run.Services.Query.Context),
          Flights(Run.Services) {
        Flights.Board().Load(Servers);
    }
    void Walk();

private:
    void ReadAhead();
    void Launch();
    bool WillCover(const TFlight& Flight, const std::string& Key) const;
    void Start(TLine& Line, bool UnknownAhead);
    bool Known(const TLine& Line) const;
    void WalkAgain(Tm_Server_List& Queue, const std::string& StartHost,
                   const TFetchedReplies& Fetched) const;
    void Land(std::unique_ptr<TFlight> Flight);
    bool FileReady();
    void File(TLine& Line);
    void ShowInFlight();
    void EndFlights(bool KeepFinished);

    TInvestigation& Run;
    Tm_Server_List& Servers;
    TBulkSteps& Steps;
    TRunContext& Context;
    TInFlight Flights;
    std::deque<TLine> Lines; // read and not looked up in turn yet, in file order
    int Slots = 0;           // given to the lines read so far
    bool End = false;        // the file is read through
    std::string Shown;       // the status text last shown
    std::string WorkerText;  // the last status text a worker set
};

void TParallelWalk::Walk() {
    try {
        for (;;) {
            ReadAhead();
            Launch();
            if (FileReady())
                Shown.clear(); // the lookups in turn showed their own status
            if (Lines.empty() && End)
                break;
            if (Flights.Count() == 0)
                continue; // what could start started, and was looked up in turn
            // A flight that came back is taken before the stop is read: a stop keeps it.
            if (std::unique_ptr<TFlight> Flight = Flights.Landed(100)) {
                if (Flight->Error)
                    std::rethrow_exception(Flight->Error);
                Land(std::move(Flight));
                WorkerText.clear(); // the worker that set it may be gone
            }
            ShowInFlight();
            Context.ProcessMessages();
            if (Context.StopRequested())
                throw EExecSuspend();
        }
    } catch (const EExecSuspend&) {
        EndFlights(true);
        throw;
    } catch (...) {
        EndFlights(false);
        throw;
    }
    Flights.Board().CopyTo(Servers);
}

void TParallelWalk::ReadAhead() {
    std::string Address;
    TDateTime Date = 0;
    while (!End && Lines.size() < kLookAhead) {
        if (!Steps.NextAddress(Address, Date)) {
            End = true;
            return;
        }
        Lines.push_back({Slots++, Address, Date, Tm_SrvPrior_Db::MakeBlockKey(Address),
                         TLineState::Waiting, nullptr});
    }
}

// Whether the lookup in turn of the line whose walk brought back Flight's best reply will
// store a range that answers Key from the cache: one that covers Key, in a reply that is
// no registry's block and names no other server.
bool TParallelWalk::WillCover(const TFlight& Flight, const std::string& Key) const {
    const TKeyTables& Keys = Run.Services.Keys;
    if (KeyFound(Keys.KeysProvider, Flight.Reply, false) ||
        CollectReferrals(Keys, Flight.Reply, Servers, nullptr) > 0)
        return false;
    for (const std::string& Range : TextToLines(ExtractRanges(Keys.KeysRange, Flight.Reply))) {
        const std::size_t Dash = Range.find('-');
        if (Dash != std::string::npos && !RangeListed(Keys.KeysErrRange, Range) &&
            Range.compare(0, Dash, Key) <= 0 &&
            Range.compare(Dash + 1, std::string::npos, Key) >= 0)
            return true;
    }
    return false;
}

// Starts the waiting lines in file order while there is room, each only when no earlier
// line of its block is still fetching: so it finds in the cache what they stored, or, when
// their replies are back but not stored yet, it is left to the cache when one of those
// replies covers it.
void TParallelWalk::Launch() {
    std::set<std::string> Held;
    std::map<std::string, std::vector<const TFlight*>> Back; // by block, not stored yet
    bool UnknownAhead = false; // an earlier line of an unknown block is still to walk
    for (TLine& Line : Lines) {
        if (Flights.Count() >= std::max(Run.MaxInFlight, 1))
            return;
        if (Line.State == TLineState::Waiting && Held.count(Line.Block) == 0) {
            const std::string Key = AddressKey(Line.Address);
            const std::vector<const TFlight*>& Earlier = Back[Line.Block];
            if (std::any_of(Earlier.begin(), Earlier.end(),
                            [&](const TFlight* Flight) { return WillCover(*Flight, Key); }))
                Line.State = TLineState::Covered;
            else
                Start(Line, UnknownAhead);
        }
        if (Line.State == TLineState::Waiting || Line.State == TLineState::Flying) {
            Held.insert(Line.Block);
            UnknownAhead = UnknownAhead || !Known(Line);
        }
        if (Line.State == TLineState::Landed)
            Back[Line.Block].push_back(Line.Flight.get());
    }
}

// Hands Line to a worker, with the queue its lookup in turn will likely have, unless the
// cache can answer it now. Each lookup's queue starts from the one the line before left,
// so the queue is foreseen by making, on a copy of the run's list, what the earlier lines
// not looked up yet will make of it: their queues, and the walks of those whose replies
// are back. A line of a block the priority database does not know yet starts only when
// no earlier line of an unknown block is still to walk: the queue alone decides where
// its walk begins, and a guess would often cost a whole walk; a known block's walk
// mostly ends at the server known for it, whatever the queue.
void TParallelWalk::Start(TLine& Line, bool UnknownAhead) {
    auto Flight = std::make_unique<TFlight>();
    for (int i = 0; i < Servers.Count(); ++i)
        Flight->Servers.Add(std::make_unique<Tm_Server>(Servers[i]));
    const TDateTime Seen = Run.BlacklistTarget ? Line.Date : 0;
    if (CacheCanAnswer(Run.Services.Cache, Run.Services.Keys, Flight->Servers,
                       AddressKey(Line.Address), Seen)) {
        Line.State = TLineState::Covered;
        return;
    }
    if (UnknownAhead && !Known(Line))
        return;
    for (const TLine& Earlier : Lines) {
        if (&Earlier == &Line)
            break;
        const std::string Host = Steps.PrepareQueue(Earlier.Address, Flight->Servers);
        if (Earlier.State == TLineState::Landed && !Host.empty())
            WalkAgain(Flight->Servers, Host, Earlier.Flight->Fetched);
    }
    Flight->Slot = Line.Slot;
    Flight->Address = Line.Address;
    Flight->StartHost = Steps.PrepareQueue(Line.Address, Flight->Servers);
    Line.State = TLineState::Flying;
    Flights.Launch(std::move(Flight));
}

bool TParallelWalk::Known(const TLine& Line) const {
    return Run.Priority.FindBlock(Line.Block) >= 0;
}

// The walk a lookup in turn will make over Queue, from StartHost, with the replies
// fetched for it, as far as they go.
void TParallelWalk::WalkAgain(Tm_Server_List& Queue, const std::string& StartHost,
                              const TFetchedReplies& Fetched) const {
    WalkServers(Run.Services.Keys, Queue, StartHost, [&Fetched](Tm_Server& Server) {
        const std::string* Reply = Fetched.Find(Server.Host);
        if (Reply)
            Server.Reply = *Reply;
        return Reply != nullptr;
    });
}

void TParallelWalk::Land(std::unique_ptr<TFlight> Flight) {
    TLine& Line = Lines[static_cast<std::size_t>(Flight->Slot - Lines.front().Slot)];
    Line.Flight = std::move(Flight);
    Line.State = TLineState::Landed;
}

// Looks up in turn every line at the front whose replies are back or that the cache
// answers; whether any was.
bool TParallelWalk::FileReady() {
    bool Filed = false;
    while (!Lines.empty() && (Lines.front().State == TLineState::Covered ||
                              Lines.front().State == TLineState::Landed)) {
        File(Lines.front());
        Lines.pop_front();
        Filed = true;
    }
    return Filed;
}

// The lookup in turn, given the replies fetched ahead. Replies it did not need were asked
// in vain: because the cache answers now (an earlier address of another block stored the
// covering range meanwhile), or because the walk in turn took another way than foreseen.
void TParallelWalk::File(TLine& Line) {
    TFetchedReplies None;
    TFetchedReplies& Fetched = Line.Flight ? Line.Flight->Fetched : None;
    Fetched.InTurn();
    TLookupServices Services = Run.Services;
    Services.RefreshView = {};
    Services.Pacing = &Flights.Board();
    Services.Rank = Line.Slot;
    Services.Fetched = &Fetched;
    Tm_WhoIs* Entry = Steps.LookUp(Line.Address, Line.Date, Services);
    if (Fetched.Unused() == 0)
        return;
    if (Run.Services.Cache.GetFromCache(Entry))
        ++Run.Tally.Races;
    else
        ++Run.Tally.Reordered;
}

// How many addresses are in flight and which servers they wait for, and what the workers
// want the user to hear. With one address in flight its own status (a wait for the
// server, a retry countdown) is shown, as one address at a time shows it.
void TParallelWalk::ShowInFlight() {
    for (const std::string& Notice : Flights.TakeNotices())
        Context.Notify(Notice);
    if (std::string Latest = Flights.TakeStatus(); !Latest.empty())
        WorkerText = std::move(Latest);
    std::string Text = CountText("調査中 %d件", Flights.Count());
    const std::vector<std::string> Hosts = Flights.Board().BusyHosts();
    for (std::size_t i = 0; i < Hosts.size(); ++i)
        Text += (i == 0 ? " : " : ", ") + Hosts[i];
    if (Flights.Count() == 1 && !WorkerText.empty())
        Text = WorkerText;
    if (Text != Shown)
        Context.SetStatusText(Text);
    Shown = Text;
}

// After a stop or a failure: every exchange in flight ends and the pacing values come
// back. After a stop, the lines at the front whose replies came back, or that the cache
// answers, are still looked up in turn, up to the first that did not finish: the rows kept
// are those one address at a time would have kept, had it stopped there.
void TParallelWalk::EndFlights(bool KeepFinished) {
    Flights.StopAll();
    while (Flights.Count() > 0)
        if (std::unique_ptr<TFlight> Flight = Flights.Landed(100); Flight && !Flight->Error)
            Land(std::move(Flight));
    try {
        if (KeepFinished)
            FileReady();
    } catch (...) {
        // A lookup in turn that would have to ask did not finish; the stop is what the
        // run reports, and any other failure after it too.
    }
    Lines.clear();
    Flights.Board().CopyTo(Servers);
}

} // namespace

void WalkInParallel(TInvestigation& Run, Tm_Server_List& Servers, TBulkSteps& Steps) {
    TParallelWalk(Run, Servers, Steps).Walk();
}

} // namespace quellar
