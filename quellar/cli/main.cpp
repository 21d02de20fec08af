// quellar-cli: the actions of Quellar's window without a window.
#include "LookupCommand.h"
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
    TQuellarOptions Options;
    std::string Error;
    if (!ParseQuellarOptions(argc - 1, argv + 1, Options, Error)) {
        std::fprintf(stderr, "quellar-cli: %s\nTry 'quellar-cli --help'.\n", Error.c_str());
        return kExitUsage;
    }
    if (Options.Help) {
        std::fputs(QuellarUsage().c_str(), stdout);
        return kExitDone;
    }
    struct sigaction Action {};
    Action.sa_handler = OnInterrupt;
    sigemptyset(&Action.sa_mask);
    sigaction(SIGINT, &Action, nullptr);
    return RunLookup(Options, StopFlag, stdout, stderr, ::isatty(STDERR_FILENO) == 1);
}
