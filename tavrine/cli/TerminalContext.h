// The run context of tavrine-cli: progress bar and status text on a terminal.
#pragma once

#include "common/cli/TerminalContext.h"
#include "tavrine/ExtractContext.h"

namespace tavrine {

class TTerminalContext final : public TTerminalRunContext<TExtractContext> {
public:
    using TTerminalRunContext::TTerminalRunContext;

    bool ShowsStatus() const override { return Status.Shows(); }
};

} // namespace tavrine
