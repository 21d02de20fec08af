/*
 * Implements the system ticker over the steady clock, the thread sleep and a Mersenne Twister
 * seeded from random_device. It also implements a wrapper that serializes Tick and Random of
 * another ticker behind one mutex.
 */
#include "common/Ticker.h"

#include <chrono>
#include <thread>

TSystemTicker::TSystemTicker() : Generator(std::random_device{}()) {}

uint32_t TSystemTicker::Tick() {
    const auto Now = std::chrono::steady_clock::now().time_since_epoch();
    // Truncating the milliseconds to 32 bits makes the count wrap after 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Now).count());
}

void TSystemTicker::Sleep(uint32_t Ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

uint32_t TSystemTicker::Random(uint32_t Range) {
    if (Range == 0)
        return 0;
    return std::uniform_int_distribution<uint32_t>(0, Range - 1)(Generator);
}

uint32_t TLockedTicker::Tick() {
    std::lock_guard Lock(Mutex);
    return Inner.Tick();
}

uint32_t TLockedTicker::Random(uint32_t Range) {
    std::lock_guard Lock(Mutex);
    return Inner.Random(Range);
}
