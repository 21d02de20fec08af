// Runs a command-line program of the build as a user would, with its standard output
// and error going to files, so a test sees exactly the bytes it wrote.
#pragma once

#include "tests/support/FileBytes.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

// What a finished program left: its exit code and the bytes it wrote to its standard
// output and error.
struct TProgramResult {
    int Code = -1;
    std::string Out;
    std::string Err;
};

inline bool Holds(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

// Starts Program with Args, in WorkingFolder when one is given; standard input is empty.
// -1 when it cannot be started.
inline pid_t StartProgram(const char* Program, std::vector<std::string> Args,
                          const std::string& OutName, const std::string& ErrName,
                          const std::string& WorkingFolder = {}) {
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    if (!WorkingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&Actions, WorkingFolder.c_str());
    posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 1, OutName.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&Actions, 2, ErrName.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::string Name = Program;
    std::vector<char*> Argv{Name.data()};
    for (std::string& Arg : Args)
        Argv.push_back(Arg.data());
    Argv.push_back(nullptr);
    pid_t Pid = 0;
    const bool Started = posix_spawn(&Pid, Program, &Actions, nullptr, Argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&Actions);
    return Started ? Pid : -1;
}

// True once Pid has ended (or never started), without collecting it: WaitForExit still
// tells how it ended. Lets a test that waits for a program to get somewhere stop waiting
// when it never will.
inline bool HasExited(pid_t Pid) {
    if (Pid <= 0)
        return true;
    siginfo_t Info{};
    if (::waitid(P_PID, static_cast<id_t>(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno != EINTR;
    return Info.si_pid != 0;
}

// The exit code, 128 + the signal that ended it, or -1 when it never started.
inline int WaitForExit(pid_t Pid) {
    int Status = 0;
    if (Pid <= 0 || ::waitpid(Pid, &Status, 0) != Pid)
        return -1;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

// Waits for Pid to end, then reads what it wrote to OutName and ErrName.
inline TProgramResult WaitForResult(pid_t Pid, const std::string& OutName,
                                    const std::string& ErrName) {
    TProgramResult R;
    R.Code = WaitForExit(Pid);
    R.Out = ReadBytes(OutName);
    R.Err = ReadBytes(ErrName);
    return R;
}
