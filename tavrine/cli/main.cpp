// tavrine-cli: the extraction run of Tavrine without a window.
#include "common/cli/CommandLine.h"
#include "common/cli/StopSignal.h"
#include "tavrine/cli/CliRun.h"
#include "tavrine/cli/Options.h"

#include <cstdio>
#include <unistd.h>

using namespace tavrine;

int main(int argc, char** argv) {
    TCliOptions Options;
    std::string Error;
    if (!ParseOptions(argc - 1, argv + 1, Options, Error)) {
        std::fprintf(stderr, "tavrine-cli: %s\nTry 'tavrine-cli --help'.\n", Error.c_str());
        return kExitUsage;
    }
    if (Options.Help) {
        std::fputs(UsageText().c_str(), stdout);
        return CloseStandardOutput(kExitDone, "tavrine-cli");
    }
    const auto& Stop = InstallStopSignal();
    return CloseStandardOutput(
        RunExtraction(Options, Stop, stdout, stderr, ::isatty(STDERR_FILENO) == 1), "tavrine-cli");
}
