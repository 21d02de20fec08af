/*
 * Runs the executor's retry loop. QueryWhois refuses line-breaking queries, then repeatedly waits
 * until the server is due, exchanges, and sorts the outcome into success, busy retry, immediate
 * give-up or counted failure. The pacing fields of Tm_Server are read by IdleUntilDue and changed
 * by ServerFailed and ServerSucceeded, so their values carry from one call into the next. Exchange
 * sets StartTick and EndTick, and the success path reads them to time the reply.
 */
#include "quellar/lookup/QueryExecutor.h"

#include "common/CodePage.h"
#include "common/LibDate.h"
#include "common/LibFile.h"
#include "common/LibRound.h"
#include "common/LibStr.h"
#include "quellar/lookup/jconvert.h"

#include <algorithm>
#include <cstdio>

namespace quellar {

namespace {

// Delay grows in 200 ms steps up to this cap; ResponseGap never exceeds kMaxResponseGap.
constexpr uint32_t kMaxDelay = 2000;
constexpr uint32_t kMaxResponseGap = 1500;

// The first snprintf measures the text with a null buffer. The second writes into a buffer one
// byte longer for the terminator, which is then dropped. Empty output or a format error gives an
// empty string.
template <class... Args> std::string Format(const char* Pattern, Args... Values) {
    const int Size = std::snprintf(nullptr, 0, Pattern, Values...);
    if (Size <= 0)
        return std::string();
    std::string Text(static_cast<std::size_t>(Size) + 1, '\0');
    std::snprintf(Text.data(), Text.size(), Pattern, Values...);
    Text.pop_back();
    return Text;
}

// Raised inside an attempt for a server that hung up without a word: handled like any
// other failed exchange, so it counts towards giving the server up.
class EEmptyReply : public std::runtime_error {
public:
    explicit EEmptyReply(const std::string& Host)
        : std::runtime_error(Sjis("WHOISサーバが何も送らずに接続を閉じました。 ") + Host) {}
};

} // namespace

EBadQuery::EBadQuery(const std::string& Query)
    : std::runtime_error(Sjis("問い合わせ文字列に改行などの制御文字が含まれているため、"
                              "問い合わせません: ") +
                         LogSafe(Query)) {}

bool BreaksQueryLine(std::string_view Query) {
    // The length 3 makes the view include the NUL byte; a plain C string would end before it.
    return Query.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string LogSafe(std::string_view Text) {
    // Bytes below 0x20 are never part of a double-byte character in Shift_JIS.
    std::string Safe;
    Safe.reserve(Text.size());
    for (const char C : Text) {
        const auto Byte = static_cast<unsigned char>(C);
        if (Byte >= 0x20 && Byte != 0x7F) {
            Safe += C;
            continue;
        }
        static constexpr char Hex[] = "0123456789ABCDEF";
        // For example, LF (0x0A) becomes the four characters \x0A, and DEL becomes \x7F.
        Safe += {'\\', 'x', Hex[Byte >> 4], Hex[Byte & 15]};
    }
    return Safe;
}

std::optional<std::string> WhoisStatusText(TWhoisStatus Kind, const std::string& Text,
                                           const std::string& QueryLabel) {
    switch (Kind) {
    case TWhoisStatus::Resolving:
        return "[" + QueryLabel + "] : " + Text;
    case TWhoisStatus::Disconnected:
        // An empty text clears the status bar, unlike nullopt, which leaves it unchanged.
        return std::string();
    default:
        return std::nullopt;
    }
}

bool IsBusyReply(const std::string& Reply) {
    static const std::string Busy = Sjis("しばらくお待ちの後、再度検索を行なってください。");
    return Reply.find(Busy) != std::string::npos ||
           Reply.find("(Timed out or server unavailable") != std::string::npos;
}

std::string TQueryExecutor::Stamp() const {
    return FormatTimeStamp(Env.Context.Clock().Now());
}

void TQueryExecutor::Log(const std::string& Line) const {
    AppendTextLine(Env.LogFileName, Line);
}

// Pending events run once more after the last slice, even when Ms is zero or negative. For
// example, 250 ms sleeps 100, 100 and 50.
void TQueryExecutor::WaitMs(int64_t Ms) {
    for (;;) {
        Env.Context.ProcessMessages();
        if (Ms <= 0)
            return;
        const auto Slice = static_cast<uint32_t>(std::min<int64_t>(Ms, 100));
        Env.Ticker.Sleep(Slice);
        Ms -= Slice;
    }
}

void TQueryExecutor::IdleUntilDue(Tm_Server& Server, double Factor) {
    const uint32_t Now = Env.Ticker.Tick();
    // Example: Delay 400, Factor 1.5, LastTick 10000, ResponseGap 300 gives Due 600 + 10000 + 300
    // = 10900.
    const uint32_t Due = static_cast<uint32_t>(TruncToInt64(Server.Delay * Factor)) +
                         Server.LastTick + Server.ResponseGap;
    if (Now >= Due)
        return;
    Env.Context.SetStatusText(
        Format("[%s] : Waiting hostname %s", Env.QueryLabel.c_str(), Server.Host.c_str()));
    const uint32_t Wait = Due - Now;
    const uint32_t Steps = Wait / 200;
    // The jitter is at least 3 hundred milliseconds, added or subtracted at random. When a
    // negative jitter exceeds Wait, WaitMs only processes events once.
    int64_t Jitter = Steps > 0 ? Env.Ticker.Random(Steps) : 0;
    Jitter = std::max<int64_t>(Jitter, 3) * (Env.Ticker.Random(2) == 0 ? -100 : 100);
    WaitMs(static_cast<int64_t>(Wait) + Jitter);
    Log(Format("%s : Idle %s(%dms + %dms)", Stamp().c_str(), Server.Host.c_str(),
               static_cast<int>(Wait), static_cast<int>(Jitter)));
}

std::string TQueryExecutor::Exchange(Tm_Server& Server, const std::string& Query) {
    const auto ShowStatus = [this](TWhoisStatus Kind, const std::string& Text) {
        if (const auto Status = WhoisStatusText(Kind, Text, Env.QueryLabel))
            Env.Context.SetStatusText(*Status);
    };
    StartTick = Env.Ticker.Tick();
    std::string Reply = Env.Exchange.WhoIs(Server.Host, Query, ShowStatus);
    EndTick = Env.Ticker.Tick();
    // An empty reply is thrown and caught as an ordinary std::exception, so it counts as a
    // failure.
    if (Reply.empty())
        throw EEmptyReply(Server.Host);
    // Success resets ErrorCount, so the give-up limit counts consecutive failures only.
    Server.ErrorCount = 0;
    Server.Answered = true;
    Server.LastError.clear();
    return JisToSjis(Reply);
}

std::string TQueryExecutor::QueryWhois(Tm_Server& Server, const std::string& Query, double Factor) {
    if (BreaksQueryLine(Query))
        Refuse(Server.Host, Query);
    std::string Reply;
    int RetryWaitSec = 30;
    const uint32_t Began = Env.Ticker.Tick();
    // An empty Query never enters the loop. A non-empty one loops until a reply is kept or the
    // call returns or throws.
    while (Reply.empty() && !Query.empty()) {
        std::string Cause;
        try {
            Env.Context.ProcessMessages();
            IdleUntilDue(Server, Factor);
            Reply = Exchange(Server, Query);
            // A busy answer counts as a failure in ServerFailed, but it bypasses the give-up check
            // and Failed's notice. It waits through RetryWait without a cause, then loops again
            // because Reply was cleared.
            if (IsBusyReply(Reply)) {
                Reply.clear();
                ServerFailed(Server);
                Log(Format("%s : Timeout %s [%s] : Retry %d in %ds", Stamp().c_str(),
                           Server.Host.c_str(), LogSafe(Query).c_str(),
                           static_cast<int>(Server.ErrorCount), RetryWaitSec));
                RetryWait(Server.ErrorCount, RetryWaitSec);
            }
            continue;
        } catch (const EExecSuspend&) {
            throw;
        } catch (const EReplyTooLarge& Error) {
            GiveUp(Server, Query, Error.what()); // the answer itself is at fault
            return std::string();
        } catch (const EUnknownHost& Error) {
            GiveUp(Server, Query, Error.what()); // asking again cannot help
            return std::string();
        } catch (const std::exception& Error) {
            Cause = Error.what();
        } catch (...) {
            Cause = Sjis("不明なエラーです。");
        }
        Reply.clear();
        // ErrorCount here holds the failures recorded before this one, busy answers included.
        // Failed adds this one only when the server is not given up.
        if (Server.ErrorCount >= kGiveUpErrors || OutOfTime(Began, RetryWaitSec)) {
            GiveUp(Server, Query, Cause);
            return std::string();
        }
        Failed(Server, Query, Cause, RetryWaitSec);
    }
    // The next IdleUntilDue measures the server's delay from this tick.
    Server.LastTick = Env.Ticker.Tick();
    ServerSucceeded(Server, EndTick - StartTick);
    return JReplaceChars(Reply, "\n", "\r\n");
}

void TQueryExecutor::Refuse(const std::string& Host, const std::string& Query) {
    Log(Format("%s : Error %s [%s] %s", Stamp().c_str(), Host.c_str(), LogSafe(Query).c_str(),
               Sjis("改行などの制御文字を含む問い合わせは送りません。").c_str()));
    throw EBadQuery(Query);
}

// Giving up leaves ErrorCount and the other pacing fields as they are; only LastError, the log and
// a notice change.
void TQueryExecutor::GiveUp(Tm_Server& Server, const std::string& Query, const std::string& Cause) {
    Server.LastError = Cause;
    Log(Format("%s : Error %s [%s] %s : Given up", Stamp().c_str(), Server.Host.c_str(),
               LogSafe(Query).c_str(), LogSafe(Cause).c_str()));
    Env.Context.Notify("[" + Env.QueryLabel + "] " + Cause + " " +
                       Sjis("このサーバへの問い合わせをあきらめます。"));
}

bool TQueryExecutor::OutOfTime(uint32_t Began, int RetryWaitSec) const {
    if (Env.GiveUpAfterMs < 0)
        return false;
    const int64_t Spent = Env.Ticker.Tick() - Began;
    // Example: GiveUpAfterMs 60000, 50000 ms spent, RetryWaitSec 30 gives 50000 + 31000 > 60000,
    // so the server is given up. The extra second is the pause RetryWait makes before counting
    // down.
    return Spent + (1 + static_cast<int64_t>(RetryWaitSec)) * 1000 > Env.GiveUpAfterMs;
}

// The cause goes everywhere the user may look: at once for every failure (a status text
// alone would be gone with the next one, and shows only on a terminal), in the countdown
// and in the log.
void TQueryExecutor::Failed(Tm_Server& Server, const std::string& Query, const std::string& Cause,
                            int& RetryWaitSec) {
    Server.LastError = Cause;
    // ServerFailed runs before the log line, so the retry number logged is the new count.
    ServerFailed(Server);
    Log(Format("%s : Error %s [%s] %s : Retry %d in %ds", Stamp().c_str(), Server.Host.c_str(),
               LogSafe(Query).c_str(), LogSafe(Cause).c_str(), static_cast<int>(Server.ErrorCount),
               RetryWaitSec));
    Env.Context.Notify("[" + Env.QueryLabel + "] " + Cause + " " +
                       Format(Sjis("%d秒後に再試行します。").c_str(), RetryWaitSec));
    RetryWait(Server.ErrorCount, RetryWaitSec, Cause);
}

void TQueryExecutor::RetryWait(int32_t RetryNumber, int& RetryWaitSec, const std::string& Cause) {
    WaitMs(1000);
    const std::string After = Cause.empty() ? std::string() : " " + Cause;
    // The whole wait is RetryWaitSec + 1 seconds, and a stop request is checked after each second.
    // RetryWaitSec is local to each QueryWhois call, so it runs 30, 40, … up to 90 within one
    // call.
    for (int k = RetryWaitSec; k >= 1; --k) {
        Env.Context.SetStatusText(
            Format(Sjis("リトライ待機中[%d] : (残り%d秒)").c_str(), RetryNumber, k) + After);
        WaitMs(1000);
        if (Env.Context.StopRequested())
            throw EExecSuspend();
    }
    if (RetryWaitSec < 90)
        RetryWaitSec += 10;
    Env.Context.SetStatusText(Sjis("リトライ処理中"));
}

void TQueryExecutor::ServerFailed(Tm_Server& Server) {
    ++Server.ErrorCount;
    // Example: Threshold 0 and Delay 400 give Threshold 200, then Delay 600.
    Server.Threshold = static_cast<uint32_t>(
        RoundAwayTo((static_cast<double>(Server.Threshold) + Server.Delay) / 2, -2));
    Server.Delay = std::min(Server.Delay + 200, kMaxDelay);
    Server.SuccessCount = 0;
}

bool TQueryExecutor::ServerSucceeded(Tm_Server& Server, uint32_t ElapsedMs) {
    ++Server.SuccessCount;
    // While Delay is above Threshold, 25 successes in a row lower it by 100; otherwise 50 are
    // needed. For example, with Delay 600 and Threshold 200, 25 successes give Delay 500.
    const bool Due =
        Server.Delay > Server.Threshold ? Server.SuccessCount >= 25 : Server.SuccessCount >= 50;
    if (Due) {
        Server.Delay = Server.Delay <= 100 ? 0 : Server.Delay - 100;
        Log(Format("%s : Delay Change %s %dms(Threshold %dms) %d", Stamp().c_str(),
                   Server.Host.c_str(), static_cast<int>(Server.Delay),
                   static_cast<int>(Server.Threshold), static_cast<int>(Server.SuccessCount)));
        Server.SuccessCount = 0;
    }
    // The gap is a damped blend of the old gap and this exchange's time. For example, old gap 300
    // and 900 ms elapsed give 1200 / 3 = 400.
    Server.ResponseGap =
        std::min(static_cast<uint32_t>(RoundHalfAwayTo(
                     (static_cast<double>(Server.ResponseGap) + ElapsedMs) / 3, -2)),
                 kMaxResponseGap);
    return Due;
}

} // namespace quellar
