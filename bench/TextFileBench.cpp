// Line reading speed of TTXTFile over large generated log files, and the memory it takes.
//
// The files are written once into the temporary folder on first use and removed when the
// program ends. QUELLAR_BENCH_LOG_MB sets the size of the log file (default 300).

#include "common/LibFile.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A small deterministic generator, so every run reads the same bytes.
class TRandom {
public:
    // Each step advances the 64-bit state and returns its upper bits reduced modulo Limit, so
    // Limit must not be zero.
    uint32_t Next(uint32_t Limit) {
        State = State * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(State >> 33) % Limit;
    }

private:
    // The fixed starting seed makes every generated file the same from run to run.
    uint64_t State = 1;
};

// Shift_JIS texts: お知らせ, 受信しました, 株式会社テスト, ｶﾀｶﾅ.
const char* const JapaneseTexts[] = {
    "\x82\xa8\x92\x6d\x82\xe7\x82\xb9",
    "\x8e\xf3\x90\x4d\x82\xb5\x82\xdc\x82\xb5\x82\xbd",
    "\x8a\x94\x8e\xae\x89\xef\x8e\xd0\x83\x65\x83\x58\x83\x67",
    "\xb6\xc0\xb6\xc5",
};

std::string LogLine(TRandom& Random) {
    char Line[256];
    const int Length = std::snprintf(
        Line, sizeof Line,
        "2026/%02u/%02u %02u:%02u:%02u : Received: from mx%u.example.net [%u.%u.%u.%u] %s id "
        "%08X\r\n",
        1 + Random.Next(12), 1 + Random.Next(28), Random.Next(24), Random.Next(60), Random.Next(60),
        Random.Next(100), 1 + Random.Next(223), Random.Next(256), Random.Next(256),
        1 + Random.Next(254), JapaneseTexts[Random.Next(4)], Random.Next(0xFFFFFFFFu));
    // Uses the length snprintf returns, so only the formatted bytes are kept.
    return std::string(Line, static_cast<std::size_t>(Length));
}

// Makes 100000 to 299999 bytes of 'x' with a random letter at every 97th byte, then CRLF, so one
// line spans many reads.
std::string LongLine(TRandom& Random) {
    std::string Line(100000 + Random.Next(200000), 'x');
    for (std::size_t i = 0; i < Line.size(); i += 97)
        Line[i] = static_cast<char>('a' + Random.Next(26));
    return Line + "\r\n";
}

// A generated file that lives until the program ends.
class TGeneratedFile {
public:
    // Writes blocks of at least 1 MiB made of whole lines until Size reaches Bytes, so the file
    // can end up to a block past the request.
    TGeneratedFile(const char* Prefix, int64_t Bytes, std::string (*MakeLine)(TRandom&)) {
        Name = MakeTempFileName(TempDirectory(), Prefix, ".txt");
        if (Name.empty()) {
            std::fprintf(stderr, "cannot create a file in %s\n", TempDirectory().c_str());
            // The benchmarks cannot run without the file, so the program stops here.
            std::exit(1);
        }
        std::ofstream Out(Name, std::ios::binary);
        TRandom Random;
        std::string Block;
        while (Size < Bytes) {
            while (Block.size() < (1u << 20))
                Block += MakeLine(Random);
            Out.write(Block.data(), static_cast<std::streamsize>(Block.size()));
            Size += static_cast<int64_t>(Block.size());
            Block.clear();
        }
    }
    // These objects are function-static, so the file is removed when the program ends.
    ~TGeneratedFile() { std::remove(Name.c_str()); }

    std::string Name;
    int64_t Size = 0;
};

int64_t LogFileBytes() {
    const char* Value = std::getenv("QUELLAR_BENCH_LOG_MB");
    const long Megabytes = Value ? std::atol(Value) : 0;
    // A missing, non-numeric or non-positive value gives 300; the shift by 20 turns megabytes into
    // bytes.
    return int64_t{Megabytes > 0 ? Megabytes : 300} << 20;
}

const TGeneratedFile& LogFile() {
    // Built on the first call, which ReadWholeFile's caller makes before the timed loop starts.
    static const TGeneratedFile File("txtbench-log", LogFileBytes(), LogLine);
    return File;
}

const TGeneratedFile& LongLineFile() {
    static const TGeneratedFile File("txtbench-long", int64_t{64} << 20, LongLine);
    return File;
}

// Resident memory now and the peak so far, in kilobytes.
int64_t ResidentKb() {
    long Pages = 0, Resident = 0;
    // The second field of statm is resident pages; it is scaled by the page size in KB below, and
    // a failed read gives 0.
    if (FILE* Statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(Statm, "%ld %ld", &Pages, &Resident) != 2)
            Resident = 0;
        std::fclose(Statm);
    }
    return static_cast<int64_t>(Resident) * (sysconf(_SC_PAGESIZE) / 1024);
}

int64_t PeakResidentKb() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    // ru_maxrss is the process's peak resident size, in kilobytes on Linux.
    return Usage.ru_maxrss;
}

void ReadWholeFile(benchmark::State& State, const TGeneratedFile& File) {
    int64_t Lines = 0;
    int64_t Growth = 0;
    const int64_t PeakBefore = PeakResidentKb();
    for (auto _ : State) {
        const int64_t Start = ResidentKb();
        TTXTFile Text(File.Name);
        while (!Text.EndOfFile()) {
            benchmark::DoNotOptimize(Text.ReadLine());
            // The mask tests every 65536th line, so sampling costs little next to the reading.
            if ((++Lines & 0xFFFF) == 0)
                Growth = std::max(Growth, ResidentKb() - Start);
        }
        // Sampled again at the end of the file, so short files still record their growth.
        Growth = std::max(Growth, ResidentKb() - Start);
    }
    State.SetBytesProcessed(State.iterations() * File.Size);
    // Whole megabytes, truncated by the shift.
    State.counters["file_MB"] = static_cast<double>(File.Size >> 20);
    // kAvgIterations divides the total by the iterations, giving lines per pass.
    State.counters["lines"] =
        benchmark::Counter(static_cast<double>(Lines), benchmark::Counter::kAvgIterations);
    // Growth of resident memory while reading, sampled every 65536 lines.
    State.counters["rss_growth_KB"] = static_cast<double>(Growth);
    // The two peak readings show whether the reads raised the process's highest resident size.
    State.counters["peak_rss_before_KB"] = static_cast<double>(PeakBefore);
    State.counters["peak_rss_after_KB"] = static_cast<double>(PeakResidentKb());
}

void BM_TextFileReadLine_Log(benchmark::State& State) {
    ReadWholeFile(State, LogFile());
}
BENCHMARK(BM_TextFileReadLine_Log)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextFileReadLine_LongLines(benchmark::State& State) {
    ReadWholeFile(State, LongLineFile());
}
BENCHMARK(BM_TextFileReadLine_LongLines)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
