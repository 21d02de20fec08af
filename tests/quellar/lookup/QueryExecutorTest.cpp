/*
 * Checks TQueryExecutor::QueryWhois against a local fake whois server, reached by an exchange
 * whose connect table maps the record's host name to that server's endpoint. A fake ticker stands
 * in for the clock, so idle waits, jitter and retry countdowns are checked by how far it moved
 * rather than by real time, and a recording context keeps every status text and notice and can
 * raise the stop flag on cue. Each run appends to a temporary log file, read back as CRLF lines
 * stamped with the fixed date set in SetUp. The record passed in is updated in place, so tests
 * read its delay, counts, last tick and last error afterwards.
 */
#include "quellar/lookup/QueryExecutor.h"

#include "common/CodePage.h"
#include "common/LibDate.h"
#include "common/LibFile.h"
#include "tests/quellar/lookup/PatientLimits.h"
#include "tests/support/FakeTicker.h"
#include "tests/support/FakeWhoisServer.h"
#include "tests/support/RecordingContext.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <netdb.h>

using namespace quellar;

namespace {

// Builds a record whose host name is the key of every connect table below, with the pacing fields
// given and the rest left as Tm_Server sets them.
Tm_Server MakeServer(uint32_t Delay = 0, uint32_t Threshold = 0, uint32_t ResponseGap = 0,
                     uint32_t SuccessCount = 0) {
    Tm_Server S;
    S.Host = "whois.example.net";
    S.Delay = Delay;
    S.Threshold = Threshold;
    S.ResponseGap = ResponseGap;
    S.SuccessCount = SuccessCount;
    return S;
}

class QueryExecutorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed date makes every log stamp equal Stamp.
        Context.Today.Set(EncodeDate(2026, 12, 16) + EncodeTime(10, 20, 30, 0));
        LogFile = MakeTempFileName(TempDirectory(), "log", ".LOG");
        // Removing any leftover file lets LogLines start from nothing; a missing file reads as no
        // lines.
        std::remove(LogFile.c_str());
    }
    void TearDown() override { std::remove(LogFile.c_str()); }

    // Runs one QueryWhois against a server reached through the connect table.
    std::string Ask(const TFakeWhoisServer& Server, Tm_Server& Record, const std::string& Query,
                    double Factor = 1, const TWhoisLimits& Limits = kPatient) {
        TEndpoint Where;
        EXPECT_TRUE(ParseEndpoint(Server.Endpoint(), Where));
        return AskAt(Where, Record, Query, Factor, Limits);
    }
    std::string AskAt(const TEndpoint& Where, Tm_Server& Record, const std::string& Query,
                      double Factor = 1, const TWhoisLimits& Limits = kPatient) {
        // A new exchange per call, built on the fixture's context, so only the connect table and
        // limits differ between runs; the executor is destroyed on return.
        TWhoisExchange Exchange(Context, {{Record.Host, Where}}, Limits);
        TQueryEnvironment Env{Context, Ticker, Exchange, LogFile, "192.0.2.1"};
        // -1 sets no bound on the total retry time; only the bound test changes it.
        Env.GiveUpAfterMs = GiveUpAfterMs;
        TQueryExecutor Executor(Env);
        return Executor.QueryWhois(Record, Query, Factor);
    }

    std::vector<std::string> LogLines() const {
        std::vector<std::string> Lines;
        std::ifstream In(LogFile, std::ios::binary);
        for (std::string Line; std::getline(In, Line);) {
            // Every log line must end in CR LF; getline has already removed the LF.
            EXPECT_EQ(Line.back(), '\r');
            Line.pop_back();
            Lines.push_back(Line);
        }
        return Lines;
    }
    // The status texts shown so far, in UTF-8.
    std::vector<std::string> Shown() const {
        std::vector<std::string> Texts;
        for (const std::string& Text : Context.Texts)
            Texts.push_back(SjisToUtf8(Text));
        return Texts;
    }
    // The length of each countdown: its first "seconds left" text.
    std::vector<int> Countdowns() const {
        // A countdown runs down its seconds left, so a rise over the previous value marks the
        // start of the next one, even when two in a row share a length of 90 s.
        std::vector<int> Starts;
        int Previous = 0;
        for (const auto& Text : Shown()) {
            int Retry = 0, Left = 0;
            // Texts of any other form are skipped without touching Previous.
            if (std::sscanf(Text.c_str(), "リトライ待機中[%d] : (残り%d秒)", &Retry, &Left) != 2)
                continue;
            if (Left > Previous)
                Starts.push_back(Left);
            Previous = Left;
        }
        return Starts;
    }

    TFakeTicker Ticker;
    TRecordingContext Context;
    std::string LogFile;
    Tm_Server Record = MakeServer();
    int64_t GiveUpAfterMs = -1;
    const std::string Stamp = "2026/12/16 10:20:30";
};

