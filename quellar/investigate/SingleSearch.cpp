#include "quellar/investigate/SingleSearch.h"

#include "common/CodePage.h"
#include "common/LibDate.h"
#include "common/LibList.h"
#include "quellar/lookup/Address.h"
#include "quellar/lookup/ReplyFields.h"

namespace quellar {

namespace {

// Saves the pacing values however the search ends.
class TStatsGuard {
public:
    TStatsGuard(Tm_SrvPrior_Db& Priority, Tm_Server_List& Servers)
        : Priority(Priority), Servers(Servers) {}
    ~TStatsGuard() { Priority.SaveServerStats(Servers); }
    TStatsGuard(const TStatsGuard&) = delete;
    TStatsGuard& operator=(const TStatsGuard&) = delete;

private:
    Tm_SrvPrior_Db& Priority;
    Tm_Server_List& Servers;
};

// The failure of the latest server asked that never answered; empty when a server answered
// or none failed (an empty query asks nobody).
std::string NoAnswerCause(const Tm_Server_List& Servers) {
    std::string Cause;
    for (int i = 0; i < Servers.Count(); ++i) {
        if (Servers[i].Answered)
            return {};
        if (!Servers[i].LastError.empty())
            Cause = Servers[i].LastError;
    }
    return Cause;
}

} // namespace

ENoAnswer::ENoAnswer(const std::string& LastError)
    : std::runtime_error(Sjis("どのWHOISサーバからも応答がありませんでした。最後のエラー: ") +
                         LastError) {}

EIPv6Address::EIPv6Address(const std::string& Address)
    : std::runtime_error(Sjis("IPv6 にはまだ対応していません: ") + Address) {}

std::string PrepareServers(Tm_SrvPrior_Db& Priority, const TSearchRequest& Request,
                           Tm_Server_List& Servers) {
    for (std::size_t i = 0; i < Request.Servers.size(); ++i)
        AddServer(Servers, Request.Servers[i], static_cast<int32_t>(i));
    Priority.LoadServerStats(Servers);
    for (int i = 0; i < Servers.Count(); ++i) {
        Servers[i].Pending = true;
        Servers[i].Priority = 2000 + i;
    }
    if (!Request.Automatic)
        return Request.StartHost;
    Priority.ApplyPriority(Request.Address, Servers);
    SortQueue(Servers);
    return Servers.Count() > 0 ? Servers[0].Host : std::string();
}

Tm_WhoIs* SearchOne(TLookupServices& Services, Tm_SrvPrior_Db& Priority,
                    const TSearchRequest& Request) {
    // Refused before the cache is asked: a cached answer would hide that it can never be sent.
    if (BreaksQueryLine(Request.Address))
        TQueryExecutor(Services.Query).Refuse(Request.StartHost, Request.Address);
    // Its reply would name no range the cache can hold, and the registries' IPv4 answer
    // for whatever an IPv6 text reads as would be wrong.
    if (IsIPv6Text(Request.Address))
        throw EIPv6Address(Request.Address);
    Tm_Server_List Servers;
    const std::string StartHost = PrepareServers(Priority, Request, Servers);
    TStatsGuard SaveStats(Priority, Servers);
    Tm_WhoIs* Entry = LookupAddress(Services, Servers, StartHost, Request.CacheFirst,
                                    Request.Automatic, 0, Request.Address);
    Priority.RecordServer(Request.Address, Entry ? Services.Cache.GetWhois(Entry) : std::string());
    if (!Entry)
        if (const std::string Cause = NoAnswerCause(Servers); !Cause.empty())
            throw ENoAnswer(Cause);
    return Entry;
}

std::string EntryText(TLookupServices& Services, const Tm_WhoIs* Entry) {
    const Tm_WhoIs_Db& Cache = Services.Cache;
    const std::string Info = Cache.GetInfo(Entry);
    const std::string Day =
        ReformatDateText(Cache.GetUpdated(Entry), "YYYY/MM/DD", "", Services.Query.Context.Clock());
    std::string Text = Sjis("WhoIsサーバ    [") + Cache.GetWhois(Entry) + "]\r\n";
    if (!Day.empty())
        Text += Sjis("情報取得年月日 [") + Day + "]\r\n";
    const std::vector<std::string> Ranges =
        TextToLines(ExtractRanges(Services.Keys.KeysRange, Info));
    for (auto Range = Ranges.rbegin(); Range != Ranges.rend(); ++Range)
        Text += Sjis("IPアドレス範囲 [") + *Range + "]\r\n";
    return Text + "\r\n" + Info;
}

} // namespace quellar
