// Exit codes of the command-line programs.
#pragma once

constexpr int kExitDone = 0;    // the action was done
constexpr int kExitFailed = 1;  // the action failed; its message is on standard error
constexpr int kExitUsage = 2;   // the command line was wrong
constexpr int kExitStopped = 3; // Ctrl+C, SIGTERM or SIGHUP stopped the action
// A bulk run read its whole list, but no server answered some of its addresses.
constexpr int kExitUnanswered = 4;