// A fresh record has not been asked before, so no idle wait is taken despite Delay. Each LF gains
// a CR in front, even one already after a CR, which is why the second line ends in CR CR LF.
TEST_F(QueryExecutorTest, AFirstExchangeDoesNotWaitAndLineFeedsBecomeCrLf) {
    TFakeWhoisServer Server(
        TFakeWhoisServer::Reply("inetnum: 192.0.2.0 - 192.0.2.255\nnetname: X\r\n"));
    Record.Delay = 500;
    EXPECT_EQ(Ask(Server, Record, "192.0.2.1"),
              "inetnum: 192.0.2.0 - 192.0.2.255\r\nnetname: X\r\r\n");
    EXPECT_EQ(Server.Queries(), std::vector<std::string>{"192.0.2.1"});
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(Ticker.Now, 100000u); // no idle wait
    EXPECT_EQ(Record.LastTick, 100000u);
    EXPECT_EQ(Record.SuccessCount, 1u);
    // The resolving text is shown first and an empty text clears the status bar afterwards.
    EXPECT_EQ(Shown(), (std::vector<std::string>{
                           "[192.0.2.1] : Resolving hostname whois.example.net.", ""}));
}

// The exchange outlives the executors of the lookup steps: once an executor is gone, a
// further exchange must not call back into it.
TEST_F(QueryExecutorTest, AnExchangeAfterTheExecutorIsGoneShowsNothing) {
    TFakeWhoisServer Server(TFakeWhoisServer::Reply("ok\n"));
    TEndpoint Where;
    ASSERT_TRUE(ParseEndpoint(Server.Endpoint(), Where));
    TWhoisExchange Exchange(Context, {{Record.Host, Where}}, kPatient);
    TQueryEnvironment Env{Context, Ticker, Exchange, LogFile, "192.0.2.1"};
    auto Executor = std::make_unique<TQueryExecutor>(Env);
    EXPECT_EQ(Executor->QueryWhois(Record, "192.0.2.1", 1), "ok\r\n");
    const std::vector<std::string> Before = Shown();
    ASSERT_EQ(Before.size(), 2u); // the resolving text, then the cleared bar
    Executor.reset();

    // The exchange answers by itself, returning the raw reply without the CR LF conversion the
    // executor adds, and shows no text.
    EXPECT_EQ(Exchange.WhoIs(Record.Host, "192.0.2.2"), "ok\n");
    EXPECT_EQ(Shown(), Before);
    EXPECT_EQ(Server.Queries(), (std::vector<std::string>{"192.0.2.1", "192.0.2.2"}));
}

// Jitter moves the wait in steps of 100 ms: Delay 1000 times factor 1.5 gives 1500 ms, five steps
// earlier take off 500, and the ticker ends at 101000.
TEST_F(QueryExecutorTest, AServerAskedTooSoonIsWaitedForWithJitter) {
    TFakeWhoisServer Server(TFakeWhoisServer::Reply("ok\n"));
    Record.Delay = 1000;
    // Setting LastTick to now makes the server count as just asked, so the full wait applies.
    Record.LastTick = Ticker.Now;
    Ticker.Scripted = {5, 0}; // jitter of 5 steps, earlier
    ASSERT_EQ(Ask(Server, Record, "192.0.2.1", 1.5), "ok\r\n");
    EXPECT_EQ(Ticker.Now, 100000u + 1500 - 500);
    EXPECT_EQ(LogLines(),
              std::vector<std::string>{Stamp + " : Idle whois.example.net(1500ms + -500ms)"});
    EXPECT_EQ(Shown().front(), "[192.0.2.1] : Waiting hostname whois.example.net");

    // A short wait still moves by at least three steps, later this time.
    Record.LastTick = Ticker.Now;
    Record.Delay = 300;
    Record.ResponseGap = 0;
    // Zero steps are raised to the three-step floor, added later here, giving 300 ms on top of the
    // 300 ms delay.
    Ticker.Scripted = {0, 1};
    ASSERT_EQ(Ask(Server, Record, "192.0.2.1"), "ok\r\n");
    EXPECT_EQ(LogLines().back(), Stamp + " : Idle whois.example.net(300ms + 300ms)");
}

