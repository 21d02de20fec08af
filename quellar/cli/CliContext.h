// The run context of quellar-cli: status texts and progress on the terminal, and the last
// status text kept for the summary a command prints at its end.
#pragma once

#include "common/RunContext.h"
#include "common/cli/TerminalContext.h"

#include <string>

namespace quellar {

class TCliContext final : public TTerminalRunContext<TRunContext> {
public:
    using TTerminalRunContext::TTerminalRunContext;

    void SetStatusText(const std::string& Text) override {
        Last = Text;
        TTerminalRunContext::SetStatusText(Text);
    }
    const std::string& LastStatus() const { return Last; }

private:
    std::string Last;
};

} // namespace quellar
