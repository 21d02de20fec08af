// The single search of one typed address, as the window's search button and the
// command line's "lookup" run it, and the text that shows an answer.
#pragma once

#include "quellar/db/SrvPriorDb.h"
#include "quellar/investigate/Lookup.h"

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

// Builds the server list, asks, records the answering host and saves the pacing values
// (also when the lookup fails or is stopped). The entry, or null for the dummy.
Tm_WhoIs* SearchOne(TLookupServices& Services, Tm_SrvPrior_Db& Priority,
                    const TSearchRequest& Request);

// The server line, the date line, the range lines (last range first), an empty line and
// the stored reply, lines ending in CR LF (Shift_JIS).
std::string EntryText(TLookupServices& Services, const Tm_WhoIs* Entry);

} // namespace quellar
