// "quellar-cli lookup": the window's single search without a window.
#pragma once

#include "common/cli/ExitCodes.h"
#include "quellar/cli/Options.h"

#include <csignal>
#include <cstdio>

namespace quellar {

// Out receives the answer (UTF-8); Err the messages, and the status texts when
// ErrIsTerminal. Stop is set from the SIGINT handler.
int RunLookup(const TQuellarOptions& Options, const volatile std::sig_atomic_t& Stop,
              std::FILE* Out, std::FILE* Err, bool ErrIsTerminal);

} // namespace quellar