TEST_F(QueryExecutorTest, AnIso2022JpReplyBecomesShiftJis) {
    // "こんにちは" in ISO-2022-JP.
    TFakeWhoisServer Server(TFakeWhoisServer::Reply("\x1b$B$3$s$K$A$O\x1b(B\n"));
    EXPECT_EQ(SjisToUtf8(Ask(Server, Record, "192.0.2.1")), "こんにちは\r\n");
}

// Odd calls send the busy text and even ones the timed-out line; both are retried with one
// countdown each, 30 s growing by 10 s up to 90 s, and the ninth call answers.
TEST_F(QueryExecutorTest, BusyAnswersAreRetriedWithGrowingCountdownsUntilAnAnswer) {
    int Calls = 0;
    const std::string Busy = Sjis("しばらくお待ちの後、再度検索を行なってください。");
    TFakeWhoisServer Server([&](int Fd, const std::string&, TFakeWhoisServer&) {
        ++Calls;
        TFakeWhoisServer::SendAll(Fd, Calls > 8   ? "answer\n"
                                      : Calls % 2 ? Busy + "\n"
                                                  : "% (Timed out or server unavailable)\n");
    });
    EXPECT_EQ(Ask(Server, Record, "192.0.2.1"), "answer\r\n");
    EXPECT_EQ(Countdowns(), (std::vector<int>{30, 40, 50, 60, 70, 80, 90, 90}));
    // Every busy answer is logged as retry 1, unlike the numbered retries of refused connections
    // below.
    const auto Lines = LogLines();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Lines[static_cast<std::size_t>(i)],
                  Stamp + " : Timeout whois.example.net [192.0.2.1] : Retry 1 in " +
                      std::to_string(std::min(30 + 10 * i, 90)) + "s");
    EXPECT_EQ(Lines.size(), 8u);
    EXPECT_EQ(Record.ErrorCount, 0); // a busy answer never counts towards giving up
    // 1600 equals eight rises of 200 ms, the step ServerFailed takes below from a zero delay.
    EXPECT_EQ(Record.Delay, 1600u);
    const auto Texts = Shown();
    EXPECT_EQ(std::count(Texts.begin(), Texts.end(), "リトライ処理中"), 8);
}

