// A bulk run answered wholly from a large cache, the blacklist of that cache and the
// report of the run's rows, each against opening the same cache (data: gen_cache.py):
//   python3 bench/gen_cache.py "$TMPDIR/DbCache.xdb" 100000 7 20261216
//   INVESTIGATE_BENCH_FILE="$TMPDIR/DbCache.xdb" investigate_bench
// The run context's day is 2026/12/16, the day the script generates the file for.
#include "bench/BenchFiles.h"
#include "common/LibDate.h"
#include "common/LibFile.h"
#include "quellar/investigate/Workspace.h"
#include "tests/support/FakeTicker.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace quellar;

namespace {

std::string DataFile() {
    return BenchFile("INVESTIGATE_BENCH_FILE");
}

// A folder with the settings, a copy of the cache and an address list of one address in
// every range of the cache (all answered from it: no server is configured).
class TBenchFolder {
public:
    TBenchFolder() {
        Folder = MakeTempFileName(TempDirectory(), "investigate", ".d");
        std::filesystem::remove(Folder);
        std::filesystem::create_directory(Folder);
        Folder += "/";
        std::filesystem::copy_file(DataFile(), Folder + "DbCache.xdb");
        std::ofstream(Folder + "Quellar.INI") << "[Settings]\r\nBlackList=1\r\n";
        TBenchContext Run;
        const Tm_WhoIs_Db Cache(Run, DataFile(), TCacheSettings{});
        std::ofstream List(Folder + "IPLIST.TXT", std::ios::binary);
        for (int i = 0; i < Cache.Count(); ++i)
            List << Cache[i].StartIP << ",2026/12/01\r\n";
        Addresses = Cache.Count();
    }
    ~TBenchFolder() { std::filesystem::remove_all(Folder); }

    std::unique_ptr<TWorkspace> Open(TRunContext& Run) const {
        auto Workspace = std::make_unique<TWorkspace>(Folder + "Quellar.INI", Run,
                                                      std::make_unique<TFakeTicker>());
        Workspace->OpenCacheDb();
        return Workspace;
    }

    std::string Folder;
    int Addresses = 0;
};

void BM_OpenCache(benchmark::State& State) {
    if (!HaveBenchFile(State, DataFile(), "INVESTIGATE_BENCH_FILE"))
        return;
    TBenchContext Run;
    for (auto _ : State) {
        Tm_WhoIs_Db Cache(Run, DataFile(), TCacheSettings{});
        State.PauseTiming(); // closing is no part of opening
        Cache.Clear();
        State.ResumeTiming();
    }
}

// Opening and saving are left out: the run alone.
void BM_BulkRunFromTheCache(benchmark::State& State) {
    if (!HaveBenchFile(State, DataFile(), "INVESTIGATE_BENCH_FILE"))
        return;
    const TBenchFolder Files;
    TBenchContext Run;
    TResultView View;
    for (auto _ : State) {
        State.PauseTiming();
        auto Workspace = Files.Open(Run);
        State.ResumeTiming();
        Workspace->RunInvestigation(Files.Folder + "IPLIST.TXT", true, View);
        State.PauseTiming();
        State.counters["rows"] = Workspace->ResultRows().Count();
        Workspace.reset();
        State.ResumeTiming();
    }
    State.counters["addresses_per_s"] = benchmark::Counter(
        static_cast<double>(Files.Addresses), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Blacklist(benchmark::State& State) {
    if (!HaveBenchFile(State, DataFile(), "INVESTIGATE_BENCH_FILE"))
        return;
    const TBenchFolder Files;
    TBenchContext Run;
    auto Workspace = Files.Open(Run);
    for (auto _ : State)
        Workspace->WriteBlacklist(Files.Folder + "IPRANGE.TXT");
    State.counters["file_KB"] = FileBytes(Files.Folder + "IPRANGE.TXT") / 1024;
}

void BM_Report(benchmark::State& State) {
    if (!HaveBenchFile(State, DataFile(), "INVESTIGATE_BENCH_FILE"))
        return;
    const TBenchFolder Files;
    TBenchContext Run;
    TResultView View;
    auto Workspace = Files.Open(Run);
    Workspace->RunInvestigation(Files.Folder + "IPLIST.TXT", true, View);
    for (auto _ : State)
        Workspace->WriteReport(Files.Folder + "IPREPORT.TXT");
    State.counters["rows"] = Workspace->ResultRows().Count();
}

} // namespace

BENCHMARK(BM_OpenCache)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BulkRunFromTheCache)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Blacklist)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond)->Iterations(3);
