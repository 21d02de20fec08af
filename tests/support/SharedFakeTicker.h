// Virtual time that several threads may share: sleeping moves the one tick counter,
// nothing waits for real, and every random number is 0.
#pragma once

#include "common/Ticker.h"

#include <atomic>
#include <cstdint>

class TSharedFakeTicker : public TTicker {
public:
    uint32_t Tick() override { return Now.load(); }
    void Sleep(uint32_t Ms) override { Now += Ms; }
    uint32_t Random(uint32_t) override { return 0; }

    std::atomic<uint32_t> Now{100000};
};
