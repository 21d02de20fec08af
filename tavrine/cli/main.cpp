// tavrine-cli: the extraction run of Tavrine without a window.
#include "CliRun.h"
#include "Options.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t StopFlag = 0;

extern "C" void OnInterrupt(int) {
    StopFlag = 1;
}

} // namespace

int main(int argc, char** argv) {
    TCliOptions Options;
    std::string Error;
    if (!ParseOptions(argc - 1, argv + 1, Options, Error)) {
        std::fprintf(stderr, "tavrine-cli: %s\nTry 'tavrine-cli --help'.\n", Error.c_str());
        return kExitUsage;
    }
    if (Options.Help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitDone;
    }
    struct sigaction Action {};
    Action.sa_handler = OnInterrupt;
    sigemptyset(&Action.sa_mask);
    sigaction(SIGINT, &Action, nullptr);
    return RunExtraction(Options, StopFlag, stdout, stderr, ::isatty(STDERR_FILENO) == 1);
}
