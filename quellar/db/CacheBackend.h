// A cache kept on a database server that a team shares. The program's cache then holds in
// memory only what one lookup needs: the backend fills it before the lookup, is told each
// change the lookup makes, and writes them when the lookup ends, re-applied on the stored
// entries as they are then, so that two users recording addresses in one entry both keep
// their lines.
#pragma once

#include "common/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quellar {

class Tm_WhoIs_Db;

// One change of a real entry, told as the cache's own operation, so that it can be made
// again on the entry as another user left it.
struct TCacheChange {
    enum TKind { Added, Info, Whois, Updated, History, Recorded };
    TKind Kind = Info;
    std::string Range;  // "start-end", canonical
    std::string Text;   // Added, Info: the reply; Whois: the host; Recorded: the address
    TDateTime Date = 0; // History, Recorded
};

class TCacheBackend {
public:
    virtual ~TCacheBackend() = default;
    // Before the lookup of the canonical Address: Cache is made to hold the stored entries
    // that cover it, read and cleaned as a cache file is when it opens, and nothing else.
    virtual void BeginLookup(Tm_WhoIs_Db& Cache, const std::string& Address) = 0;
    // Cache is to hold also the stored entries with these ranges ("start-end"), before the
    // lookup files a reply under them.
    virtual void NeedRanges(Tm_WhoIs_Db& Cache, const std::vector<std::string>& Ranges) = 0;
    virtual void Changed(TCacheChange Change) = 0;
    // Writes the lookup's changes in one transaction. Raises when they cannot be written;
    // nothing of them is kept then.
    virtual void EndLookup(Tm_WhoIs_Db& Cache) = 0;
    // The lookup ended early (a stop, an error): its changes are forgotten.
    virtual void AbandonLookup() = 0;
    // Take is given every stored entry in range order, cleaned, a part of the cache at a
    // time; each part's entries are in range order.
    virtual void ForEachInRangeOrder(const std::function<void(Tm_WhoIs_Db& Part)>& Take) = 0;
    // The entry with exactly Range as the cache holds it, in a cache of its own; null when
    // there is none.
    virtual std::unique_ptr<Tm_WhoIs_Db> ReadRange(const std::string& Range) = 0;
    // A bulk run's next addresses: their entries may be read together, ahead of their
    // lookups. WantsAhead tells when the backend would take the next addresses (reading
    // the lines for them is then worth it).
    virtual bool WantsAhead() const { return false; }
    virtual void Expect(const std::vector<uint32_t>& /*Addresses*/) {}
};

} // namespace quellar
