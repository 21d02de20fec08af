// Ctrl+C, SIGTERM and SIGHUP in a command-line program: the signal only sets a flag, which
// the running action reads as its stop request and ends as the window's stop button would
// end it.
#pragma once

#include <csignal>

// Installs the handler of the three signals once and returns the flag it sets.
const volatile std::sig_atomic_t& InstallStopSignal();
