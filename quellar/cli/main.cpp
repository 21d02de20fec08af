// quellar-cli: the actions of Quellar's window without a window.
#include "common/cli/CommandLine.h"
#include "common/cli/StopSignal.h"
#include "common/version/VersionInfo.h"
#include "quellar/cli/CliRun.h"
#include "quellar/cli/Options.h"

#include <cstdio>
#include <unistd.h>

using namespace quellar;

int main(int argc, char** argv) {
    TQuellarOptions Options;
    std::string Error;
    // The parser sees only the options after the program name. A usage error exits with kExitUsage
    // before anything else runs.
    if (!ParseQuellarOptions(argc - 1, argv + 1, Options, Error)) {
        PrintUsageError(stderr, "quellar-cli", Error);
        return kExitUsage;
    }
    // Help wins over Version. Either one prints to stdout and returns before the stop signal is
    // installed.
    if (Options.Help || Options.Version) {
        std::fputs(Options.Help ? QuellarUsage().c_str()
                                : VersionText("quellar-cli", kVersionNames,
                                              ReadVersionStrings(ProgramVersionResource()))
                                      .c_str(),
                   stdout);
        return CloseStandardOutput(kExitDone, "quellar-cli");
    }
    const auto& Stop = InstallStopSignal();
    // The last argument tells RunQuellarCommand whether standard error is a terminal.
    return CloseStandardOutput(
        RunQuellarCommand(Options, Stop, stdout, stderr, ::isatty(STDERR_FILENO) == 1),
        "quellar-cli");
}
