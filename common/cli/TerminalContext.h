// The run context of a command-line program: the stop flag of its signal handler, its
// clock, and status texts and progress on the terminal's last line. Base is the run
// context the engine asks for (TRunContext, or a program's richer one).
#pragma once

#include "common/Clock.h"
#include "common/cli/TerminalStatus.h"

#include <csignal>
#include <cstdio>
#include <string>

template <class Base> class TTerminalRunContext : public Base {
public:
    TTerminalRunContext(const TClock& Clock, const volatile std::sig_atomic_t& Stop,
                        std::FILE* Terminal, bool Show)
        : Status(Terminal, Show), RunClock(Clock), Stop(Stop) {}

    const TClock& Clock() const override { return RunClock; }
    bool StopRequested() const override { return Stop != 0; }
    void SetStatusText(const std::string& Text) override { Status.SetText(Text); }
    void SetProgress(long long Position, long long Max) override {
        Status.SetProgress(Position, Max);
    }
    void HideProgress() override { Status.Hide(); }
    // Before a message is printed, so that it does not share the status line.
    void HideStatus() { Status.Hide(); }

protected:
    TTerminalStatus Status;

private:
    const TClock& RunClock;
    const volatile std::sig_atomic_t& Stop;
};
