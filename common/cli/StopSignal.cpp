#include "common/cli/StopSignal.h"

#include "common/FileReplace.h"

#include <initializer_list>

namespace {

volatile std::sig_atomic_t StopFlag = 0;

extern "C" void OnInterrupt(int) {
    StopFlag = 1;
}

} // namespace

// A logout (SIGHUP) or a kill (SIGTERM) that ended the program at once could cut a save
// short; they stop the action as Ctrl+C does, so the temporary file goes and the old file
// stays.
const volatile std::sig_atomic_t& InstallStopSignal() {
    struct sigaction Action {};
    Action.sa_handler = OnInterrupt;
    sigemptyset(&Action.sa_mask);
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(Signal, &Action, nullptr);
    SetPipeWaitStop(&StopFlag); // an output pipe nobody reads must not outlast a stop
    return StopFlag;
}
