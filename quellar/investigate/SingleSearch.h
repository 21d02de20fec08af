// The single search of one typed address, as the window's search button and the
// command line's "lookup" run it, and the text that shows an answer.
#pragma once

#include "quellar/db/SrvPriorDb.h"
#include "quellar/investigate/Lookup.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace quellar {

struct TSearchRequest {
    std::string Address;              // as typed (Shift_JIS)
    std::vector<std::string> Servers; // the configured servers, in order
    std::string StartHost;            // the chosen server, used without automatic selection
    bool Automatic = false;
    bool CacheFirst = false;
};

// A search that no server answered: each one asked failed until it was given up. The
// message (Shift_JIS) ends with the last failure.
class ENoAnswer : public std::runtime_error {
public:
    explicit ENoAnswer(const std::string& LastError);
};

// An IPv6 address or block given to a search: refused before the cache or any server is
// asked. The message (Shift_JIS) names the address.
class EIPv6Address : public std::runtime_error {
public:
    explicit EIPv6Address(const std::string& Address);
};

// The server list of a search, queued as SearchOne asks it, and the host asked first.
std::string PrepareServers(Tm_SrvPrior_Db& Priority, const TSearchRequest& Request,
                           Tm_Server_List& Servers);

// Builds the server list, asks, records the answering host and saves the pacing values
// (also when the lookup fails or is stopped). The entry, or null for the dummy. Raises
// EBadQuery for an address that breaks the query line and EIPv6Address for an IPv6 one,
// before anything is asked, and ENoAnswer when the servers asked all failed.
Tm_WhoIs* SearchOne(TLookupServices& Services, Tm_SrvPrior_Db& Priority,
                    const TSearchRequest& Request);

// The server line, the date line, the range lines (last range first), an empty line and
// the stored reply, lines ending in CR LF (Shift_JIS).
std::string EntryText(TLookupServices& Services, const Tm_WhoIs* Entry);

} // namespace quellar
