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
#include <string>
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
    // Raises EExecSuspend when the board is stopped while waiting for the turn.
    std::string QueryWhois(TQueryExecutor& Executor, Tm_Server& Server, const std::string& Query,
                           double Factor);

    // Wakes everyone waiting for a turn, who then raises EExecSuspend.
    void Stop();
    // The hosts someone is asking or waiting for, in host order.
    std::vector<std::string> BusyHosts() const;

private:
    struct THost {
        TServerPace Pace;
        uint64_t NextTicket = 0; // given to the next who arrives
        uint64_t Serving = 0;    // the ticket whose holder may ask now
    };
    TServerPace TakeTurn(const std::string& Host);
    void GiveTurn(const std::string& Host, const TServerPace& Pace);

    mutable std::mutex Mutex;
    std::condition_variable Turned;
    std::map<std::string, THost> Hosts;
    bool Stopped = false;
};

} // namespace quellar
