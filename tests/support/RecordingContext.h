// The run context of the tests: a clock standing still on a day the test picks, every
// status text and event pump recorded, and a stop the test requests at once or when a
// condition it gives comes true.
#pragma once

#include "common/LibDate.h"
#include "common/RunContext.h"

#include <functional>
#include <string>
#include <vector>

class TRecordingContext : public TRunContext {
public:
    const TClock& Clock() const override { return Today; }
    void ProcessMessages() override { ++Pumps; }
    bool StopRequested() const override { return Stop || (StopWhen && StopWhen(*this)); }
    void SetStatusText(const std::string& Text) override { Texts.push_back(Text); }
    void Notify(const std::string& Text) override { Notices.push_back(Text); }

    TFixedClock Today{EncodeDate(2026, 12, 16)};
    std::vector<std::string> Texts;   // Shift_JIS, as the engine shows them
    std::vector<std::string> Notices; // Shift_JIS
    int Pumps = 0;                    // ProcessMessages calls
    bool Stop = false;
    std::function<bool(const TRecordingContext&)> StopWhen;
};
