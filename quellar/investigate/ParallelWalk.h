// The bulk run with several addresses in flight at once. Workers walk the servers of the
// addresses ahead, each server at its own shared pace, and keep the replies; the run's
// thread then makes every lookup in file order exactly as one address at a time would,
// given the kept replies instead of asking again. So the rows, the cache and the server
// priority database come out as one address at a time leaves them.
#pragma once

#include "quellar/investigate/Investigation.h"

#include <string>

namespace quellar {

// What the parallel walk asks of the bulk run it walks for, on the run's thread.
class TBulkSteps {
public:
    virtual ~TBulkSteps() = default;
    // The next line's address and its date; false at the end of the file. A stop raises
    // EExecSuspend.
    virtual bool NextAddress(std::string& Address, TDateTime& Date) = 0;
    // Sorts Servers for Address as the lookup of Address will; the start host.
    virtual std::string PrepareQueue(const std::string& Address, Tm_Server_List& Servers) = 0;
    // The one-at-a-time step: looks Address up with Services (cache first, referrals
    // followed) on the run's server list, records it and shows its row; the entry.
    virtual Tm_WhoIs* LookUp(const std::string& Address, TDateTime Date,
                             TLookupServices& Services) = 0;
};

// Walks every address Steps gives, at most Run.MaxInFlight at a time. Servers is the
// run's list: the lookups in turn work on it, and it ends with the pacing values the
// servers reached. Counts in Run.Tally what one address at a time would not have asked.
void WalkInParallel(TInvestigation& Run, Tm_Server_List& Servers, TBulkSteps& Steps);

} // namespace quellar
