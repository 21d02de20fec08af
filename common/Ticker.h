// The millisecond tick counter, sleep and random numbers of the run context: the WHOIS
// pacing takes them from here, so tests run long countdowns in no real time.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>

class TTicker {
public:
    virtual ~TTicker() = default;
    // Milliseconds since an arbitrary start; wraps like a 32-bit counter.
    virtual uint32_t Tick() = 0;
    virtual void Sleep(uint32_t Ms) = 0;
    // A uniform integer from 0 to Range - 1 (0 when Range is 0).
    virtual uint32_t Random(uint32_t Range) = 0;
};

class TSystemTicker final : public TTicker {
public:
    TSystemTicker();
    uint32_t Tick() override;
    void Sleep(uint32_t Ms) override;
    uint32_t Random(uint32_t Range) override;

private:
    std::mt19937 Generator;
};

// Another ticker shared by several threads: the tick and the random numbers are taken one
// at a time; the sleeps are not held up by each other.
class TLockedTicker final : public TTicker {
public:
    explicit TLockedTicker(TTicker& Inner) : Inner(Inner) {}
    uint32_t Tick() override;
    void Sleep(uint32_t Ms) override { Inner.Sleep(Ms); }
    uint32_t Random(uint32_t Range) override;

private:
    TTicker& Inner;
    std::mutex Mutex;
};
