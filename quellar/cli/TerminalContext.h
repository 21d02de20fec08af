// The run context of quellar-cli: status texts on the terminal's last line.
#pragma once

#include "common/RunContext.h"
#include "common/cli/TerminalStatus.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace quellar {

class TTerminalContext final : public TRunContext {
public:
    TTerminalContext(const TClock& Clock, const volatile std::sig_atomic_t& Stop,
                     std::FILE* Terminal, bool Show)
        : RunClock(Clock), Stop(Stop), Status(Terminal, Show) {}

    const TClock& Clock() const override { return RunClock; }
    bool StopRequested() const override { return Stop != 0; }
    void SetStatusText(const std::string& Text) override { Status.SetText(Text); }
    void SetProgress(long long Position, long long Max) override {
        Status.SetProgress(Position, Max);
    }
    // Before a message is printed, so that it does not share the status line.
    void HideStatus() { Status.Hide(); }

private:
    const TClock& RunClock;
    const volatile std::sig_atomic_t& Stop;
    TTerminalStatus Status;
};

} // namespace quellar
