// Asks one server one question, at the server's pace: waits until its delay has passed
// since the last exchange (with random jitter), retries busy answers and failures after a
// visible countdown, grows the delay after failures and shrinks it after long runs of
// successes, and logs every wait, failure and delay change.
#pragma once

#include "common/RunContext.h"
#include "common/Ticker.h"
#include "quellar/lookup/Servers.h"
#include "quellar/lookup/WhoisExchange.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quellar {

// What the executor works with: the run context (status text, pending events, stop flag,
// clock), the tick counter, the exchange, the log file and the label of the question.
struct TQueryEnvironment {
    TRunContext& Context;
    TTicker& Ticker;
    TWhoisExchange& Exchange;
    std::string LogFileName; // UTF-8 path of "Quellar.LOG"
    std::string QueryLabel;  // the address, or address "/" handle, being asked
};

// Failures in a row after which a server is given up.
constexpr int32_t kGiveUpErrors = 15;

// One executor serves one lookup step: it keeps the ticks taken around its most recent
// exchange for the whole step.
class TQueryExecutor {
public:
    explicit TQueryExecutor(TQueryEnvironment& Environment) : Env(Environment) {}

    // The reply in Shift_JIS with CR LF line ends; empty when Query is empty or the server
    // was given up. Raises EExecSuspend when the user stops a countdown.
    std::string QueryWhois(Tm_Server& Server, const std::string& Query, double Factor);

    // Counts RetryWaitSec seconds down (after one second), then grows it by 10 up to 90.
    void RetryWait(int32_t RetryNumber, int& RetryWaitSec);
    void ServerFailed(Tm_Server& Server);
    bool ServerSucceeded(Tm_Server& Server, uint32_t ElapsedMs);
    // Sleeps in slices of at most 100 ms, letting pending events run before each.
    void WaitMs(int64_t Ms);

private:
    void IdleUntilDue(Tm_Server& Server, double Factor);
    std::string Exchange(Tm_Server& Server, const std::string& Query);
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
