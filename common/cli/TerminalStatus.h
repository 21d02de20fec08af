// The last line of a terminal as a command-line program's status bar: a progress bar and
// the head of the latest status text, drawn at most ten times a second.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

class TTerminalStatus {
public:
    // Show false (standard error is no terminal): nothing is ever drawn.
    TTerminalStatus(std::FILE* Terminal, bool Show) : Terminal(Terminal), Show(Show) {}
    ~TTerminalStatus() { Hide(); }
    TTerminalStatus(const TTerminalStatus&) = delete;
    TTerminalStatus& operator=(const TTerminalStatus&) = delete;

    bool Shows() const { return Show; }
    // Text is Shift_JIS.
    void SetText(const std::string& Text);
    void SetProgress(long long Position, long long Max);
    // Clears the line; the progress bar is gone until the next SetProgress.
    void Hide();

private:
    void Draw();

    std::FILE* Terminal;
    const bool Show;
    long long Percent = -1;
    std::string Status; // UTF-8, cut to the width of the line
    bool Drawn = false;
    std::chrono::steady_clock::time_point LastStatus{};
};
