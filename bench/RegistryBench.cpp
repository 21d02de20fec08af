// A cold bulk run of quellar-cli against the six fake registries of
// tests/support/FakeRegistries.h, timed, with the exchanges each registry served and the
// least time the run could take if every registry were kept busy at its own pace. Run by
// bench/registries_run.sh; see there for the figures and their meaning.
//   registry_bench [--size N] [--delay MS] [--pacing MS] [--seed N] [--today YYYY/MM/DD]
//                  [--cli PATH] [--one-at-a-time] [--mode LABEL] [--work DIR]
//   registry_bench --list-only FILE [--size N] [--seed N] [--today YYYY/MM/DD]
#include "tests/support/FakeRegistries.h"
#include "tests/support/RunProgram.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

using quellar::TFakeRegistries;
using quellar::TOwners;
using quellar::TRegistryId;

namespace {

struct TBenchOptions {
    int Size = 2000;
    int AnswerDelayMs = 150;
    int PacingMs = 500;
    unsigned Seed = 30;
    std::string Today = "2026/12/16";
    std::string Cli = "build/release/bin/quellar-cli";
    bool OneAtATime = false;
    std::string Mode = "one-at-a-time";
    std::string Work;
    std::string ListOnly;
};

// The first octets of each registry, about forty in all, the busiest first.
struct TShare {
    TRegistryId Registry;
    int Percent;
    std::vector<int> Octets;
};

const std::vector<TShare>& Shares() {
    static const std::vector<TShare> Table{
        {TRegistryId::Apnic, 30, {1, 14, 27, 36, 39, 42, 49, 58, 101, 110, 112, 183}},
        {TRegistryId::Jpnic, 10, {126, 133, 219, 220}},
        {TRegistryId::Ripe, 30, {2, 5, 31, 37, 46, 62, 77, 78, 80, 85, 91, 95}},
        {TRegistryId::Arin, 20, {8, 12, 24, 50, 64, 66, 74, 98}},
        {TRegistryId::Lacnic, 5, {186, 200}},
        {TRegistryId::Afrinic, 5, {41, 196}},
    };
    return Table;
}

TOwners BenchOwners() {
    TOwners Owners;
    Owners.fill(TRegistryId::Arin);
    for (const TShare& Share : Shares())
        for (int Octet : Share.Octets)
            Owners[static_cast<std::size_t>(Octet)] = Share.Registry;
    return Owners;
}

std::chrono::sys_days ParseDay(const std::string& Text) {
    int Y = 0;
    unsigned M = 0, D = 0;
    if (std::sscanf(Text.c_str(), "%d/%u/%u", &Y, &M, &D) != 3)
        throw std::runtime_error("a date is YYYY/MM/DD: " + Text);
    return std::chrono::sys_days(std::chrono::year(Y) / std::chrono::month(M) /
                                 std::chrono::day(D));
}

std::string FormatDay(std::chrono::sys_days Day) {
    const std::chrono::year_month_day Ymd(Day);
    char Text[16];
    std::snprintf(Text, sizeof Text, "%04d/%02u/%02u", static_cast<int>(Ymd.year()),
                  static_cast<unsigned>(Ymd.month()), static_cast<unsigned>(Ymd.day()));
    return Text;
}

// The IP list: Size lines "address,YYYY/MM/DD" of the last 60 days, about three in ten in a
// /24 that an earlier line of the same registry already named. The same seed gives the same
// list on every machine (the generator's numbers are used directly, never through a
// library's distribution).
std::string MakeList(int Size, unsigned Seed, const std::string& Today) {
    std::mt19937 Rng(Seed);
    const auto Pick = [&Rng](std::size_t N) { return static_cast<std::size_t>(Rng() % N); };
    const std::chrono::sys_days Day = ParseDay(Today);
    std::map<TRegistryId, std::vector<std::string>> Used; // "a.b.c" per registry
    std::string List;
    for (int i = 0; i < Size; ++i) {
        std::size_t Roll = Pick(100), k = 0;
        while (Roll >= static_cast<std::size_t>(Shares()[k].Percent))
            Roll -= static_cast<std::size_t>(Shares()[k++].Percent);
        const TShare& Share = Shares()[k];
        std::vector<std::string>& Seen = Used[Share.Registry];
        std::string Prefix;
        if (!Seen.empty() && Pick(10) < 3) {
            Prefix = Seen[Pick(Seen.size())];
        } else {
            // The lower of two draws: the first octets of the table are the busier.
            const std::size_t At = std::min(Pick(Share.Octets.size()), Pick(Share.Octets.size()));
            Prefix = std::to_string(Share.Octets[At]) + "." + std::to_string(Pick(256)) + "." +
                     std::to_string(Pick(256));
            Seen.push_back(Prefix);
        }
        const int Age = static_cast<int>(Pick(60));
        List += Prefix + "." + std::to_string(1 + Pick(254)) + "," +
                FormatDay(Day - std::chrono::days(Age)) + "\r\n";
    }
    return List;
}

// The ResponseGap that answers of DelayMs settle at, so that the prepared pacing stays as
// it is through the run: (gap + elapsed) / 3 rounded half away from zero to 100 ms.
uint32_t SettledGap(int DelayMs) {
    uint32_t Gap = 0;
    for (int i = 0; i < 50; ++i)
        Gap = static_cast<uint32_t>(
                  std::trunc((static_cast<double>(Gap) + DelayMs) / 3 / 100 + 0.5)) *
              100;
    return Gap;
}

bool IsAddress(const std::string& Query) {
    std::array<int, 4> O{};
    return quellar::fake_registry::ParseAddress(Query, O);
}

// The executor's pause before a query due Wait ms after the last exchange, on average:
// it adds a jitter of max(r, 3) x 100 ms, r drawn from 0 to Wait / 200 - 1, either way,
// and a pause that comes out negative is no pause (at a small Delay the jitter's floor
// lengthens the mean pause: Wait 100 pauses 0 or 400 ms).
double MeanPause(double Wait) {
    const auto Steps = static_cast<uint32_t>(Wait) / 200;
    const uint32_t Draws = std::max<uint32_t>(Steps, 1);
    double Sum = 0;
    for (uint32_t r = 0; r < Draws; ++r) {
        const double Jitter = std::max<uint32_t>(Steps > 0 ? r : 0, 3) * 100.0;
        Sum += std::max(0.0, Wait - Jitter) + (Wait + Jitter);
    }
    return Sum / (2.0 * Draws);
}

// Each query's mean distance from the one before (0 for the first), in milliseconds: the
// answer before it and the executor's pause, Delay x factor + ResponseGap with its jitter
// (factor 1.5 for contact handles), Delay 100 ms lower after 50 successes in a row (25
// while Delay is above Threshold), as the executor lowers it.
std::vector<double> PacedSteps(const std::vector<std::string>& Queries, bool Japanese,
                               const TBenchOptions& O, uint32_t Gap) {
    uint32_t Delay = static_cast<uint32_t>(O.PacingMs), Threshold = Delay, Successes = 0;
    std::vector<double> Steps;
    for (std::size_t k = 0; k < Queries.size(); ++k) {
        const double Factor = Japanese && !IsAddress(Queries[k]) ? 1.5 : 1.0;
        Steps.push_back(k > 0 ? MeanPause(std::trunc(Delay * Factor) + Gap) + O.AnswerDelayMs : 0);
        ++Successes;
        if (Delay > Threshold ? Successes >= 25 : Successes >= 50) {
            Delay = Delay <= 100 ? 0 : Delay - 100;
            Successes = 0;
        }
    }
    return Steps;
}

// The least time one server needs for its exchanges, one after the other at the pace the
// query executor keeps on average: no wait before the first.
double IdealSeconds(const std::vector<std::string>& Queries, bool Japanese, const TBenchOptions& O,
                    uint32_t Gap) {
    double Ms = Queries.empty() ? 0 : O.AnswerDelayMs;
    for (const double Step : PacedSteps(Queries, Japanese, O, Gap))
        Ms += Step;
    return Ms / 1000;
}

// Where the busiest server's time went: when its first query came and its last answer
// left, counted from the start of the run, and how long it sat idle beyond its mean pace
// (the distances between its queries less their means, added up: the jitter cancels out).
void PrintIdle(const TFakeWhoisServer& Server, bool Japanese, const TBenchOptions& O, uint32_t Gap,
               std::chrono::steady_clock::time_point Start, double Wall) {
    const std::vector<std::string> Queries = Server.Queries();
    const auto Arrivals = Server.Arrivals();
    if (Arrivals.empty())
        return;
    const std::vector<double> Steps = PacedSteps(Queries, Japanese, O, Gap);
    const auto Ms = [](auto From, auto To) {
        return std::chrono::duration<double, std::milli>(To - From).count();
    };
    double Idle = 0;
    for (std::size_t k = 1; k < Arrivals.size() && k < Steps.size(); ++k)
        Idle += Ms(Arrivals[k - 1], Arrivals[k]) - Steps[k];
    const double First = Ms(Start, Arrivals.front()) / 1000;
    const double Last = Ms(Start, Arrivals.back()) / 1000 + O.AnswerDelayMs / 1000.0;
    std::printf("busiest server: first query at %.2f s, last answer at %.2f s (wall %.2f s); "
                "idle beyond its mean pace %.2f s\n",
                First, Last, Wall, Idle / 1000);
}

void WritePreparedFolder(const std::string& Folder, const TBenchOptions& O,
                         const TFakeRegistries& Registries, uint32_t Gap) {
    WriteBytes(Folder + "/IPLIST.TXT", MakeList(O.Size, O.Seed, O.Today));
    WriteBytes(Folder + "/Quellar.INI",
               "[Settings]\r\nAutoSelect=1\r\nUseCache=1\r\nParallel=1\r\n" +
                   Registries.ServersSection() + Registries.ConnectSection());
    std::string Pacing;
    for (TRegistryId R : quellar::kRegistryIds)
        Pacing += quellar::RegistryHost(R) + "=" + std::to_string(Gap) + "," +
                  std::to_string(O.PacingMs) + "," + std::to_string(O.PacingMs) + ",0\r\n";
    WriteBytes(Folder + "/DbSrvLst.xdb", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"
                                         "<ROOT><whois>" +
                                             Pacing + "</whois></ROOT>");
}

bool ReadOptions(int Argc, char** Argv, TBenchOptions& O) {
    for (int i = 1; i < Argc; ++i) {
        const std::string Name = Argv[i];
        if (Name == "--one-at-a-time") {
            O.OneAtATime = true;
            continue;
        }
        if (i + 1 >= Argc)
            return false;
        const std::string Value = Argv[++i];
        if (Name == "--size")
            O.Size = std::atoi(Value.c_str());
        else if (Name == "--delay")
            O.AnswerDelayMs = std::atoi(Value.c_str());
        else if (Name == "--pacing")
            O.PacingMs = std::atoi(Value.c_str());
        else if (Name == "--seed")
            O.Seed = static_cast<unsigned>(std::strtoul(Value.c_str(), nullptr, 10));
        else if (Name == "--today")
            O.Today = Value;
        else if (Name == "--cli")
            O.Cli = Value;
        else if (Name == "--mode")
            O.Mode = Value;
        else if (Name == "--work")
            O.Work = Value;
        else if (Name == "--list-only")
            O.ListOnly = Value;
        else
            return false;
    }
    return O.Size > 0 && O.AnswerDelayMs >= 0 && O.PacingMs >= 0 && O.PacingMs <= 2000;
}

int RunBench(const TBenchOptions& O) {
    namespace fs = std::filesystem;
    const bool Keep = !O.Work.empty();
    const std::string Folder =
        Keep ? O.Work
             : (fs::temp_directory_path() / ("registry-bench." + std::to_string(::getpid())))
                   .string();
    fs::create_directories(Folder);
    const uint32_t Gap = SettledGap(O.AnswerDelayMs);
    TFakeRegistries Registries(BenchOwners(), std::chrono::milliseconds(O.AnswerDelayMs));
    WritePreparedFolder(Folder, O, Registries, Gap);

    std::vector<std::string> Args{"--ini", Folder + "/Quellar.INI", "--today", O.Today,
                                  "investigate"};
    if (O.OneAtATime)
        Args.push_back("--one-at-a-time");
    for (const std::string& Arg : {std::string("--report"), Folder + "/IPREPORT.TXT",
                                   std::string("--"), Folder + "/IPLIST.TXT"})
        Args.push_back(Arg);
    const auto Start = std::chrono::steady_clock::now();
    const pid_t Pid =
        StartProgram(O.Cli.c_str(), Args, Folder + "/rows.txt", Folder + "/stderr.txt");
    const TProgramResult Result = WaitForResult(Pid, Folder + "/rows.txt", Folder + "/stderr.txt");
    const double Wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();

    std::printf("list: %d addresses (seed %u, today %s), answer delay %d ms, Delay %d ms, "
                "ResponseGap %u ms\n",
                O.Size, O.Seed, O.Today.c_str(), O.AnswerDelayMs, O.PacingMs,
                static_cast<unsigned>(Gap));
    std::printf("mode: %s%s\n", O.Mode.c_str(), O.OneAtATime ? " (--one-at-a-time)" : "");
    std::printf("quellar-cli exit code: %d\n", Result.Code);
    std::printf("wall: %.2f s\n", Wall);
    double Largest = 0, Sum = 0;
    std::string LargestHost;
    int Total = 0;
    for (TRegistryId R : quellar::kRegistryIds) {
        const std::vector<std::string> Queries = Registries.Server(R).Queries();
        const double Ideal = IdealSeconds(Queries, R == TRegistryId::Jpnic, O, Gap);
        int Handles = 0;
        for (const std::string& Query : Queries)
            Handles += IsAddress(Query) ? 0 : 1;
        Total += static_cast<int>(Queries.size());
        std::printf("exchanges %s: %zu (handles %d), ideal %.2f s\n",
                    quellar::RegistryHost(R).c_str(), Queries.size(), Handles, Ideal);
        Sum += Ideal;
        if (Ideal > Largest) {
            Largest = Ideal;
            LargestHost = quellar::RegistryHost(R);
        }
    }
    std::printf("exchanges total: %d\n", Total);
    for (TRegistryId R : quellar::kRegistryIds)
        if (quellar::RegistryHost(R) == LargestHost)
            PrintIdle(Registries.Server(R), R == TRegistryId::Jpnic, O, Gap, Start, Wall);
    std::printf("ideal (largest): %.2f s (%s)\n", Largest, LargestHost.c_str());
    std::printf("sum over servers: %.2f s\n", Sum);
    std::printf("wall/ideal: %.2f\n", Largest > 0 ? Wall / Largest : 0.0);
    std::printf("wall/sum: %.2f\n", Sum > 0 ? Wall / Sum : 0.0);
    const std::size_t LastLine = Result.Err.rfind('\n', Result.Err.size() - 2);
    std::printf("quellar-cli said: %s", Result.Err.empty() ? "\n"
                                        : LastLine == std::string::npos
                                            ? Result.Err.c_str()
                                            : Result.Err.c_str() + LastLine + 1);
    if (!Keep)
        fs::remove_all(Folder);
    return Result.Code == 0 ? 0 : 1;
}

} // namespace

int main(int Argc, char** Argv) {
    TBenchOptions O;
    if (!ReadOptions(Argc, Argv, O)) {
        std::fprintf(stderr, "usage: registry_bench [--size N] [--delay MS] [--pacing MS] "
                             "[--seed N] [--today YYYY/MM/DD] [--cli PATH] [--one-at-a-time] "
                             "[--mode LABEL] [--work DIR] | --list-only FILE\n");
        return 2;
    }
    try {
        if (!O.ListOnly.empty()) {
            WriteBytes(O.ListOnly, MakeList(O.Size, O.Seed, O.Today));
            return 0;
        }
        return RunBench(O);
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "registry_bench: %s\n", Error.what());
        return 1;
    }
}
