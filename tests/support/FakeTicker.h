// Virtual time for the WHOIS pacing: sleeping moves the tick counter, nothing waits for
// real, and the random numbers are the ones a test scripts (0 when none are left).
#pragma once

#include "common/Ticker.h"

#include <cstdint>
#include <deque>

class TFakeTicker : public TTicker {
public:
    uint32_t Tick() override { return Now; }
    void Sleep(uint32_t Ms) override { Now += Ms; }
    uint32_t Random(uint32_t Range) override {
        if (Scripted.empty())
            return 0;
        const uint32_t Value = Scripted.front();
        Scripted.pop_front();
        return Range == 0 ? 0 : Value % Range;
    }

    uint32_t Now = 100000;
    std::deque<uint32_t> Scripted;
};
