// One address answered end to end: from the cache when allowed, otherwise from the
// servers (walking on as the replies direct with automatic selection); every range the
// kept reply names becomes a cache entry holding the whole reply.
#pragma once

#include "quellar/db/UnitModule.h"
#include "quellar/lookup/KeyTables.h"
#include "quellar/lookup/QueryExecutor.h"
#include "quellar/lookup/ServerQueue.h"

#include <functional>
#include <string>
#include <string_view>

namespace quellar {

// What a lookup works with: the cache, the key tables, what the executor needs (its
// QueryLabel is set by the lookup) and the forced refresh of the shown result rows.
struct TLookupServices {
    Tm_WhoIs_Db& Cache;
    const TKeyTables& Keys;
    TQueryEnvironment& Query;
    std::function<void()> RefreshView;
};

// The cache key of a typed address: its canonical start, or for a text that is no
// address, the text up to its first "-" or "/".
std::string AddressKey(std::string_view Address);

// The entry that answers Address, or null when the reply named no storable range (the
// reply then sits in the cache's dummy entry). Raises EExecSuspend when stopped.
Tm_WhoIs* LookupAddress(TLookupServices& Services, Tm_Server_List& Servers,
                        std::string_view StartHost, bool CacheFirst, bool Automatic, TDateTime Date,
                        const std::string& Address);

// Asks Server about Address; the Japanese registry's server is also asked for every
// contact handle of its reply, whose replies are appended after an empty line.
std::string QueryServer(TLookupServices& Services, Tm_Server& Server, const std::string& Address);

} // namespace quellar
