/*
 * Draws a status line on the terminal. SetText and SetProgress store the latest text and whole
 * percent, then redraw through Draw, which returns the cursor to the start of the line and erases
 * it before writing the bar and the text. Hide clears the line. Nothing is drawn when Show is
 * false.
 */
#include "common/cli/TerminalStatus.h"

#include "common/CodePage.h"
#include "common/LibStr.h"

namespace {

constexpr int BarWidth = 20;
constexpr int StatusChars = 50;
constexpr auto DrawEvery = std::chrono::milliseconds(100);

} // namespace

void TTerminalStatus::SetText(const std::string& Text) {
    if (!Show)
        return;
    const auto Now = std::chrono::steady_clock::now();
    // A text that arrives within 100 ms of the last drawn one is dropped, not queued, so the line
    // keeps the older text until a later call.
    if (Now - LastStatus < DrawEvery)
        return; // a line flies by faster than anyone reads it
    LastStatus = Now;
    // Only the head of a long line is shown; control bytes would upset the terminal.
    Status = SjisToUtf8(JLeft(Text, StatusChars));
    for (char& C : Status)
        if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F)
            C = ' ';
    Draw();
}

void TTerminalStatus::SetProgress(long long Position, long long Max) {
    if (!Show || Max <= 0)
        return;
    // Example: Position 37 of Max 200 gives 18. The line is redrawn only when the whole percent
    // changes, so a run of a million steps draws at most about 101 times.
    const long long NewPercent = Position * 100 / Max;
    if (NewPercent == Percent)
        return;
    Percent = NewPercent;
    Draw();
}

void TTerminalStatus::Hide() {
    if (Show && Drawn) {
        std::fputs("\r\033[K", Terminal);
        std::fflush(Terminal);
        Drawn = false;
    }
    // Resetting to -1 makes the next SetProgress draw even at an unchanged percent, and keeps Draw
    // from showing a bar until then.
    Percent = -1;
}

void TTerminalStatus::Draw() {
    std::string Bar;
    if (Percent >= 0) {
        const long long P = Percent > 100 ? 100 : Percent;
        // Example: 37 percent gives 37*20/100 = 7 hashes padded with 13 dashes, then
        // "[#######-------------]  37% ". The spaces before the number right-align it in three
        // places.
        Bar.assign(static_cast<std::size_t>(P * BarWidth / 100), '#');
        Bar.resize(BarWidth, '-');
        Bar = "[" + Bar + "] " + (P < 10 ? "  " : P < 100 ? " " : "") + std::to_string(P) + "% ";
    }
    std::fprintf(Terminal, "\r\033[K%s%s", Bar.c_str(), Status.c_str());
    std::fflush(Terminal);
    Drawn = true;
}
