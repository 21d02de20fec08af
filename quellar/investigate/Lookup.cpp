/*
 * Answers one address. LookupAddress tries the cache first when allowed. Otherwise AskServers asks
 * the start host, or walks the servers as the replies direct and takes the best reply, and
 * StoreReply files that reply under each range it names that is not listed in KeysErrRange. With a
 * shared cache backend, the whole lookup is bracketed by BeginLookup and EndLookup, or by
 * AbandonLookup when anything is thrown. QueryServer does the asking: it adds contact-handle
 * queries for the hosts in KeysJpServer, and with Services.Fetched it gives back a reply already
 * fetched instead of asking.
 */
#include "quellar/investigate/Lookup.h"

#include "common/CodePage.h"
#include "common/LibList.h"
#include "quellar/db/RangeSearch.h"
#include "quellar/lookup/Address.h"
#include "quellar/lookup/ReplyFields.h"

namespace quellar {

std::pair<std::string, std::string> AskServers(TLookupServices& Services, Tm_Server_List& Servers,
                                               std::string_view StartHost, bool Automatic,
                                               const std::string& Address) {
    // Without automatic selection only the start host is asked, and its reply is returned whatever
    // it holds.
    if (!Automatic) {
        Tm_Server& Server = GetServer(Servers, StartHost, false);
        Server.Reply = QueryServer(Services, Server, Address);
        return {Server.Host, Server.Reply};
    }
    // Every server reached stores its reply in Reply and the callback never ends the walk, so the
    // walk ends only when NextServer finds no next server; BestAnswer then chooses among the
    // replies left in Servers.
    WalkServers(Services.Keys, Servers, StartHost, [&](Tm_Server& Next) {
        Next.Reply = QueryServer(Services, Next, Address);
        return true;
    });
    const Tm_Server* Best = BestAnswer(Services.Keys, Servers);
    return {Best->Host, Best->Reply};
}

void WalkServers(const TKeyTables& Keys, Tm_Server_List& Servers, std::string_view StartHost,
                 const std::function<bool(Tm_Server&)>& Ask) {
    // Found lives for the whole walk, so NextServer is handed the same list at every step.
    Tm_Server* Server = &GetServer(Servers, StartHost, false);
    std::vector<Tm_Server*> Found;
    while (Server && Ask(*Server))
        Server = NextServer(Keys, Servers, Found, *Server);
}

Tm_WhoIs* StoreReply(TLookupServices& Services, Tm_Server_List& Servers, const std::string& Host,
                     const std::string& Reply) {
    Tm_WhoIs_Db& Cache = Services.Cache;
    std::vector<std::string> Ranges;
    // Only ranges not listed in KeysErrRange are kept, and the order in which the reply names them
    // is preserved.
    for (std::string& Range : TextToLines(ExtractRanges(Services.Keys.KeysRange, Reply)))
        if (!RangeListed(Services.Keys.KeysErrRange, Range))
            Ranges.push_back(std::move(Range));
    // The shared backend is told every range before FindRange looks any of them up.
    if (TCacheBackend* Shared = Cache.SharedBackend())
        Shared->NeedRanges(Cache, Ranges);
    Tm_Server_List Candidates;
    bool Added = false;
    for (const std::string& Range : Ranges) {
        const int Index = Cache.FindRange(Range);
        // An unknown range gets a new entry built from the reply, while a known range keeps its
        // entry and has its info replaced; either way the entry ends up holding this reply and
        // Host.
        Tm_WhoIs* Entry = Index == -1 ? &Cache.AddRange(Range, Reply) : &Cache[Index];
        Added = Added || Index == -1;
        if (Index != -1)
            Cache.SetInfo(Entry, Reply);
        Cache.SetWhois(Entry, Host);
        Cache.SetUpdated(Entry);
        Cache.SetFromCache(Entry, false);
        // Each stored range becomes a candidate with its range size and score for SortAnswers;
        // EntryIndex is -1 for an entry added here.
        Tm_Server& Candidate = AddServer(Candidates, Cache.GetWhois(Entry), 0);
        Candidate.RangeSize = RangeSize(Entry->StartIP, Entry->EndIP);
        Candidate.Score =
            ScoreReply(Services.Keys, Cache.GetInfo(Entry), Servers, Candidate.Host, 1000);
        Candidate.Entry = Entry;
        Candidate.EntryIndex = Index;
    }
    // A new entry has no cover yet: without one, the range search of a later lookup in
    // this run can miss a wider entry of the same level that lies before it.
    if (Added)
        Cache.SortByLevel();
    // With no storable range, the reply and host are written through a null entry and the caller
    // gets null.
    if (Candidates.Count() == 0) {
        Cache.SetInfo(nullptr, Reply);
        Cache.SetWhois(nullptr, Host);
        Cache.SetUpdated(nullptr);
        return nullptr;
    }
    SortAnswers(Candidates);
    return CandidateEntry(Candidates[0]);
}

std::string AddressKey(std::string_view Address) {
    std::string Start, End;
    // A text that normalizes gives its canonical start; otherwise the key is the text up to the
    // first "-" or "/", so "foo/24" gives "foo" and a text with neither is kept whole.
    if (NormalizeRange(Address, false, Start, End))
        return Start;
    return std::string(Address.substr(0, Address.find_first_of("-/")));
}

Tm_WhoIs* AnswerFromCache(TLookupServices& Services, Tm_Server_List& Servers,
                          const std::string& Address, TDateTime Date) {
    static const std::string Searching = Sjis("検索中..."); // converted once, not per address
    Services.Query.Context.SetStatusText("[" + Address + "] : " + Searching);
    Tm_WhoIs* Entry =
        LookupCached(Services.Cache, Services.Keys, Servers, AddressKey(Address), Date);
    // Only a cache hit is marked as from the cache.
    if (Entry)
        Services.Cache.SetFromCache(Entry, true);
    return Entry;
}

namespace {

Tm_WhoIs* LookupInCache(TLookupServices& Services, Tm_Server_List& Servers,
                        std::string_view StartHost, bool CacheFirst, bool Automatic, TDateTime Date,
                        const std::string& Address) {
    // With CacheFirst false the servers are always asked.
    Tm_WhoIs* Entry = CacheFirst ? AnswerFromCache(Services, Servers, Address, Date) : nullptr;
    if (!Entry) {
        const auto [Host, Reply] = AskServers(Services, Servers, StartHost, Automatic, Address);
        Entry = StoreReply(Services, Servers, Host, Reply);
    }
    // CheckAddress runs on the entry found or stored, even when that entry is null.
    Services.Cache.CheckAddress(Entry, AddressKey(Address), true, Date);
    return Entry;
}

} // namespace

// A shared cache is read for each lookup, and what the lookup changed is written when it
// ends, in one transaction; a stop or an error leaves the stored entries as they were.
Tm_WhoIs* LookupAddress(TLookupServices& Services, Tm_Server_List& Servers,
                        std::string_view StartHost, bool CacheFirst, bool Automatic, TDateTime Date,
                        const std::string& Address) {
    TCacheBackend* Shared = Services.Cache.SharedBackend();
    if (!Shared)
        return LookupInCache(Services, Servers, StartHost, CacheFirst, Automatic, Date, Address);
    // The transaction is opened with the address key before the cache is read.
    Shared->BeginLookup(Services.Cache, AddressKey(Address));
    try {
        Tm_WhoIs* Entry =
            LookupInCache(Services, Servers, StartHost, CacheFirst, Automatic, Date, Address);
        Shared->EndLookup(Services.Cache);
        return Entry;
    } catch (...) {
        Shared->AbandonLookup();
        throw;
    }
}

namespace {

std::string AskPaced(TLookupServices& Services, TQueryExecutor& Executor, Tm_Server& Server,
                     const std::string& Query, double Factor) {
    // With a pacing board, the exchange waits for the host's turn at this lookup's Rank; otherwise
    // the executor is asked directly.
    if (Services.Pacing)
        return Services.Pacing->QueryWhois(Executor, Server, Query, Factor, Services.Rank);
    return Executor.QueryWhois(Server, Query, Factor);
}

std::string AskServer(TLookupServices& Services, Tm_Server& Server, const std::string& Address) {
    if (Services.RefreshView)
        Services.RefreshView();
    TQueryExecutor Executor(Services.Query);
    Services.Query.QueryLabel = Address;
    std::string Reply = AskPaced(Services, Executor, Server, Address, 1);
    // Contact handles are asked only after a non-empty reply from a host in KeysJpServer. Each
    // handle query uses factor 1.5 instead of 1, and its label is "Address/Handle".
    if (Reply.empty() || !KeyFound(Services.Keys.KeysJpServer, Server.Host, false))
        return Reply;
    for (const std::string& Handle : CollectKeyValues(Services.Keys.KeysContact, Reply)) {
        Services.Query.QueryLabel = Address + "/" + Handle;
        const std::string Contact = AskPaced(Services, Executor, Server, Handle, 1.5);
        if (!Contact.empty())
            Reply += "\r\n\r\n" + Contact;
    }
    return Reply;
}

} // namespace

std::string QueryServer(TLookupServices& Services, Tm_Server& Server, const std::string& Address) {
    // A reply kept for this host is taken instead of asking; otherwise the host is asked and the
    // reply is kept, whether or not it is empty.
    if (Services.Fetched) {
        if (const std::string* Kept = Services.Fetched->Take(Server.Host))
            return *Kept;
        std::string Reply = AskServer(Services, Server, Address);
        Services.Fetched->Keep(Server.Host, Reply);
        return Reply;
    }
    return AskServer(Services, Server, Address);
}

} // namespace quellar
