// Opening, saving and searching a large WHOIS cache (data: gen_cache.py, see cache_run.sh).
//   python3 gen_cache.py "$TMPDIR/DbCache.xdb" 100000 7 20261216
//   CACHE_BENCH_FILE="$TMPDIR/DbCache.xdb" cache_bench --benchmark_repetitions=5
// The run context's day is 2026/12/16, the day the script generates the file for.
#include "bench/BenchFiles.h"
#include "common/LibDate.h"
#include "common/LibFile.h"
#include "quellar/db/UnitModule.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace quellar;

namespace {

std::string DataFile() {
    return BenchFile("CACHE_BENCH_FILE");
}

// Load, index and clean.
void BM_Open(benchmark::State& State) {
    if (!HaveBenchFile(State, DataFile(), "CACHE_BENCH_FILE"))
        return;
    TBenchContext Run;
    std::vector<std::unique_ptr<Tm_WhoIs_Db>> Opened; // freeing is not part of opening
    for (auto _ : State)
        Opened.push_back(std::make_unique<Tm_WhoIs_Db>(Run, DataFile(), TCacheSettings{}));
    State.counters["ranges"] = Opened.empty() ? 0 : Opened.back()->Count();
    State.SetBytesProcessed(
        static_cast<int64_t>(static_cast<double>(State.iterations()) * FileBytes(DataFile())));
    State.counters["peak_rss_MB"] = PeakRssMB();
    State.counters["file_MB"] = FileBytes(DataFile()) / (1 << 20);
}

// What the opening is measured against: pugixml alone parsing the file with the flags
// of the store, into a buffer it reads itself.
void BM_BareParse(benchmark::State& State) {
    if (!HaveBenchFile(State, DataFile(), "CACHE_BENCH_FILE"))
        return;
    std::vector<std::unique_ptr<pugi::xml_document>> Parsed; // freeing is not part of it
    for (auto _ : State) {
        Parsed.push_back(std::make_unique<pugi::xml_document>());
        const pugi::xml_parse_result Result = Parsed.back()->load_file(
            DataFile().c_str(), pugi::parse_full | pugi::parse_ws_pcdata, pugi::encoding_utf8);
        if (!Result)
            State.SkipWithError(Result.description());
    }
    State.SetBytesProcessed(
        static_cast<int64_t>(static_cast<double>(State.iterations()) * FileBytes(DataFile())));
    State.counters["peak_rss_MB"] = PeakRssMB();
}

// The benchmarks that change the cache work on a copy of the file.
std::string CopyOfFile() {
    const std::string Copy = DataFile() + ".copy.xdb";
    std::filesystem::copy_file(DataFile(), Copy, std::filesystem::copy_options::overwrite_existing);
    return Copy;
}

// The whole save: text, ".$$$" file, fsync, rename, folder fsync.
void BM_Save(benchmark::State& State) {
    if (!HaveBenchFile(State, DataFile(), "CACHE_BENCH_FILE"))
        return;
    const std::string Copy = CopyOfFile();
    TBenchContext Run;
    {
        Tm_WhoIs_Db Db(Run, Copy, {});
        for (auto _ : State) {
            Db.SetWhois(Db.GetItem(0), Db.GetWhois(Db.GetItem(0)));
            Db.Save();
        }
        State.counters["peak_rss_MB"] = PeakRssMB();
    }
    State.SetBytesProcessed(
        static_cast<int64_t>(static_cast<double>(State.iterations()) * FileBytes(Copy)));
    std::filesystem::remove(Copy);
}

class TOpenCache {
public:
    TOpenCache() : Owned(std::make_unique<Tm_WhoIs_Db>(Run, CopyOfFile(), TCacheSettings{})) {}
    ~TOpenCache() {
        const std::string Copy = Db.FileName();
        Owned.reset(); // saves what was added
        std::error_code Ignored;
        std::filesystem::remove(Copy, Ignored);
    }
    TBenchContext Run;
    std::unique_ptr<Tm_WhoIs_Db> Owned;
    Tm_WhoIs_Db& Db = *Owned;
};

void BM_FindRange(benchmark::State& State) {
    if (!HaveBenchFile(State, DataFile(), "CACHE_BENCH_FILE"))
        return;
    TOpenCache Cache;
    std::vector<std::string> Ranges;
    for (int i = 0; i < Cache.Db.Count(); i += 97)
        Ranges.push_back(Tm_WhoIs_Db::GetRange(Cache.Db.GetItem(i)));
    std::size_t Next = 0;
    for (auto _ : State) {
        benchmark::DoNotOptimize(Cache.Db.FindRange(Ranges[Next]));
        Next = (Next + 1) % Ranges.size();
    }
}

void BM_AddRange(benchmark::State& State) {
    if (!HaveBenchFile(State, DataFile(), "CACHE_BENCH_FILE"))
        return;
    TOpenCache Cache;
    std::mt19937 Random(7);
    std::string Reply(2000, 'x');
    char Range[40];
    for (auto _ : State) {
        const auto A = static_cast<unsigned>(1 + Random() % 223),
                   B = static_cast<unsigned>(Random() % 256),
                   C = static_cast<unsigned>(Random() % 256);
        std::snprintf(Range, sizeof Range, "%03u.%03u.%03u.000-%03u.%03u.%03u.255", A, B, C, A, B,
                      C);
        benchmark::DoNotOptimize(&Cache.Db.AddRange(Range, Reply));
    }
    State.counters["ranges"] = Cache.Db.Count();
}

} // namespace

BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FindRange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddRange)->Unit(benchmark::kMicrosecond)->Iterations(2000);
