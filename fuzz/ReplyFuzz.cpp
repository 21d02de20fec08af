// A registry reply through the whole reply analysis. Besides not crashing, the scanners
// that read a reply line by line and those that read its folded copy must agree: the
// copy is what the bulk run and the cache use, the plain reading what a single look-up
// uses, and a difference would make the two give different answers.
#include "fuzz/FuzzKit.h"
#include "quellar/lookup/KeyTables.h"
#include "quellar/lookup/ReplyFields.h"
#include "quellar/lookup/ReplyText.h"
#include "quellar/lookup/ServerQueue.h"
#include "quellar/lookup/jconvert.h"

#include <memory>
#include <string>
#include <vector>

using namespace quellar;
using fuzzkit::Require;

namespace {

const char* const Configured[] = {"whois.arin.net",   "whois.apnic.net",   "whois.ripe.net",
                                  "whois.lacnic.net", "whois.afrinic.net", "whois.nic.ad.jp"};

const TKeyTables& Tables() {
    static const std::unique_ptr<const TKeyTables> Keys = BuildKeyTables({});
    return *Keys;
}

Tm_Server_List ConfiguredServers() {
    Tm_Server_List List;
    int Order = 0;
    for (const char* Host : Configured)
        AddServer(List, Host, Order++);
    return List;
}

std::vector<std::string> Hosts(const std::vector<Tm_Server*>& Found) {
    std::vector<std::string> Names;
    for (const Tm_Server* Server : Found)
        Names.push_back(Server->Host);
    return Names;
}

void CompareTables(std::string_view Reply, const TMappedReply& Mapped) {
    const TKeyTables& K = Tables();
    const Tm_Key_List* const All[] = {
        &K.KeysJpServer, &K.KeysReferral, &K.KeysErrRange, &K.KeysReserved, &K.KeysProvider,
        &K.KeysSafe,     &K.KeysWarn,     &K.KeysIP32,     &K.KeysIPFilter, &K.KeysIPBlack,
        &K.KeysNoData,   &K.KeysRange,    &K.KeysNetName,  &K.KeysOrgName,  &K.KeysCountry,
        &K.KeysContact,  &K.KeysEmail};
    for (const Tm_Key_List* Table : All) {
        int PlainRow = 0, MappedRow = 0;
        Require(FindKeyValue(*Table, Reply, &PlainRow) == FindKeyValue(*Table, Mapped, &MappedRow),
                "FindKeyValue differs on the folded reply");
        Require(PlainRow == MappedRow, "FindKeyValue's row differs on the folded reply");
        Require(CollectKeyValues(*Table, Reply) == CollectKeyValues(*Table, Mapped),
                "CollectKeyValues differs on the folded reply");
        Require(KeyFound(*Table, Reply, true) == KeyFound(*Table, Mapped, true) &&
                    KeyFound(*Table, Reply, false) == KeyFound(*Table, Mapped, false),
                "KeyFound differs on the folded reply");
    }
    Require(ExtractRanges(K.KeysRange, Reply) == ExtractRanges(K.KeysRange, Mapped),
            "ExtractRanges differs on the folded reply");
    Require(HasNoDataMarker(K, Reply) == HasNoDataMarker(K, Mapped),
            "HasNoDataMarker differs on the folded reply");
}

void CompareServers(std::string_view Reply, const TMappedReply& Mapped) {
    const TKeyTables& K = Tables();
    Tm_Server_List Plain = ConfiguredServers(), Folded = ConfiguredServers();
    std::vector<Tm_Server*> PlainFound, FoldedFound;
    Require(CollectReferrals(K, Reply, Plain, &PlainFound) ==
                CollectReferrals(K, Mapped, Folded, &FoldedFound),
            "CollectReferrals counts differently on the folded reply");
    Require(Hosts(PlainFound) == Hosts(FoldedFound),
            "CollectReferrals finds other servers on the folded reply");
    for (const char* Host : {"whois.arin.net", "whois.nic.ad.jp", "whois.example.net"})
        Require(ScoreReply(K, Reply, Plain, Host, 1000) ==
                    ScoreReply(K, Mapped, Folded, Host, 1000),
                "ScoreReply differs on the folded reply");
}

// The walk a look-up makes: the reply came from the first server, the next one is chosen
// from its referrals, and the best answer is picked.
void WalkServers(const std::string& Reply) {
    const TKeyTables& K = Tables();
    Tm_Server_List List = ConfiguredServers();
    Tm_Server& First = GetServer(List, Configured[0], false);
    First.Reply = Reply;
    std::vector<Tm_Server*> Found;
    CollectReferrals(K, Reply, List, &Found);
    if (Tm_Server* Next = NextServer(K, List, Found, First))
        Next->Reply = Reply;
    Require(BestAnswer(K, List) != nullptr, "BestAnswer of a list of servers is null");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    const std::string_view Received = fuzzkit::AsText(Data, Size);
    DetectCode(Received);
    const std::string Reply = JisToSjis(Received);
    const TMappedReply Mapped(Reply);
    CompareTables(Reply, Mapped);
    CompareServers(Reply, Mapped);
    WalkServers(Reply);
    return 0;
}
