/*
 * Tests TWhoisExchange, which maps a host name through a connect table to an endpoint, sends one
 * query line and returns everything read until the server closes. During each call it reports
 * status events to an optional sink. The tests cover event order, name resolution, empty replies,
 * read time-outs that keep pumping the context, the size cap, refused connections, rejected
 * queries and a stop that raises EExecSuspend. ParseEndpoint is checked against accepted and
 * refused address forms, with port 43 when none is given.
 */
#include "quellar/lookup/WhoisExchange.h"

#include "common/CodePage.h"
#include "tests/quellar/lookup/PatientLimits.h"
#include "tests/support/FakeWhoisServer.h"
#include "tests/support/RecordingContext.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace quellar;

namespace {

using namespace std::chrono_literals;

// Only whois.example.net is mapped; if the fake server's endpoint fails to parse, the test fails.
TConnectMap MapTo(const TFakeWhoisServer& Server) {
    TEndpoint Where;
    EXPECT_TRUE(ParseEndpoint(Server.Endpoint(), Where));
    return TConnectMap{{"whois.example.net", Where}};
}

TEST(WhoisExchange, SendsTheQueryLineAndReturnsEverythingUntilTheServerCloses) {
    // The long tail checks that the whole reply arrives, not just a first chunk.
    const std::string Reply = "NetRange: 192.0.2.0 - 192.0.2.255\r\n" + std::string(200000, 'x');
    TFakeWhoisServer Server(TFakeWhoisServer::Reply(Reply));
    TRecordingContext Context;
    TWhoisExchange Exchange(Context, MapTo(Server), kPatient);
    std::vector<TWhoisStatus> Events;
    const auto Record = [&](TWhoisStatus Kind, const std::string&) { Events.push_back(Kind); };

    // The host name maps through the connect table regardless of letter case.
    EXPECT_EQ(Exchange.WhoIs("WHOIS.Example.NET", "n + 192.0.2.1", Record), Reply);
    EXPECT_EQ(Server.Queries(), std::vector<std::string>{"n + 192.0.2.1"});
    // One event each for resolving, connecting, connected, disconnecting and disconnected, in that
    // order.
    EXPECT_EQ(Events,
              (std::vector<TWhoisStatus>{TWhoisStatus::Resolving, TWhoisStatus::Connecting,
                                         TWhoisStatus::Connected, TWhoisStatus::Disconnecting,
                                         TWhoisStatus::Disconnected}));
}

TEST(WhoisExchange, AStatusSinkHearsOnlyTheCallItCameWith) {
    TFakeWhoisServer Server(TFakeWhoisServer::Reply("answer"));
    TRecordingContext Context;
    TWhoisExchange Exchange(Context, MapTo(Server), kPatient);
    int Heard = 0;
    const auto Count = [&](TWhoisStatus, const std::string&) { ++Heard; };
    EXPECT_EQ(Exchange.WhoIs("whois.example.net", "192.0.2.1", Count), "answer");
    // The five events of the call above.
    EXPECT_EQ(Heard, 5);
    EXPECT_EQ(Exchange.WhoIs("whois.example.net", "192.0.2.2"), "answer");
    // A call with no sink leaves the earlier sink untouched.
    EXPECT_EQ(Heard, 5);
    EXPECT_EQ(Server.Queries(), (std::vector<std::string>{"192.0.2.1", "192.0.2.2"}));
}

TEST(WhoisExchange, AHostNameGoesThroughTheResolver) {
    // Every address the name resolves to is tried in turn; the server listens on IPv4 only.
    TFakeWhoisServer Server(TFakeWhoisServer::Reply("answer"));
    TRecordingContext Context;
    // The endpoint names localhost rather than an address, so the exchange must resolve it.
    TWhoisExchange Exchange(Context, {{"whois.example.net", {"localhost", Server.GetPort()}}},
                            kPatient);
    EXPECT_EQ(Exchange.WhoIs("whois.example.net", "192.0.2.1"), "answer");
}

TEST(WhoisExchange, AServerThatClosesAtOnceGivesAnEmptyReply) {
    TFakeWhoisServer Server([](int, const std::string&, TFakeWhoisServer&) {}, false);
    TRecordingContext Context;
    TWhoisExchange Exchange(Context, MapTo(Server), kPatient);
    EXPECT_EQ(Exchange.WhoIs("whois.example.net", "192.0.2.1"), "");
}

TEST(WhoisExchange, ASilentServerTimesOutWhileEventsKeepRunning) {
    TFakeWhoisServer Server(TFakeWhoisServer::HoldOpen);
    TRecordingContext Context;
    // A 300 ms read time-out, cut into 10 ms slices as the comment below says.
    TWhoisExchange Exchange(Context, MapTo(Server), TWhoisLimits{2000, 300, 1u << 20, 10});
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_THROW(Exchange.WhoIs("whois.example.net", "192.0.2.1"), EWhoisError);
    EXPECT_GE(std::chrono::steady_clock::now() - Start, 300ms);
    // The 300 ms wait was cut into slices of 10 ms, each followed by a pump: some thirty of
    // them, so that three are there even when polls wake late.
    EXPECT_GE(Context.Pumps, 3);
}

// A deadline a fraction of a millisecond away must still be waited for: short time-outs
// make the remainder of the last slice most of the wait.
TEST(WhoisExchange, AReadTimeOutNeverEndsBeforeItsDeadline) {
    TFakeWhoisServer Server(TFakeWhoisServer::HoldOpen);
    TRecordingContext Context;
    for (const int TimeoutMs : {1, 2, 3}) {
        SCOPED_TRACE(TimeoutMs);
        // Time-outs of 1 to 3 ms make the rounding of the last slice matter; ten rounds each
        // repeat the check.
        TWhoisExchange Exchange(Context, MapTo(Server), TWhoisLimits{2000, TimeoutMs, 1024, 100});
        for (int Round = 0; Round < 10; ++Round) {
            const auto Start = std::chrono::steady_clock::now();
            EXPECT_THROW(Exchange.WhoIs("whois.example.net", "192.0.2.1"), EWhoisError);
            EXPECT_GE(std::chrono::steady_clock::now() - Start,
                      std::chrono::milliseconds(TimeoutMs));
        }
    }
}

TEST(WhoisExchange, AnEndlessSenderIsCutOffAtTheSizeCap) {
    TFakeWhoisServer Server([](int Fd, const std::string&, TFakeWhoisServer& Self) {
        const std::string Block(65536, 'y');
        // MSG_NOSIGNAL keeps a closed client from raising SIGPIPE, so send just fails and the loop
        // ends.
        while (!Self.Stopped() && ::send(Fd, Block.data(), Block.size(), MSG_NOSIGNAL) > 0) {
        }
    });
    TRecordingContext Context;
    TWhoisExchange Exchange(Context, MapTo(Server), kPatient);
    try {
        Exchange.WhoIs("whois.example.net", "192.0.2.1");
        FAIL() << "an endless reply must fail";
    } catch (const EWhoisError& Error) {
        // The error text must contain the message Sjis returns for this string.
        EXPECT_NE(std::string(Error.what()).find(Sjis("大きすぎます")), std::string::npos);
    }
}

TEST(WhoisExchange, ARefusedConnectionFails) {
    const TClosedLoopbackPort Closed;
    TRecordingContext Context;
    TWhoisExchange Exchange(Context, {{"whois.example.net", {"127.0.0.1", Closed.GetPort()}}},
                            kPatient);
    EXPECT_THROW(Exchange.WhoIs("whois.example.net", "192.0.2.1"), EWhoisError);
}

TEST(WhoisExchange, AQueryWithLineBreaksOrNulIsNeverSent) {
    TFakeWhoisServer Server(TFakeWhoisServer::Reply("x"));
    TRecordingContext Context;
    TWhoisExchange Exchange(Context, MapTo(Server), kPatient);
    // CR LF, a lone LF, a lone CR and an embedded NUL; the length 3 keeps the NUL in the string.
    const std::string Queries[] = {"192.0.2.1\r\nhelp", "a\nb", "a\rb", std::string("a\0b", 3)};
    for (const std::string& Query : Queries) {
        SCOPED_TRACE(Query);
        EXPECT_THROW(Exchange.WhoIs("whois.example.net", Query), EWhoisError);
    }
    std::this_thread::sleep_for(50ms);
    // The pause gives any stray connection time to register; zero shows each query was refused
    // before connecting.
    EXPECT_EQ(Server.Connections(), 0);
}

TEST(WhoisExchange, TheStopFlagEndsAWaitingExchange) {
    TFakeWhoisServer Server(TFakeWhoisServer::HoldOpen);
    TRecordingContext Context;
    Context.StopWhen = [](const TRecordingContext& Run) { return Run.Pumps >= 2; };
    // With a 60 s read time-out, only the stop after two pumps can end the wait.
    TWhoisExchange Exchange(Context, MapTo(Server), TWhoisLimits{2000, 60000, 1u << 20, 100});
    EXPECT_THROW(Exchange.WhoIs("whois.example.net", "192.0.2.1"), EExecSuspend);
}

TEST(Endpoint, FormsParseOrAreRefused) {
    const struct {
        std::string_view Text;
        bool Ok;
        std::string_view Address;
        uint16_t Port;
    } Cases[] = {
        {"127.0.0.1:4343", true, "127.0.0.1", 4343},
        {"[::1]:4343", true, "::1", 4343},
        {"[::1]", true, "::1", 43},
        {"::1", true, "::1", 43},
        {"127.0.0.1", true, "127.0.0.1", 43},
        {"tunnel.example:65535", true, "tunnel.example", 65535},
        {"", false, "", 0},
        {":4343", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {"127.0.0.1:0", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:99999999999", false, "", 0},
        {"127.0.0.1:+43", false, "", 0},
        {"127.0.0.1:43x", false, "", 0},
        {"[::1", false, "", 0},
        {"[::1]4343", false, "", 0},
        {"[::1]:", false, "", 0},
        {"[]:43", false, "", 0},
        {"a b:43", false, "", 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Text));
        TEndpoint Target;
        // Bare IPv6 is accepted, and a missing port means 43. Port 0, ports over 65535, a sign,
        // trailing text, empty parts and spaces in the host are refused.
        ASSERT_EQ(ParseEndpoint(Case.Text, Target), Case.Ok);
        if (Case.Ok) {
            EXPECT_EQ(Target.Address, Case.Address);
            EXPECT_EQ(Target.Port, Case.Port);
        }
    }
}

} // namespace
