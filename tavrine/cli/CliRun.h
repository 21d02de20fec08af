// One extraction run from the command line, with the settings the window shares.
#pragma once

#include "common/cli/ExitCodes.h"
#include "tavrine/cli/Options.h"

#include <csignal>
#include <cstdio>

namespace tavrine {

// Runs as the window's button does; messages go to Out and Err in UTF-8, progress and
// status to Err when ErrIsTerminal. Stop is set asynchronously (SIGINT) to stop the run.
int RunExtraction(const TCliOptions& Options, const volatile std::sig_atomic_t& Stop,
                  std::FILE* Out, std::FILE* Err, bool ErrIsTerminal);

} // namespace tavrine
