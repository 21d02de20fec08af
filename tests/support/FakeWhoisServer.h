// A small WHOIS server on 127.0.0.1 with an ephemeral port, run by the tests. Each
// connection is handled by the behaviour given, on the server's own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Accepts on one thread and handles one connection at a time: the query and its arrival time are
// recorded under the mutex before the behaviour runs, so Queries() and Arrivals() always have the
// same length, and the socket is closed once the behaviour returns.
class TFakeWhoisServer {
public:
    // Handles one accepted connection; Query is the line the client sent (without CR LF).
    using TBehaviour = std::function<void(int Fd, const std::string& Query, TFakeWhoisServer&)>;

    // With ReadQuery false no line is read, so each recorded query is an empty string and the
    // behaviour gets the connection untouched.
    explicit TFakeWhoisServer(TBehaviour Handle, bool ReadQuery = true)
        : Handle(std::move(Handle)), ReadQuery(ReadQuery) {
        Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Size = sizeof Address;
        // The port field is left at 0, so bind takes a free port chosen by the system; getsockname
        // then reads back which one it was.
        if (::bind(Listener, reinterpret_cast<sockaddr*>(&Address), Size) != 0 ||
            ::listen(Listener, 16) != 0 ||
            ::getsockname(Listener, reinterpret_cast<sockaddr*>(&Address), &Size) != 0)
            throw std::runtime_error("test server cannot listen");
        Port = ntohs(Address.sin_port);
        // The thread starts last, after Listener and Port are set, since Serve uses the listener
        // at once.
        Thread = std::thread([this] { Serve(); });
    }

    // Serve, ReadLine and HoldOpen each check Stopping at least every 20 ms, so join returns soon
    // after, unless a behaviour is still busy.
    ~TFakeWhoisServer() {
        Stopping = true;
        Thread.join();
        ::close(Listener);
    }

    unsigned short GetPort() const { return Port; }
    std::string Endpoint() const { return "127.0.0.1:" + std::to_string(Port); }
    bool Stopped() const { return Stopping; }

    std::vector<std::string> Queries() const {
        std::lock_guard Lock(Mutex);
        return Received;
    }
    // Counts every accepted connection, including one whose query line never completed.
    int Connections() const { return ConnectionCount; }
    // When each query of Queries() arrived.
    std::vector<std::chrono::steady_clock::time_point> Arrivals() const {
        std::lock_guard Lock(Mutex);
        return Arrived;
    }

    // Common behaviours.
    static TBehaviour Reply(std::string Text) {
        return [Text](int Fd, const std::string&, TFakeWhoisServer&) { SendAll(Fd, Text); };
    }
    // Keeps the connection open without a word until the client hangs up.
    static void HoldOpen(int Fd, const std::string&, TFakeWhoisServer& Server) {
        char Byte;
        while (!Server.Stopped()) {
            pollfd Poll{Fd, POLLIN, 0};
            // A recv of 0 or less means the client hung up or failed; without readable data the
            // loop only rechecks Stopped() every 20 ms.
            if (::poll(&Poll, 1, 20) > 0 && ::recv(Fd, &Byte, 1, 0) <= 0)
                return;
        }
    }
    // Loops over partial sends; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and on an
    // error the rest of Data is dropped without a word.
    static void SendAll(int Fd, std::string_view Data) {
        while (!Data.empty()) {
            const ssize_t Sent = ::send(Fd, Data.data(), Data.size(), MSG_NOSIGNAL);
            if (Sent <= 0)
                return;
            Data.remove_prefix(static_cast<std::size_t>(Sent));
        }
    }

private:
    void Serve() {
        while (!Stopping) {
            pollfd Poll{Listener, POLLIN, 0};
            if (::poll(&Poll, 1, 20) <= 0)
                continue;
            const int Fd = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (Fd < 0)
                continue;
            ++ConnectionCount;
            std::string Query;
            if (ReadQuery)
                Query = ReadLine(Fd);
            {
                std::lock_guard Lock(Mutex);
                Received.push_back(Query);
                Arrived.push_back(std::chrono::steady_clock::now());
            }
            // The behaviour runs on the serving thread, so a slow one (the registries' answer
            // delay) holds back the next accept; waiting clients queue in the backlog of 16.
            Handle(Fd, Query, *this);
            ::close(Fd);
        }
    }

    std::string ReadLine(int Fd) const {
        std::string Line;
        char c;
        while (!Stopping && Line.size() < 4096) {
            pollfd Poll{Fd, POLLIN, 0};
            if (::poll(&Poll, 1, 20) <= 0)
                continue;
            if (::recv(Fd, &c, 1, 0) != 1)
                break;
            Line += c;
            if (Line.size() >= 2 && Line.compare(Line.size() - 2, 2, "\r\n") == 0) {
                Line.resize(Line.size() - 2);
                break;
            }
        }
        return Line;
    }

    TBehaviour Handle;
    bool ReadQuery;
    int Listener = -1;
    unsigned short Port = 0;
    std::atomic<bool> Stopping{false};
    std::atomic<int> ConnectionCount{0};
    mutable std::mutex Mutex;
    std::vector<std::string> Received;
    std::vector<std::chrono::steady_clock::time_point> Arrived;
    std::thread Thread;
};

// A port on 127.0.0.1 that nothing listens on: a connection there is refused at once.
// The port stays bound (never listening) for the object's lifetime, so that no other
// program can take it and answer in the meantime.
class TClosedLoopbackPort {
public:
    TClosedLoopbackPort() {
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Size = sizeof Address;
        // A throwing constructor runs no destructor, so the socket is closed here before the
        // throw.
        if (Fd < 0 || ::bind(Fd, reinterpret_cast<sockaddr*>(&Address), Size) != 0 ||
            ::getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Size) != 0) {
            if (Fd >= 0)
                ::close(Fd);
            throw std::runtime_error("test cannot hold a closed port");
        }
        Port = ntohs(Address.sin_port);
    }
    ~TClosedLoopbackPort() { ::close(Fd); }
    // Copying is deleted so that two objects never close the same descriptor.
    TClosedLoopbackPort(const TClosedLoopbackPort&) = delete;
    TClosedLoopbackPort& operator=(const TClosedLoopbackPort&) = delete;

    unsigned short GetPort() const { return Port; }
    std::string Endpoint() const { return "127.0.0.1:" + std::to_string(Port); }

private:
    int Fd = -1;
    unsigned short Port = 0;
};
