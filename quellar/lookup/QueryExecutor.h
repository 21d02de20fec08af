// Asks one server one question, at the server's pace: waits until its delay has passed
// since the last exchange (with random jitter), retries busy answers and failures after a
// visible countdown, grows the delay after failures and shrinks it after long runs of
// successes, and logs every wait, failure and delay change.
#pragma once

#include "common/RunContext.h"
#include "common/Ticker.h"
#include "quellar/lookup/ServerQueue.h"
#include "quellar/lookup/WhoisExchange.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quellar {

// What the executor works with: the run context (status text, pending events, stop flag,
// clock), the tick counter, the exchange, the log file and the label of the question.
struct TQueryEnvironment {
    TRunContext& Context;
    TTicker& Ticker;
    TWhoisExchange& Exchange;
    std::string LogFileName; // UTF-8 path of "Quellar.LOG"
    std::string QueryLabel;  // the address, or address "/" handle, being asked
    // A server that cannot be reached is given up once the next retry would end later than
    // this many milliseconds after the call began; below 0, only the failure count does.
    int64_t GiveUpAfterMs = -1;
};

// Failures in a row after which a server is given up.
constexpr int32_t kGiveUpErrors = 15;

// A query that no server can be asked: it holds CR, LF or NUL, which would end the query
// line early and send a second one. Asking again cannot help, so it is never retried.
class EBadQuery : public std::runtime_error {
public:
    explicit EBadQuery(const std::string& Query);
};

// True when Query holds a byte that would break the query line (CR, LF, NUL).
bool BreaksQueryLine(std::string_view Query);

// Text for a log line: control bytes written as \xHH, so that one entry stays one line.
std::string LogSafe(std::string_view Text);

// One executor serves one lookup step: it keeps the ticks taken around its most recent
// exchange for the whole step.
class TQueryExecutor {
public:
    explicit TQueryExecutor(TQueryEnvironment& Environment) : Env(Environment) {}

    // The reply in Shift_JIS with CR LF line ends; empty when Query is empty or the server
    // was given up. Raises EExecSuspend when the user stops a countdown, and EBadQuery
    // (after one log line) for a query that breaks the query line. A host name that does
    // not exist is given up at once. Every failure is told through the run context's
    // Notify with its cause, and sets the server's LastError; every returned exchange sets
    // its Answered.
    std::string QueryWhois(Tm_Server& Server, const std::string& Query, double Factor);

    // Logs one line for a query that BreaksQueryLine and raises EBadQuery.
    [[noreturn]] void Refuse(const std::string& Host, const std::string& Query);

    // Counts RetryWaitSec seconds down (after one second), then grows it by 10 up to 90.
    // Cause (Shift_JIS), when given, follows the seconds left in the status text.
    void RetryWait(int32_t RetryNumber, int& RetryWaitSec, const std::string& Cause = {});
    void ServerFailed(Tm_Server& Server);
    bool ServerSucceeded(Tm_Server& Server, uint32_t ElapsedMs);
    // Sleeps in slices of at most 100 ms, letting pending events run before each.
    void WaitMs(int64_t Ms);

private:
    void IdleUntilDue(Tm_Server& Server, double Factor);
    std::string Exchange(Tm_Server& Server, const std::string& Query);
    void GiveUp(Tm_Server& Server, const std::string& Query, const std::string& Cause);
    void Failed(Tm_Server& Server, const std::string& Query, const std::string& Cause,
                int& RetryWaitSec);
    bool OutOfTime(uint32_t Began, int RetryWaitSec) const;
    void Log(const std::string& Line) const;
    std::string Stamp() const;

    TQueryEnvironment& Env;
    uint32_t StartTick = 0;
    uint32_t EndTick = 0;
};

// The status bar text for a status event of the exchange: "[label] : " and the event's
// text when the host is being resolved (the first event), empty when disconnected, and
// nothing (no change) for the other events.
std::optional<std::string> WhoisStatusText(TWhoisStatus Kind, const std::string& Text,
                                           const std::string& QueryLabel);

// True when the reply is a busy or time-out answer, which means "ask again later".
bool IsBusyReply(const std::string& Reply);

} // namespace quellar
