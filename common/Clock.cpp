/*
 * Turns the machine's local wall-clock time into a TDateTime for TSystemClock; 0, the "no date"
 * value, comes back when local time or the date cannot be worked out.
 */
#include "common/Clock.h"

#include "common/LibDate.h"

#include <algorithm>
#include <chrono>
#include <ctime>

TDateTime TSystemClock::Now() const {
    using namespace std::chrono;
    const auto Moment = system_clock::now();
    const std::time_t Seconds = system_clock::to_time_t(Moment);
    // Kept as the remainder after whole seconds, so it lies in 0..999; the check below keeps a
    // negative remainder from reaching TryEncodeTime.
    const auto Millis = duration_cast<milliseconds>(Moment.time_since_epoch()).count() % 1000;
    std::tm Local{};
    if (localtime_r(&Seconds, &Local) == nullptr)
        return 0;
    TDateTime Date = 0, Time = 0;
    if (!TryEncodeDate(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Date))
        return 0;
    // A leap second shows as the last second of the minute.
    TryEncodeTime(Local.tm_hour, Local.tm_min, std::min(Local.tm_sec, 59),
                  static_cast<int>(Millis < 0 ? 0 : Millis), Time);
    // The time fraction always moves away from day zero, so a negative day keeps its time: a day
    // of -1 at 06:00 gives -1.25.
    return Date >= 0 ? Date + Time : Date - Time;
}