// A loopback port that refuses connections fails every attempt: fifteen countdowns of 30 s rising
// by 10 s and stopping at 90 s are followed by a sixteenth failure that gives up.
TEST_F(QueryExecutorTest, FifteenRefusalsAreRetriedAndTheSixteenthGivesUp) {
    const TClosedLoopbackPort Refusing;
    const TEndpoint Closed{"127.0.0.1", Refusing.GetPort()};
    EXPECT_EQ(AskAt(Closed, Record, "192.0.2.1"), "");
    auto Lines = LogLines();
    ASSERT_EQ(Lines.size(), 16u);
    const std::string Entry = Stamp + " : Error whois.example.net [192.0.2.1] ";
    const std::string Cause =
        "WHOISサーバに接続できません。 whois.example.net (Connection refused)";
    const int Waits[] = {30, 40, 50, 60, 70, 80, 90, 90, 90, 90, 90, 90, 90, 90, 90};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(SjisToUtf8(Lines[static_cast<std::size_t>(i)]),
                  Entry + Cause + " : Retry " + std::to_string(i + 1) + " in " +
                      std::to_string(Waits[i]) + "s");
    EXPECT_EQ(SjisToUtf8(Lines[15]), Entry + Cause + " : Given up");
    EXPECT_EQ(Record.ErrorCount, 15);
    // Giving up clears LastTick and leaves ErrorCount at 15, which the second query below relies
    // on.
    EXPECT_EQ(Record.LastTick, 0u);
    EXPECT_FALSE(Record.Answered);
    EXPECT_EQ(SjisToUtf8(Record.LastError), Cause);
    EXPECT_EQ(Countdowns().size(), 15u);
    // Every failure is told at once, and so is the giving up; every countdown says why it
    // waits.
    ASSERT_EQ(Context.Notices.size(), 16u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(SjisToUtf8(Context.Notices[static_cast<std::size_t>(i)]),
                  "[192.0.2.1] " + Cause + " " + std::to_string(Waits[i]) + "秒後に再試行します。");
    EXPECT_EQ(SjisToUtf8(Context.Notices[15]),
              "[192.0.2.1] " + Cause + " このサーバへの問い合わせをあきらめます。");
    for (const std::string& Text : Shown()) {
        if (Text.starts_with("リトライ待機中")) {
            EXPECT_TRUE(Text.ends_with(") " + Cause)) << Text;
        }
    }

    // Until an exchange with it returns, the server is given up after one more failure.
    Context.Texts.clear();
    Context.Notices.clear();
    EXPECT_EQ(AskAt(Closed, Record, "192.0.2.2"), "");
    Lines = LogLines();
    EXPECT_EQ(SjisToUtf8(Lines.back()),
              Stamp + " : Error whois.example.net [192.0.2.2] " + Cause + " : Given up");
    EXPECT_TRUE(Countdowns().empty());
    ASSERT_EQ(Context.Notices.size(), 1u);
    EXPECT_EQ(SjisToUtf8(Context.Notices[0]),
              "[192.0.2.1] " + Cause + " このサーバへの問い合わせをあきらめます。");
}

// A host name that does not exist stays so: no countdown, no second attempt. The name is
// under ".invalid", which resolvers answer "no such name" without asking anyone; where no
// resolver answers at all, the failure must still be one that the executor retries.
TEST_F(QueryExecutorTest, AHostNameThatDoesNotExistIsGivenUpAtOnce) {
    const TEndpoint Nowhere{"no-such-whois.invalid", 43};
    addrinfo Hints{};
    Hints.ai_socktype = SOCK_STREAM;
    addrinfo* Found = nullptr;
    // The resolver is asked first, because what the executor does depends on whether it answers no
    // such name or fails in another way.
    const int Probe = ::getaddrinfo(Nowhere.Address.c_str(), "43", &Hints, &Found);
    if (Found)
        ::freeaddrinfo(Found);
    ASSERT_NE(Probe, 0) << "a resolver knows a name under .invalid";
    TWhoisLimits Limits = kPatient;
    const std::string Cause = "ホスト名が存在しません。 no-such-whois.invalid";
    // Any other resolver failure, such as none being reachable, must raise an EWhoisError carrying
    // the cannot-resolve text rather than the no-such-host text, and the rest of the test is
    // skipped.
    if (Probe != EAI_NONAME && Probe != EAI_NODATA) {
        TWhoisExchange Exchange(Context, {{Record.Host, Nowhere}}, Limits);
        try {
            Exchange.WhoIs(Record.Host, "192.0.2.1");
            ADD_FAILURE() << "a name that no resolver answered was reached";
        } catch (const EWhoisError& Error) {
            EXPECT_EQ(SjisToUtf8(Error.what()), "ホスト名を解決できません。 no-such-whois.invalid")
                << "a resolver that gave no answer (" << gai_strerror(Probe)
                << ") was taken for a definite one";
        }
        return;
    }
    EXPECT_EQ(AskAt(Nowhere, Record, "192.0.2.1", 1, Limits), "");
    EXPECT_TRUE(Countdowns().empty());
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(SjisToUtf8(LogLines()[0]),
              Stamp + " : Error whois.example.net [192.0.2.1] " + Cause + " : Given up");
    EXPECT_EQ(SjisToUtf8(Record.LastError), Cause);
    EXPECT_EQ(Ticker.Now, 100000u); // not a moment of waiting
    ASSERT_EQ(Context.Notices.size(), 1u);
    EXPECT_EQ(SjisToUtf8(Context.Notices[0]),
              "[192.0.2.1] " + Cause + " このサーバへの問い合わせをあきらめます。");
}

// Only EAI_NONAME and EAI_NODATA become EUnknownHost with the does-not-exist text; the other codes
// become an EWhoisError saying the name could not be resolved.
TEST(LookUpFailureTest, OnlyADefiniteNoSuchNameIsAnUnknownHost) {
    const struct {
        int Result;
        bool Unknown;
    } Cases[] = {{EAI_NONAME, true}, {EAI_NODATA, true},  {EAI_AGAIN, false},
                 {EAI_FAIL, false},  {EAI_SYSTEM, false}, {EAI_MEMORY, false}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Result);
        try {
            FailLookUp("whois.example.net", Case.Result);
        } catch (const EUnknownHost& Error) {
            EXPECT_TRUE(Case.Unknown);
            EXPECT_EQ(SjisToUtf8(Error.what()), "ホスト名が存在しません。 whois.example.net");
        } catch (const EWhoisError& Error) {
            EXPECT_FALSE(Case.Unknown);
            EXPECT_EQ(SjisToUtf8(Error.what()), "ホスト名を解決できません。 whois.example.net");
        }
    }
}

