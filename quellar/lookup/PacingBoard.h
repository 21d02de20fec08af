// One pacing state per server for everyone who asks it: when several lookups are in
// flight at once, every exchange with one host takes that host's turn, in arrival order,
// and works on the host's one pacing state, so the host is never asked faster than one
// lookup alone would ask it. A wait at one host holds only those waiting for that host.
#pragma once

#include "quellar/lookup/QueryExecutor.h"
#include "quellar/lookup/ServerQueue.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quellar {

// The pacing fields of Tm_Server that outlive one lookup.
struct TServerPace {
    uint32_t LastTick = 0;
    uint32_t ResponseGap = 0;
    uint32_t Delay = 0;
    uint32_t Threshold = 0;
    uint32_t SuccessCount = 0;
    int32_t ErrorCount = 0;
};

TServerPace PaceOf(const Tm_Server& Server);
void SetPace(Tm_Server& Server, const TServerPace& Pace);

class TPacingBoard {
public:
    // Every server of Servers with its pacing values as they are now.
    void Load(const Tm_Server_List& Servers);
    // The pacing values the board holds, into the servers of Servers that it knows.
    void CopyTo(Tm_Server_List& Servers) const;

    // Asks Server as the executor does, within Server's host's turn: the host's pacing
    // state goes into Server before and back to the board after, however the call ends.
    // Those waiting for one host are served by Rank, the lowest first, then in the order
    // they came (a bulk run ranks each address by its place in the file, so that the
    // address the rows wait for goes first). Raises EExecSuspend when the board is
    // stopped while waiting for the turn.
    std::string QueryWhois(TQueryExecutor& Executor, Tm_Server& Server, const std::string& Query,
                           double Factor, int64_t Rank = 0);

    // Wakes everyone waiting for a turn, who then raises EExecSuspend.
    void Stop();
    // The hosts someone is asking or waiting for, in host order.
    std::vector<std::string> BusyHosts() const;
    // How many wait for Host's turn.
    std::size_t Waiters(const std::string& Host) const;

private:
    struct THost {
        TServerPace Pace;
        bool Busy = false;                              // someone holds the turn
        std::set<std::pair<int64_t, uint64_t>> Waiting; // rank, then arrival
        uint64_t Arrivals = 0;
    };
    TServerPace TakeTurn(const std::string& Host, int64_t Rank);
    void GiveTurn(const std::string& Host, const TServerPace& Pace);

    mutable std::mutex Mutex;
    std::condition_variable Turned;
    std::map<std::string, THost> Hosts;
    bool Stopped = false;
};

} // namespace quellar
