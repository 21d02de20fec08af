// The reply readings of the bulk run's hot path: the score and the three shown fields, on
// a typical 2 KB registry reply and on a 30 KB one (several objects, as RIPE and APNIC send).
#include "common/CodePage.h"
#include "quellar/lookup/KeyTables.h"
#include "quellar/lookup/ReplyFields.h"
#include "quellar/lookup/ServerQueue.h"
#include "tests/support/FileBytes.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

using namespace quellar;

namespace {

// Reads a registry reply fixture as raw bytes from FIXTURES_DIR/whois.
std::string Fixture(const char* Name) {
    return ReadBytes(std::string(FIXTURES_DIR) + "/whois/" + Name);
}

// Size 2 picks the small reply, and any other value, 30 included, picks the large one. Both are
// statics built on the first call, and each benchmark calls this before its loop, so fixture
// reading is never timed.
const std::string& Reply(int Size) {
    static const std::string Small = Fixture("ripe-62.239.237.1-ipwhois.txt");
    // Whole rounds of the four parts are appended until the text reaches at least 30 KB, then it
    // is cut to exactly 30720 bytes. For example, parts totalling 12 KB give 36 KB after three
    // rounds, cut to 30 KB. The cut can fall mid-line.
    static const std::string Large = [] {
        const char* Parts[] = {"apnic-36.90.184.82-id-seclab5.txt",
                               "apnic-210.107.73.73-kr-ipwhois.txt",
                               "ripe-10.0.2.15-private-nonripe-allocated-unspecified-ru-hw.txt",
                               "arin-144.134.121.81-referral-apnic-weppos.txt"};
        std::string Text;
        while (Text.size() < 30 * 1024)
            for (const char* Part : Parts)
                Text += Fixture(Part);
        return Text.substr(0, 30 * 1024);
    }();
    return Size == 2 ? Small : Large;
}

// Key tables are built from an empty argument, and six registry hosts are added to the server
// list, each passed the list's count at that moment.
struct TSetup {
    std::unique_ptr<const TKeyTables> Keys = BuildKeyTables({});
    Tm_Server_List Servers;
    TSetup() {
        for (const char* Host : {"whois.arin.net", "whois.apnic.net", "whois.ripe.net",
                                 "whois.lacnic.net", "whois.afrinic.net", "whois.nic.ad.jp"})
            AddServer(Servers, Host, Servers.Count());
    }
};

// The reply is scored as if it came from whois.ripe.net, starting from 1000.
void BM_ScoreReply(benchmark::State& State) {
    TSetup S;
    const std::string& Text = Reply(static_cast<int>(State.range(0)));
    for (auto _ : State)
        benchmark::DoNotOptimize(ScoreReply(*S.Keys, Text, S.Servers, "whois.ripe.net", 1000));
    // Throughput is the iteration count times the reply length, so the 2 KB and 30 KB runs compare
    // per byte.
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Text.size()));
}

// For comparison: the same readings, each folding the reply line by line on its own.
void BM_ScoreReplyEachReadingFolds(benchmark::State& State) {
    TSetup S;
    const TKeyTables& K = *S.Keys;
    const std::string& Text = Reply(static_cast<int>(State.range(0)));
    for (auto _ : State) {
        // Each reading scans the whole reply on its own. The score starts at 1000, subtracts
        // reserved-key hits, and adds provider hits, twice the no-data hits, and the referrals
        // collected.
        int Score =
            1000 - KeyFound(K.KeysReserved, Text, false) + KeyFound(K.KeysProvider, Text, false) +
            2 * KeyFound(K.KeysNoData, Text, false) + CollectReferrals(K, Text, S.Servers, nullptr);
        // Each of the three shown fields that is found lowers the score by one.
        for (const Tm_Key_List* Table : {&K.KeysNetName, &K.KeysOrgName, &K.KeysCountry})
            Score -= !FindKeyValue(*Table, Text).empty();
        benchmark::DoNotOptimize(Score);
    }
}

// The pointer to a TKeyTables member picks the field table, so one body measures each table
// registered below.
template <Tm_Key_List TKeyTables::*Table> void BM_Field(benchmark::State& State) {
    TSetup S;
    const std::string& Text = Reply(static_cast<int>(State.range(0)));
    for (auto _ : State)
        benchmark::DoNotOptimize(FindKeyValue((*S.Keys).*Table, Text));
}

// Argument: reply size in KB.
BENCHMARK(BM_ScoreReply)->Arg(2)->Arg(30);
// Arguments 2 and 30 select the reply through Reply.
BENCHMARK(BM_ScoreReplyEachReadingFolds)->Arg(2)->Arg(30);
BENCHMARK_TEMPLATE(BM_Field, &TKeyTables::KeysNetName)->Name("BM_NetName")->Arg(2)->Arg(30);
BENCHMARK_TEMPLATE(BM_Field, &TKeyTables::KeysOrgName)->Name("BM_OrgName")->Arg(2)->Arg(30);
BENCHMARK_TEMPLATE(BM_Field, &TKeyTables::KeysCountry)->Name("BM_Country")->Arg(2)->Arg(30);

} // namespace
