// One run of quellar-cli: the settings found, the workspace opened, the command run, the
// workspace closed, and the exit code.
#pragma once

#include "common/cli/ExitCodes.h"
#include "quellar/cli/Options.h"

#include <csignal>
#include <cstdio>

namespace quellar {

// Out receives what the command shows (UTF-8); Err the messages, and the status texts
// and progress when ErrIsTerminal. Stop is set from the SIGINT handler.
int RunQuellarCommand(const TQuellarOptions& Options, const volatile std::sig_atomic_t& Stop,
                      std::FILE* Out, std::FILE* Err, bool ErrIsTerminal);

} // namespace quellar
