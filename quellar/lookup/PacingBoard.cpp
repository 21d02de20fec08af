/*
 * Gives each host one turn and one pacing state shared by all concurrent lookups. QueryWhois takes
 * the host's turn, copies the host's pace into the caller's server, runs the executor, then stores
 * the resulting pace and releases the turn. One mutex guards the host map and Stopped. Turned
 * wakes every waiter when a turn is released or the board stops.
 */
#include "quellar/lookup/PacingBoard.h"

namespace quellar {

TServerPace PaceOf(const Tm_Server& Server) {
    return {Server.LastTick,  Server.ResponseGap,  Server.Delay,
            Server.Threshold, Server.SuccessCount, Server.ErrorCount};
}

void SetPace(Tm_Server& Server, const TServerPace& Pace) {
    Server.LastTick = Pace.LastTick;
    Server.ResponseGap = Pace.ResponseGap;
    Server.Delay = Pace.Delay;
    Server.Threshold = Pace.Threshold;
    Server.SuccessCount = Pace.SuccessCount;
    Server.ErrorCount = Pace.ErrorCount;
}

void TPacingBoard::Load(const Tm_Server_List& Servers) {
    std::lock_guard Lock(Mutex);
    for (int i = 0; i < Servers.Count(); ++i)
        Hosts[Servers[i].Host].Pace = PaceOf(Servers[i]);
}

void TPacingBoard::CopyTo(Tm_Server_List& Servers) const {
    std::lock_guard Lock(Mutex);
    for (int i = 0; i < Servers.Count(); ++i) {
        const auto Found = Hosts.find(Servers[i].Host);
        if (Found != Hosts.end())
            SetPace(Servers[i], Found->second.Pace);
    }
}

TServerPace TPacingBoard::TakeTurn(const std::string& Host, int64_t Rank) {
    std::unique_lock Lock(Mutex);
    THost& Entry = Hosts[Host];
    // Waiters are ordered by rank, then by arrival number, so a rank-2 caller arriving after a
    // waiting rank-5 caller still goes first; the arrival number keeps equal ranks distinct.
    const std::pair<int64_t, uint64_t> Mine{Rank, Entry.Arrivals++};
    Entry.Waiting.insert(Mine);
    const auto MyTurn = [&] { return !Entry.Busy && *Entry.Waiting.begin() == Mine; };
    Turned.wait(Lock, [&] { return Stopped || MyTurn(); });
    // A waiter that is already first in line when Stop comes still takes the turn; only the others
    // raise.
    const bool Taken = MyTurn();
    // The entry is removed in both cases, so Waiters and BusyHosts never count a caller that has
    // left.
    Entry.Waiting.erase(Mine);
    if (!Taken)
        throw EExecSuspend(); // stopped while waiting; everyone behind is stopped too
    Entry.Busy = true;
    return Entry.Pace;
}

void TPacingBoard::GiveTurn(const std::string& Host, const TServerPace& Pace) {
    {
        std::lock_guard Lock(Mutex);
        THost& Entry = Hosts[Host];
        Entry.Pace = Pace;
        Entry.Busy = false;
    }
    // One condition variable serves all hosts, so every waiter must be woken and must check its
    // own host.
    Turned.notify_all();
}

std::string TPacingBoard::QueryWhois(TQueryExecutor& Executor, Tm_Server& Server,
                                     const std::string& Query, double Factor, int64_t Rank) {
    SetPace(Server, TakeTurn(Server.Host, Rank));
    try {
        std::string Reply = Executor.QueryWhois(Server, Query, Factor);
        GiveTurn(Server.Host, PaceOf(Server));
        return Reply;
    } catch (...) {
        GiveTurn(Server.Host, PaceOf(Server));
        throw;
    }
}

void TPacingBoard::Stop() {
    {
        std::lock_guard Lock(Mutex);
        Stopped = true;
    }
    Turned.notify_all();
}

std::vector<std::string> TPacingBoard::BusyHosts() const {
    std::lock_guard Lock(Mutex);
    std::vector<std::string> Busy;
    for (const auto& [Host, Entry] : Hosts)
        if (Entry.Busy || !Entry.Waiting.empty())
            Busy.push_back(Host);
    return Busy;
}

std::size_t TPacingBoard::Waiters(const std::string& Host) const {
    std::lock_guard Lock(Mutex);
    const auto Found = Hosts.find(Host);
    return Found == Hosts.end() ? 0 : Found->second.Waiting.size();
}

} // namespace quellar