// A closed port keeps its retries unless a bound is set; then no countdown begins that
// would end past the bound, and the giving up is told.
TEST_F(QueryExecutorTest, ARefusingServerIsGivenUpBeforeTheBoundWouldPass) {
    const TClosedLoopbackPort Refusing;
    // Each countdown takes its shown length plus a second: 31 and 41 s make 72 s, and a further 51
    // s would reach 123 s, past 100 s, so the third failure gives up.
    GiveUpAfterMs = 100000; // 31 s, then 41 s fit; the next 51 s would not
    EXPECT_EQ(AskAt({"127.0.0.1", Refusing.GetPort()}, Record, "192.0.2.1"), "");
    EXPECT_EQ(Countdowns(), (std::vector<int>{30, 40}));
    const std::string Entry =
        Stamp + " : Error whois.example.net [192.0.2.1] " +
        "WHOISサーバに接続できません。 whois.example.net (Connection refused)";
    std::vector<std::string> Lines;
    for (const std::string& Line : LogLines())
        Lines.push_back(SjisToUtf8(Line));
    EXPECT_EQ(Lines,
              (std::vector<std::string>{Entry + " : Retry 1 in 30s", Entry + " : Retry 2 in 40s",
                                        Entry + " : Given up"}));
    ASSERT_EQ(Context.Notices.size(), 3u);
    EXPECT_TRUE(SjisToUtf8(Context.Notices[1]).ends_with(" 40秒後に再試行します。"));
    EXPECT_TRUE(
        SjisToUtf8(Context.Notices[2]).ends_with(" このサーバへの問い合わせをあきらめます。"));
}

