// The clock of the run context: every "today" and "now" of the engine comes from here,
// so tests and the --today option can fix the date.
#pragma once

// A date value: whole days since 1899-12-30, the fraction being the time of day.
// 0 stands for "no date" wherever a function can fail quietly.
using TDateTime = double;

class TClock {
public:
    virtual ~TClock() = default;
    virtual TDateTime Now() const = 0;
};

// Local wall-clock time of the machine.
class TSystemClock final : public TClock {
public:
    TDateTime Now() const override;
};

// A clock that stands still at the value it is given.
class TFixedClock final : public TClock {
public:
    explicit TFixedClock(TDateTime Value) : Value(Value) {}
    TDateTime Now() const override { return Value; }
    void Set(TDateTime NewValue) { Value = NewValue; }

private:
    TDateTime Value;
};
