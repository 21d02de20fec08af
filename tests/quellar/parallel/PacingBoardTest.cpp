#include "quellar/lookup/PacingBoard.h"

#include "common/LibFile.h"
#include "tests/quellar/lookup/PatientLimits.h"
#include "tests/support/FakeWhoisServer.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/SharedFakeTicker.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using namespace quellar;

namespace {

// Waits for a condition, not for a guessed time: a minute is generous on any machine.
template <class Condition> bool Eventually(Condition Done) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > Deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One lookup in flight: its own context, exchange, executor and server record, as a
// worker of a bulk run has them; only the ticker, the log and the board are shared.
struct TAsker {
    TAsker(TTicker& Ticker, const std::string& LogFile, const TConnectMap& Connect)
        : Exchange(Context, Connect, kPatient), Env{Context, Ticker, Exchange, LogFile, "x"},
          Executor(Env) {}

    std::string Ask(TPacingBoard& Board, const std::string& Host,
                    const std::string& Query = "192.0.2.1", int64_t Rank = 0) {
        Server.Host = Host;
        return Board.QueryWhois(Executor, Server, Query, 1, Rank);
    }

    TRecordingContext Context;
    TWhoisExchange Exchange;
    TQueryEnvironment Env;
    TQueryExecutor Executor;
    Tm_Server Server;
};

} // namespace

class PacingBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogFile = MakeTempFileName(TempDirectory(), "log", ".LOG");
        std::remove(LogFile.c_str());
    }
    void TearDown() override { std::remove(LogFile.c_str()); }

    TConnectMap Connect(std::initializer_list<std::pair<std::string, const TFakeWhoisServer*>> To) {
        TConnectMap Map;
        for (const auto& [Host, Server] : To)
            EXPECT_TRUE(ParseEndpoint(Server->Endpoint(), Map[Host]));
        return Map;
    }
    int LogLinesWith(const std::string& Text) const {
        std::ifstream In(LogFile, std::ios::binary);
        int Count = 0;
        for (std::string Line; std::getline(In, Line);)
            Count += Line.find(Text) != std::string::npos ? 1 : 0;
        return Count;
    }
    // Loads one server with Delay into Board.
    static void LoadServer(TPacingBoard& Board, const std::string& Host, uint32_t Delay) {
        Tm_Server_List Servers;
        AddServer(Servers, Host, 0).Delay = Delay;
        Board.Load(Servers);
    }
    static TServerPace PaceOn(const TPacingBoard& Board, const std::string& Host) {
        Tm_Server_List Servers;
        AddServer(Servers, Host, 0);
        Board.CopyTo(Servers);
        return PaceOf(Servers[0]);
    }

    std::string LogFile;
    TSharedFakeTicker Ticker;
};

namespace {

// A server that answers only once the test lets it.
TFakeWhoisServer::TBehaviour HeldReply(const std::atomic<bool>& Release) {
    return [&Release](int Fd, const std::string&, TFakeWhoisServer& Server) {
        while (!Release && !Server.Stopped())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        TFakeWhoisServer::SendAll(Fd, "inetnum: 192.0.2.0 - 192.0.2.255\n");
    };
}

} // namespace

// Two lookups in flight that both ask one server are served one after the other, and the
// second waits out the server's pace after the first, in virtual time: one pacing state.
TEST_F(PacingBoardTest, TwoAskersOfOneServerKeepItsPace) {
    TFakeWhoisServer Server(TFakeWhoisServer::Reply("inetnum: 192.0.2.0 - 192.0.2.255\n"));
    const TConnectMap Map = Connect({{"whois.one.net", &Server}});
    TPacingBoard Board;
    LoadServer(Board, "whois.one.net", 500);
    TAsker First(Ticker, LogFile, Map), Second(Ticker, LogFile, Map);
    std::string Replies[2];
    std::thread A([&] { Replies[0] = First.Ask(Board, "whois.one.net"); });
    std::thread B([&] { Replies[1] = Second.Ask(Board, "whois.one.net"); });
    A.join();
    B.join();
    EXPECT_FALSE(Replies[0].empty());
    EXPECT_FALSE(Replies[1].empty());
    EXPECT_EQ(Server.Connections(), 2);
    // The first found the server quiet; the second idled the server's whole delay (the
    // gap after an exchange of no virtual time is 0; the jitter is -300 with random 0).
    EXPECT_EQ(LogLinesWith("Idle whois.one.net(500ms + -300ms)"), 1);
    EXPECT_EQ(PaceOn(Board, "whois.one.net").SuccessCount, 2u);
    EXPECT_EQ(PaceOn(Board, "whois.one.net").LastTick, Ticker.Tick());
}

