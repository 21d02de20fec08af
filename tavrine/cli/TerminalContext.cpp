/*
 * Draws a one-line progress bar and status text on a terminal stream, redrawing in place with a
 * carriage return and an erase-to-end-of-line escape. SetStatusText and SetProgress store their
 * value and call Draw only when Show is set. Status changes are dropped if they come within 100 ms
 * of the last one shown, and progress is redrawn only when the whole percent changes. HideProgress
 * erases a drawn line and resets Percent to -1 so the next SetProgress always redraws; the
 * destructor calls it so the terminal is left on a clean line.
 */
#include "tavrine/cli/TerminalContext.h"

#include "common/CodePage.h"
#include "common/LibStr.h"

namespace tavrine {

namespace {

constexpr int BarWidth = 20;
constexpr int StatusChars = 50;
constexpr auto DrawEvery = std::chrono::milliseconds(100);

} // namespace

TTerminalContext::TTerminalContext(const TClock& Clock, const volatile std::sig_atomic_t& Stop,
                                   std::FILE* Terminal, bool Show)
    : RunClock(Clock), Stop(Stop), Terminal(Terminal), Show(Show) {}

TTerminalContext::~TTerminalContext() {
    HideProgress();
}

void TTerminalContext::SetStatusText(const std::string& Text) {
    if (!Show)
        return;
    const auto Now = std::chrono::steady_clock::now();
    if (Now - LastStatus < DrawEvery)
        return; // a line flies by faster than anyone reads it
    LastStatus = Now;
    // Only the head of a long line is shown; control bytes would upset the terminal.
    Status = SjisToUtf8(JLeft(Text, StatusChars));
    // Bytes from 0x80 up pass through, so multi-byte UTF-8 characters stay intact.
    for (char& C : Status)
        if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F)
            C = ' ';
    Draw();
}

void TTerminalContext::SetProgress(long long Position, long long Max) {
    if (!Show || Max <= 0)
        return;
    // Integer percent: Position 37 of Max 200 gives 18, and further positions up to 39 give 18
    // again and draw nothing.
    const long long NewPercent = Position * 100 / Max;
    if (NewPercent == Percent)
        return;
    Percent = NewPercent;
    Draw();
}

void TTerminalContext::HideProgress() {
    if (Show && Drawn) {
        std::fputs("\r\033[K", Terminal);
        std::fflush(Terminal);
        Drawn = false;
    }
    Percent = -1;
}

void TTerminalContext::Draw() {
    // Percent is -1 when status text arrives before any progress, so it is clamped to 0..100; for
    // P 45 the bar is 45 * 20 / 100 = 9 '#' padded with 11 '-'.
    const long long P = Percent < 0 ? 0 : Percent > 100 ? 100 : Percent;
    std::string Bar(static_cast<std::size_t>(P * BarWidth / 100), '#');
    Bar.resize(BarWidth, '-');
    // Erasing after the carriage return keeps a shorter new status from leaving the tail of the
    // old one.
    std::fprintf(Terminal, "\r\033[K[%s] %3lld%% %s", Bar.c_str(), P, Status.c_str());
    std::fflush(Terminal);
    Drawn = true;
}

} // namespace tavrine
