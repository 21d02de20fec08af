// The addresses of a bulk run that are being asked at once: each walks its servers on a
// thread of its own, with its own copy of the run's server list, through one pacing board
// shared by all, and keeps every reply it got. A worker never touches the cache, the
// priority database or the rows; the run's thread hands each address out and takes its
// replies back.
#pragma once

#include "common/RunContext.h"
#include "common/Ticker.h"
#include "quellar/investigate/Lookup.h"
#include "quellar/lookup/PacingBoard.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quellar {

// One address in flight: what the run's thread gives it and what its worker brings back.
struct TFlight {
    int Slot = 0; // the address's place among the lines looked up, in file order
    std::string Address;
    Tm_Server_List Servers; // the queue as the run's thread foresaw it
    std::string StartHost;
    // Set by the worker: every reply the walk got, and the best one's host and text.
    TFetchedReplies Fetched;
    std::string Host, Reply;
    std::exception_ptr Error;
};

class TInFlight {
public:
    // Run is what the run's own lookups use; its cache is never touched from here.
    explicit TInFlight(TLookupServices& Run);
    // Stops and waits for every worker.
    ~TInFlight();
    TInFlight(const TInFlight&) = delete;
    TInFlight& operator=(const TInFlight&) = delete;

    TPacingBoard& Board() { return Pacing; }
    void Launch(std::unique_ptr<TFlight> Flight);
    // A flight that came back, or null when none came back within Ms.
    std::unique_ptr<TFlight> Landed(uint32_t Ms);
    int Count() const { return Flying; }
    // Ends every exchange and every wait in flight; the workers come back with EExecSuspend.
    void StopAll();
    // What the workers wanted shown: the last status text (empty when none since the last
    // call) and every notice, in order.
    std::string TakeStatus();
    std::vector<std::string> TakeNotices();

private:
    class TWorkerContext;
    void Fly(TFlight& Flight);
    void Join();

    TLookupServices& Run;
    TLockedTicker Ticker;
    TPacingBoard Pacing;
    std::atomic<bool> Stopping{false};
    std::mutex Mutex;
    std::condition_variable Arrived;
    std::deque<std::unique_ptr<TFlight>> Back;
    std::map<const TFlight*, std::thread> Workers; // the run's thread's alone
    int Flying = 0;
    std::string Status;
    std::vector<std::string> Notices;
};

} // namespace quellar
