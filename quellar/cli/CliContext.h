// The run context of quellar-cli: status texts and progress on the terminal, and the last
// status text kept for the summary a command prints at its end.
#pragma once

#include "common/RunContext.h"
#include "common/cli/CommandLine.h"
#include "common/cli/TerminalContext.h"

#include <string>

namespace quellar {

class TCliContext final : public TTerminalRunContext<TRunContext> {
public:
    TCliContext(const TClock& Clock, const volatile std::sig_atomic_t& Stop, std::FILE* Err,
                bool ErrIsTerminal)
        : TTerminalRunContext(Clock, Stop, Err, ErrIsTerminal), Err(Err) {}

    void SetStatusText(const std::string& Text) override {
        Last = Text;
        TTerminalRunContext::SetStatusText(Text);
    }
    // On standard error whether it is a terminal or not, as its own line.
    void Notify(const std::string& Text) override {
        HideStatus();
        PrintSjisLine(Err, "quellar-cli: ", Text);
    }
    const std::string& LastStatus() const { return Last; }

private:
    std::FILE* Err;
    std::string Last;
};

} // namespace quellar
