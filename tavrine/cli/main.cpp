// tavrine-cli: the extraction run of Tavrine without a window.
#include "common/cli/CommandLine.h"
#include "common/cli/StopSignal.h"
#include "common/version/VersionInfo.h"
#include "tavrine/cli/CliRun.h"
#include "tavrine/cli/Options.h"

#include <cstdio>
#include <unistd.h>

using namespace tavrine;

int main(int argc, char** argv) {
    TCliOptions Options;
    std::string Error;
    // The program name is skipped; a usage error prints to stderr and ends with kExitUsage.
    if (!ParseOptions(argc - 1, argv + 1, Options, Error)) {
        PrintUsageError(stderr, "tavrine-cli", Error);
        return kExitUsage;
    }
    // Help is tested first, so with both flags only the usage text is printed.
    if (Options.Help || Options.Version) {
        // Both programs are one product with one version table.
        std::fputs(Options.Help ? UsageText().c_str()
                                : VersionText("tavrine-cli", kVersionNames,
                                              ReadVersionStrings(ProgramVersionResource()))
                                      .c_str(),
                   stdout);
        return CloseStandardOutput(kExitDone, "tavrine-cli");
    }
    const auto& Stop = InstallStopSignal();
    // The progress display is asked for only when stderr is a terminal, so redirected stderr gets
    // no escape codes; Stop is the flag the signal handler sets.
    return CloseStandardOutput(
        RunExtraction(Options, Stop, stdout, stderr, ::isatty(STDERR_FILENO) == 1), "tavrine-cli");
}