// A query holding CR, LF or NUL is refused with EBadQuery before any connection; the log writes
// each control byte as a \xHH escape so the entry stays on one line, and no countdown, error count
// or waiting follows.
TEST_F(QueryExecutorTest, AQueryThatWouldBreakTheQueryLineIsRefusedOnceAndLoggedOnOneLine) {
    TFakeWhoisServer Server(TFakeWhoisServer::Reply("answer\n"));
    const struct {
        const char* Name;
        std::string Query;
        std::string Logged;
    } Cases[] = {
        {"CR LF", "192.0.2.1\r\nhelp", "192.0.2.1\\x0D\\x0Ahelp"},
        {"LF", "192.0.2.1\n", "192.0.2.1\\x0A"},
        {"NUL", std::string("192.0.2.1\0x", 11), "192.0.2.1\\x00x"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case starts from an empty log and no texts, so the one expected line belongs to
        // this case.
        std::remove(LogFile.c_str());
        Context.Texts.clear();
        EXPECT_THROW(Ask(Server, Record, Case.Query), EBadQuery);
        EXPECT_EQ(LogLines(), std::vector<std::string>{
                                  Stamp + " : Error whois.example.net [" + Case.Logged + "] " +
                                  Sjis("改行などの制御文字を含む問い合わせは送りません。")});
        EXPECT_TRUE(Countdowns().empty());
    }
    EXPECT_EQ(Server.Connections(), 0);
    EXPECT_EQ(Record.ErrorCount, 0);
    EXPECT_EQ(Ticker.Now, 100000u);
}

TEST_F(QueryExecutorTest, SilentAndClosedServersFailAndTheNextAttemptIsAnswered) {
    using TBehaviour = TFakeWhoisServer::TBehaviour;
    // The first attempt of "never answers" can only end by the read time-out, so that one
    // is shorter there; the answer of the next attempt still has two seconds.
    const struct {
        const char* Name;
        TBehaviour Behaviour;
        TWhoisLimits Limits;
    } Cases[] = {
        {"never answers", TFakeWhoisServer::HoldOpen, TWhoisLimits{10000, 2000, 1u << 20, 100}},
        {"closes at once", [](int, const std::string&, TFakeWhoisServer&) {}, kPatient},
    };
    for (const auto& [Name, Behaviour, Limits] : Cases) {
        SCOPED_TRACE(Name);
        int Calls = 0;
        TFakeWhoisServer Server(
            [&, Behaviour](int Fd, const std::string& Query, TFakeWhoisServer& Self) {
                if (++Calls == 1)
                    Behaviour(Fd, Query, Self);
                else
                    TFakeWhoisServer::SendAll(Fd, "answer\n");
            });
        // A fresh record per case keeps the first case's delay and counts out of the second.
        Tm_Server Fresh = MakeServer();
        std::remove(LogFile.c_str());
        EXPECT_EQ(Ask(Server, Fresh, "192.0.2.1", 1, Limits), "answer\r\n");
        EXPECT_TRUE(
            LogLines().front().starts_with(Stamp + " : Error whois.example.net [192.0.2.1] "))
            << LogLines().front();
        EXPECT_TRUE(LogLines().front().ends_with(" : Retry 1 in 30s")) << LogLines().front();
        // A later answer clears ErrorCount and LastError and sets Answered; the delay keeps the
        // 200 ms added by the one failure.
        EXPECT_EQ(Fresh.ErrorCount, 0);
        EXPECT_TRUE(Fresh.Answered);
        EXPECT_EQ(Fresh.LastError, "");
        EXPECT_EQ(Fresh.Delay, 200u);
    }
}

// Asking again cannot shrink a reply: a server whose reply passes the size cap was once
// asked sixteen times over some nineteen minutes of countdowns.
TEST_F(QueryExecutorTest, AReplyPastTheSizeCapGivesTheServerUpAtOnce) {
    // Sends 64 KiB blocks until a send fails or the server stops, so the reply grows past the size
    // cap of the limits.
    TFakeWhoisServer Server([](int Fd, const std::string&, TFakeWhoisServer& Self) {
        const std::string Block(65536, 'y');
        while (!Self.Stopped() && ::send(Fd, Block.data(), Block.size(), MSG_NOSIGNAL) > 0) {
        }
    });
    EXPECT_EQ(Ask(Server, Record, "192.0.2.1"), "");
    // One connection shows that no retry was made.
    EXPECT_EQ(Server.Connections(), 1);
    const std::string Cause = "WHOISサーバの応答が大きすぎます。 whois.example.net";
    const auto Lines = LogLines();
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(SjisToUtf8(Lines[0]),
              Stamp + " : Error whois.example.net [192.0.2.1] " + Cause + " : Given up");
    EXPECT_TRUE(Countdowns().empty());
    ASSERT_EQ(Context.Notices.size(), 1u);
    EXPECT_EQ(SjisToUtf8(Context.Notices[0]),
              "[192.0.2.1] " + Cause + " このサーバへの問い合わせをあきらめます。");
    EXPECT_EQ(SjisToUtf8(Record.LastError), Cause);
    EXPECT_FALSE(Record.Answered);
    EXPECT_EQ(Record.LastTick, 0u);
    EXPECT_EQ(Ticker.Now, 100000u); // no countdown
}

// StopWhen raises the stop flag once five texts have been shown, inside the countdown after the
// timed-out reply; the query then ends with EExecSuspend.
TEST_F(QueryExecutorTest, TheStopFlagDuringACountdownEndsTheQuery) {
    TFakeWhoisServer Server(TFakeWhoisServer::Reply("% (Timed out or server unavailable)\n"));
    Context.StopWhen = [](const TRecordingContext& Shown) { return Shown.Texts.size() >= 5; };
    try {
        Ask(Server, Record, "192.0.2.1");
        FAIL() << "the stop flag must end the query";
    } catch (const EExecSuspend& Stop) {
        EXPECT_EQ(SjisToUtf8(Stop.what()), "中断しました。");
    }
}

// An empty query opens no connection yet updates SuccessCount and LastTick as an answered one
// would.
TEST_F(QueryExecutorTest, AnEmptyQueryAsksNothingButStillCountsAsSuccess) {
    TFakeWhoisServer Server(TFakeWhoisServer::Reply("x"));
    EXPECT_EQ(Ask(Server, Record, ""), "");
    EXPECT_EQ(Server.Connections(), 0);
    EXPECT_EQ(Record.SuccessCount, 1u);
    EXPECT_EQ(Record.LastTick, Ticker.Now);
}

TEST_F(QueryExecutorTest, SuccessesShrinkTheDelayFailuresGrowItAndTheGapFollowsExchanges) {
    // An exchange with no connect table suffices, since these calls only adjust records and write
    // the log.
    TWhoisExchange Exchange(Context);
    TQueryEnvironment Env{Context, Ticker, Exchange, LogFile, "192.0.2.1"};
    TQueryExecutor Executor(Env);

    // Successes needed before the delay shrinks: 25 above the threshold, 50 at or below.
    const struct {
        uint32_t Delay, Threshold;
        int Needed;
        uint32_t After;
    } Shrink[] = {
        {.Delay = 500, .Threshold = 300, .Needed = 25, .After = 400},
        {.Delay = 300, .Threshold = 300, .Needed = 50, .After = 200},
        {.Delay = 100, .Threshold = 300, .Needed = 50, .After = 0},
        {.Delay = 150, .Threshold = 0, .Needed = 25, .After = 50},
    };
    // Each success returns false until the needed count, then the delay drops by 100 ms, to 0 from
    // 100, the count resets, and a Delay Change line records the new delay, threshold and count.
    for (const auto& C : Shrink) {
        SCOPED_TRACE(C.Delay);
        Tm_Server S = MakeServer(C.Delay, C.Threshold);
        for (int i = 1; i < C.Needed; ++i)
            ASSERT_FALSE(Executor.ServerSucceeded(S, 0));
        EXPECT_TRUE(Executor.ServerSucceeded(S, 0));
        EXPECT_EQ(S.Delay, C.After);
        EXPECT_EQ(S.SuccessCount, 0u);
        EXPECT_EQ(LogLines().back(), Stamp + " : Delay Change whois.example.net " +
                                         std::to_string(C.After) + "ms(Threshold " +
                                         std::to_string(C.Threshold) + "ms) " +
                                         std::to_string(C.Needed));
    }

    // Failures: the threshold is the mean rounded away from zero to hundreds.
    const struct {
        uint32_t Delay, Threshold, DelayAfter, ThresholdAfter;
    } Fail[] = {
        {.Delay = 2000, .Threshold = 0, .DelayAfter = 2000, .ThresholdAfter = 1000},
        {.Delay = 0, .Threshold = 150, .DelayAfter = 200, .ThresholdAfter = 100},
        {.Delay = 1900, .Threshold = 300, .DelayAfter = 2000, .ThresholdAfter = 1100},
        {.Delay = 0, .Threshold = 0, .DelayAfter = 200, .ThresholdAfter = 0},
    };
    // Traced: from delay 1900 and threshold 300 the threshold becomes (1900 + 300) / 2 = 1100 and
    // the delay rises 200 to 2000, where the first case also stays; from 0 and 150 the mean 75
    // rounds up to 100.
    for (const auto& C : Fail) {
        // SuccessCount starts at 7 to show that a failure resets it.
        Tm_Server S = MakeServer(C.Delay, C.Threshold, 0, 7);
        Executor.ServerFailed(S);
        EXPECT_EQ(S.Delay, C.DelayAfter);
        EXPECT_EQ(S.Threshold, C.ThresholdAfter);
        EXPECT_EQ(S.SuccessCount, 0u);
        EXPECT_EQ(S.ErrorCount, 1);
    }

    // The response gap: a third of the old gap plus the exchange time, half away to hundreds.
    const struct {
        uint32_t Gap, Elapsed, After;
    } Gap[] = {
        {.Gap = 0, .Elapsed = 450, .After = 200},       {.Gap = 0, .Elapsed = 150, .After = 100},
        {.Gap = 0, .Elapsed = 149, .After = 0},         {.Gap = 300, .Elapsed = 0, .After = 100},
        {.Gap = 1500, .Elapsed = 60000, .After = 1500}, {.Gap = 0, .Elapsed = 0, .After = 0},
    };
    // Traced: (0 + 450) / 3 = 150 rounds half away to 200 and 149 / 3 rounds down to 0, while an
    // exchange of 60000 ms leaves a gap of 1500 as it was.
    for (const auto& C : Gap) {
        Tm_Server S = MakeServer(0, 0, C.Gap);
        Executor.ServerSucceeded(S, C.Elapsed);
        EXPECT_EQ(S.ResponseGap, C.After) << C.Gap << " + " << C.Elapsed;
    }
}

} // namespace