// While one server holds its asker (and the asker waiting behind it), another server is
// asked and answers: a wait at one server holds only those who wait for it.
TEST_F(PacingBoardTest, AWaitAtOneServerHoldsOnlyItsWaiters) {
    std::atomic<bool> Release{false};
    TFakeWhoisServer Slow(HeldReply(Release));
    TFakeWhoisServer Quick(TFakeWhoisServer::Reply("inetnum: 198.51.100.0 - 198.51.100.255\n"));
    const TConnectMap Map = Connect({{"whois.slow.net", &Slow}, {"whois.quick.net", &Quick}});
    TPacingBoard Board;
    TAsker First(Ticker, LogFile, Map), Second(Ticker, LogFile, Map), Third(Ticker, LogFile, Map);
    std::string Replies[2];
    std::thread A([&] { Replies[0] = First.Ask(Board, "whois.slow.net"); });
    ASSERT_TRUE(Eventually([&] { return Slow.Connections() == 1; }));
    std::thread B([&] { Replies[1] = Second.Ask(Board, "whois.slow.net"); });
    EXPECT_FALSE(Third.Ask(Board, "whois.quick.net").empty());
    EXPECT_EQ(Board.BusyHosts(), std::vector<std::string>{"whois.slow.net"});
    EXPECT_EQ(Slow.Connections(), 1); // the second waits for its turn, not at the server
    Release = true;
    A.join();
    B.join();
    EXPECT_FALSE(Replies[0].empty());
    EXPECT_FALSE(Replies[1].empty());
    EXPECT_EQ(Slow.Connections(), 2);
    EXPECT_TRUE(Board.BusyHosts().empty());
}

// A stop wakes whoever waits for a turn, at once, with the stop of the action.
TEST_F(PacingBoardTest, StopEndsTheWaitForATurn) {
    std::atomic<bool> Release{false};
    TFakeWhoisServer Slow(HeldReply(Release));
    const TConnectMap Map = Connect({{"whois.slow.net", &Slow}});
    TPacingBoard Board;
    TAsker First(Ticker, LogFile, Map), Second(Ticker, LogFile, Map);
    std::thread A([&] { First.Ask(Board, "whois.slow.net"); });
    ASSERT_TRUE(Eventually([&] { return Slow.Connections() == 1; }));
    std::atomic<bool> Stopped{false};
    std::thread B([&] {
        try {
            Second.Ask(Board, "whois.slow.net");
        } catch (const EExecSuspend&) {
            Stopped = true;
        }
    });
    Board.Stop();
    B.join(); // returns although the first asker still holds the server
    EXPECT_TRUE(Stopped);
    EXPECT_EQ(Slow.Connections(), 1);
    Release = true;
    A.join();
}

// Those waiting for one server are served by rank, the lowest first, whatever order they
// came in: a bulk run ranks its addresses by their place in the file.
TEST_F(PacingBoardTest, WaitersAreServedByRank) {
    std::atomic<bool> Release{false};
    TFakeWhoisServer Slow(HeldReply(Release));
    const TConnectMap Map = Connect({{"whois.slow.net", &Slow}});
    TPacingBoard Board;
    TAsker Holder(Ticker, LogFile, Map);
    std::thread Holding([&] { Holder.Ask(Board, "whois.slow.net", "192.0.2.100", 9); });
    ASSERT_TRUE(Eventually([&] { return Slow.Connections() == 1; }));
    const int Ranks[] = {5, 1, 3, 1};
    std::vector<std::unique_ptr<TAsker>> Askers;
    std::vector<std::thread> Waiting;
    for (std::size_t i = 0; i < std::size(Ranks); ++i) {
        Askers.push_back(std::make_unique<TAsker>(Ticker, LogFile, Map));
        const std::string Query = "192.0.2." + std::to_string(Ranks[i]) + std::to_string(i);
        Waiting.emplace_back(
            [&, Query, i] { Askers[i]->Ask(Board, "whois.slow.net", Query, Ranks[i]); });
        ASSERT_TRUE(Eventually([&] { return Board.Waiters("whois.slow.net") == i + 1; }));
    }
    Release = true;
    Holding.join();
    for (std::thread& Asker : Waiting)
        Asker.join();
    // Rank 1 came second and fourth: among equals, the one that came first goes first.
    EXPECT_EQ(Slow.Queries(), (std::vector<std::string>{"192.0.2.100", "192.0.2.11", "192.0.2.13",
                                                        "192.0.2.32", "192.0.2.50"}));
    EXPECT_EQ(Board.Waiters("whois.slow.net"), 0u);
}
