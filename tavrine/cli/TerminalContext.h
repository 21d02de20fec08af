// The run context of tavrine-cli: progress bar and status text on a terminal.
#pragma once

#include "tavrine/ExtractContext.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

namespace tavrine {

class TTerminalContext : public TExtractContext {
public:
    TTerminalContext(const TClock& Clock, const volatile std::sig_atomic_t& Stop,
                     std::FILE* Terminal, bool Show);
    ~TTerminalContext() override;

    const TClock& Clock() const override { return RunClock; }
    bool StopRequested() const override { return Stop != 0; }
    bool ShowsStatus() const override { return Show; }
    void SetStatusText(const std::string& Text) override;
    void SetProgress(long long Position, long long Max) override;
    void HideProgress() override;

private:
    void Draw();

    const TClock& RunClock;
    const volatile std::sig_atomic_t& Stop;
    std::FILE* Terminal;
    const bool Show;
    long long Percent = -1;
    std::string Status; // UTF-8, cut to the width of the line
    bool Drawn = false;
    std::chrono::steady_clock::time_point LastStatus{};
};

} // namespace tavrine
