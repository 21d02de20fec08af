// The run context of tavrine-cli: progress bar and status text on a terminal.
#pragma once

#include "common/cli/TerminalStatus.h"
#include "tavrine/ExtractContext.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace tavrine {

class TTerminalContext : public TExtractContext {
public:
    TTerminalContext(const TClock& Clock, const volatile std::sig_atomic_t& Stop,
                     std::FILE* Terminal, bool Show)
        : RunClock(Clock), Stop(Stop), Status(Terminal, Show) {}

    const TClock& Clock() const override { return RunClock; }
    bool StopRequested() const override { return Stop != 0; }
    bool ShowsStatus() const override { return Status.Shows(); }
    void SetStatusText(const std::string& Text) override { Status.SetText(Text); }
    void SetProgress(long long Position, long long Max) override {
        Status.SetProgress(Position, Max);
    }
    void HideProgress() override { Status.Hide(); }

private:
    const TClock& RunClock;
    const volatile std::sig_atomic_t& Stop;
    TTerminalStatus Status;
};

} // namespace tavrine
