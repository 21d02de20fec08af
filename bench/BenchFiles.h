// The data file a benchmark reads, what it costs in memory, and the run context of the
// cache benchmarks.
#pragma once

#include "common/LibDate.h"
#include "common/LibFile.h"
#include "common/RunContext.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

// The file named by the environment variable, else DbCache.xdb in the temporary folder.
inline std::string BenchFile(const char* Variable) {
    const char* Name = std::getenv(Variable);
    return Name ? Name : TempDirectory() + "DbCache.xdb";
}

// 0 when the file is missing.
inline double FileBytes(const std::string& Name) {
    struct stat Info {};
    return ::stat(Name.c_str(), &Info) == 0 ? static_cast<double>(Info.st_size) : 0;
}

// False, with the benchmark marked skipped, when the data file Name is missing.
inline bool HaveBenchFile(benchmark::State& State, const std::string& Name, const char* Variable) {
    if (FileBytes(Name) > 0)
        return true;
    State.SkipWithError((std::string("no data file: set ") + Variable).c_str());
    return false;
}

inline double PeakRssMB() {
    rusage Usage{};
    ::getrusage(RUSAGE_SELF, &Usage);
    return static_cast<double>(Usage.ru_maxrss) / 1024.0;
}

// The run context of the cache benchmarks: today is 2026/12/16, the day gen_cache.py is
// told to generate its files for.
class TBenchContext : public TRunContext {
public:
    const TClock& Clock() const override { return Today; }
    TFixedClock Today{EncodeDate(2026, 12, 16)};
};
