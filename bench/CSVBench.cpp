// Split and join of a report-like CSV line: ten fields, some quoted, some Japanese.
#include "common/LibCSV.h"

#include <benchmark/benchmark.h>

namespace {

// The fields mix plain text, commas, double quotes, blanks and non-ASCII bytes, so one line covers
// the cases a join and a split have to handle.
TCSVList ReportFields() {
    TCSVList L;
    for (const char* F : {
             "192.000.002.001",
             "192.000.002.000-192.000.002.255",
             "EXAMPLE-NET",
             "\x83\x54\x83\x93\x83\x76\x83\x8B\x8A\x94\x8E\xAE\x89\xEF\x8E\xD0", // company name
             "JP",
             "abuse@example.ne.jp, hostmaster@example.ne.jp",
             "2004/03/15",
             "whois.nic.ad.jp",
             "\x93\x8C\x8B\x9E\x93\x73 \x90\xE7\x91\xE3\x93\x63\x8B\xE6", // address with a blank
             "Received: from \"mx\" [192.0.2.1]",
         })
        L.Add(F);
    return L;
}

void BM_CSVSplit(benchmark::State& State) {
    // The line is built once, before the timed loop, so only SetCSVLine is measured.
    const std::string Line = ReportFields().GetCSVLine();
    // L is reused, so each SetCSVLine replaces the fields left by the previous iteration.
    TCSVList L;
    for (auto _ : State) {
        L.SetCSVLine(Line);
        benchmark::DoNotOptimize(L.Fields().data());
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) *
                            static_cast<int64_t>(Line.size()));
}
BENCHMARK(BM_CSVSplit);

void BM_CSVJoin(benchmark::State& State) {
    TCSVList L = ReportFields();
    // Arg 0 leaves QuoteAll off and Arg 1 sets it, so the two runs compare a join that quotes
    // every field with one that does not.
    L.QuoteAll = State.range(0) != 0;
    // Bytes adds up each line as it is produced, because a QuoteAll line is longer than the
    // split's input.
    std::size_t Bytes = 0;
    for (auto _ : State) {
        std::string Line = L.GetCSVLine();
        Bytes += Line.size();
        benchmark::DoNotOptimize(Line.data());
    }
    State.SetBytesProcessed(static_cast<int64_t>(Bytes));
}
BENCHMARK(BM_CSVJoin)->ArgName("QuoteAll")->Arg(0)->Arg(1);

} // namespace
