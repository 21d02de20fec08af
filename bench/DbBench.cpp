// Loading a large cache file into the XML store and writing it back.
//   python3 gen_cache.py "$TMPDIR/DbCache.xdb" 100000
//   DB_BENCH_FILE="$TMPDIR/DbCache.xdb" db_bench --benchmark_repetitions=5
#include "bench/BenchFiles.h"
#include "common/LibFile.h"
#include "quellar/db/UnitXMLTag.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quellar;

namespace {

std::string DataFile() {
    return BenchFile("DB_BENCH_FILE");
}

// Each iteration loads into a fresh store. The store is destroyed inside the timed loop, so
// freeing it counts in the time.
void BM_Load(benchmark::State& State) {
    const std::string Name = DataFile();
    if (!HaveBenchFile(State, Name, "DB_BENCH_FILE"))
        return;
    for (auto _ : State) {
        TXMLTag Store;
        Store.LoadFromFile(Name);
        benchmark::DoNotOptimize(Store.FindRoot());
    }
    // Throughput is based on the size of the file on disk, not the size of the parsed store.
    State.SetBytesProcessed(
        static_cast<int64_t>(static_cast<double>(State.iterations()) * FileBytes(Name)));
    State.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_Save(benchmark::State& State) {
    const std::string Name = DataFile();
    if (!HaveBenchFile(State, Name, "DB_BENCH_FILE"))
        return;
    TXMLTag Store;
    // The store is loaded once, outside the loop, so only SaveToFile is timed.
    Store.LoadFromFile(Name);
    // The output is written beside the input under a ".$$$" suffix, so the data file is never
    // overwritten. The output is unlinked after the counters are read.
    const std::string Out = Name + ".$$$";
    for (auto _ : State)
        Store.SaveToFile(Out);
    // Bytes come from the written file, which can differ in size from the file that was read.
    State.SetBytesProcessed(
        static_cast<int64_t>(static_cast<double>(State.iterations()) * FileBytes(Out)));
    State.counters["peak_rss_MB"] = PeakRssMB();
    ::unlink(Out.c_str());
}

} // namespace

// One iteration in real time: a single wall-clock pass over a large file.
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
