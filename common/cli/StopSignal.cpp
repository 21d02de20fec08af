#include "common/cli/StopSignal.h"

namespace {

volatile std::sig_atomic_t StopFlag = 0;

extern "C" void OnInterrupt(int) {
    StopFlag = 1;
}

} // namespace

const volatile std::sig_atomic_t& InstallStopSignal() {
    struct sigaction Action {};
    Action.sa_handler = OnInterrupt;
    sigemptyset(&Action.sa_mask);
    sigaction(SIGINT, &Action, nullptr);
    return StopFlag;
}
