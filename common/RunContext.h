// What the engine may ask of the program that runs it: the window, the command-line
// program or a recording fake in the tests. The engine never includes a window header.
#pragma once

#include "common/Clock.h"

#include <stdexcept>
#include <string>

class TRunContext {
public:
    virtual ~TRunContext() = default;

    virtual const TClock& Clock() const = 0;
    // Lets pending window events run during a long action.
    virtual void ProcessMessages() {}
    // True once the user asked the running action to stop.
    virtual bool StopRequested() const { return false; }
    // Status bar text (Shift_JIS).
    virtual void SetStatusText(const std::string& /*Text*/) {}
    // Something the user should hear of now although the action goes on, such as why a
    // server is about to be asked again: a status text shows only on a terminal and is
    // overwritten at once. Shift_JIS.
    virtual void Notify(const std::string& Text) { SetStatusText(Text); }
    // Progress of the running action, Position out of Max.
    virtual void SetProgress(long long /*Position*/, long long /*Max*/) {}
    // The action is over: the progress bar goes away.
    virtual void HideProgress() {}
};

// The user stopped the running action ("中断しました。" in Shift_JIS).
class EExecSuspend : public std::runtime_error {
public:
    EExecSuspend();
};
