// One address answered end to end: from the cache when allowed, otherwise from the
// servers (walking on as the replies direct with automatic selection); every range the
// kept reply names becomes a cache entry holding the whole reply.
#pragma once

#include "quellar/db/UnitModule.h"
#include "quellar/investigate/FetchedReplies.h"
#include "quellar/lookup/KeyTables.h"
#include "quellar/lookup/PacingBoard.h"
#include "quellar/lookup/QueryExecutor.h"
#include "quellar/lookup/ServerQueue.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace quellar {

// What a lookup works with: the cache, the key tables, what the executor needs (its
// QueryLabel is set by the lookup) and the forced refresh of the shown result rows.
struct TLookupServices {
    Tm_WhoIs_Db& Cache;
    const TKeyTables& Keys;
    TQueryEnvironment& Query;
    std::function<void()> RefreshView;
    // Shared by the lookups in flight at once: every exchange takes its host's turn there
    // and works on the host's one pacing state. Null: the servers' own records pace.
    TPacingBoard* Pacing = nullptr;
    // This lookup's precedence among those waiting for one host's turn: lower first.
    int64_t Rank = 0;
    // Null: every server is asked. Otherwise a reply kept there for the server is given
    // instead of asking it, and every reply asked is kept there.
    TFetchedReplies* Fetched = nullptr;
};

// The cache key of a typed address: its canonical start, or for a text that is no
// address, the text up to its first "-" or "/".
std::string AddressKey(std::string_view Address);

// The entry that answers Address, or null when the reply named no storable range (the
// reply then sits in the cache's dummy entry). Raises EExecSuspend when stopped.
Tm_WhoIs* LookupAddress(TLookupServices& Services, Tm_Server_List& Servers,
                        std::string_view StartHost, bool CacheFirst, bool Automatic, TDateTime Date,
                        const std::string& Address);

// The cache's answer to Address when it may give one now (marked as from the cache), or
// null; shows the search in the status text. Date as for LookupAddress.
Tm_WhoIs* AnswerFromCache(TLookupServices& Services, Tm_Server_List& Servers,
                          const std::string& Address, TDateTime Date);

// The two halves of a lookup that asks. AskServers asks the start host, and with
// automatic selection every server the replies lead to, and gives the best answer's host
// and reply: it touches Servers, the key tables and the executor, never the cache, so
// that it can run away from the thread that owns the cache (with RefreshView empty and a
// pacing board shared with the other lookups in flight). StoreReply files Reply under
// every range it names that is not an error range and gives the best candidate's entry,
// or null when no range was stored (the reply then sits in the dummy entry).
std::pair<std::string, std::string> AskServers(TLookupServices& Services, Tm_Server_List& Servers,
                                               std::string_view StartHost, bool Automatic,
                                               const std::string& Address);
Tm_WhoIs* StoreReply(TLookupServices& Services, Tm_Server_List& Servers, const std::string& Host,
                     const std::string& Reply);

// Walks Servers from StartHost as the replies direct (automatic selection): Ask gives each
// server its Reply, or false to end the walk there.
void WalkServers(const TKeyTables& Keys, Tm_Server_List& Servers, std::string_view StartHost,
                 const std::function<bool(Tm_Server&)>& Ask);

// Asks Server about Address; the Japanese registry's server is also asked for every
// contact handle of its reply, whose replies are appended after an empty line. With
// Services.Fetched, a reply kept for Server is given instead.
std::string QueryServer(TLookupServices& Services, Tm_Server& Server, const std::string& Address);

} // namespace quellar
