/*
 * Carries out one WHOIS exchange over a non-blocking socket: WhoIs maps the host to an endpoint,
 * resolves it, connects, sends the query with CR LF and reads until the server closes. One
 * deadline covers resolution and connection; sending gets its own, and receiving renews its
 * deadline before each read. Every wait runs as a poll or gai_suspend of at most SliceMs followed
 * by BetweenSlices, so a stop request arrives as EExecSuspend between slices. Failures raise
 * EWhoisError or a subclass of it with a Shift_JIS message, and the socket and address list free
 * themselves on every path.
 */
#include "quellar/lookup/WhoisExchange.h"

#include "common/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quellar {

namespace {

using TClockMs = std::chrono::steady_clock;

// Owns one descriptor and closes it when destroyed; a negative value from a failed socket() is
// held but never closed, and copying is barred so that the descriptor is closed only once.
class TSocket {
public:
    explicit TSocket(int Fd) : Fd(Fd) {}
    ~TSocket() {
        if (Fd >= 0)
            ::close(Fd);
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int Get() const { return Fd; }

private:
    int Fd;
};

// Sjis converts the text, so the message is Shift_JIS like every EWhoisError's; when an errno is
// given, the system's text for it follows in parentheses.
[[noreturn]] void Fail(std::string_view What, const std::string& Host, int Error = 0) {
    std::string Message = Sjis(What) + " " + Host;
    if (Error != 0)
        Message += std::string(" (") + std::strerror(Error) + ")";
    throw EWhoisError(Message);
}

// Rounded up: a slice cut short of the deadline would let a wait end before it.
int MsLeft(TClockMs::time_point Deadline) {
    // For example, 99.2 ms left gives 100, not 99; a deadline already passed gives 0, which makes
    // the next poll return at once.
    const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - TClockMs::now());
    return static_cast<int>(std::max<long long>(0, Left.count()));
}

struct TAddrInfoDeleter {
    void operator()(addrinfo* List) const { ::freeaddrinfo(List); }
};
using TAddrInfo = std::unique_ptr<addrinfo, TAddrInfoDeleter>;

// Lets pending events run and honours the stop flag between two slices of a wait.
void BetweenSlices(TRunContext& Context) {
    // EExecSuspend leaves through WhoIs, and the socket and address list free themselves on the
    // way out.
    Context.ProcessMessages();
    if (Context.StopRequested())
        throw EExecSuspend();
}

// Waits in slices until Fd is ready for Events; false when Deadline passes first.
bool WaitReady(TRunContext& Context, int Fd, short Events, TClockMs::time_point Deadline,
               int SliceMs) {
    for (;;) {
        pollfd Poll{Fd, Events, 0};
        // poll also reports an error or a hang-up as ready, so a failed connect returns true here
        // and its cause is read through SO_ERROR.
        const int Ready = ::poll(&Poll, 1, std::min(SliceMs, MsLeft(Deadline)));
        if (Ready > 0)
            return true;
        // A poll failure other than EINTR reads to the callers as a time-out.
        if (Ready < 0 && errno != EINTR)
            return false;
        BetweenSlices(Context);
        // The check comes after the slice, so a deadline that has already passed still gets one
        // zero-length poll, and a socket that is ready right now is not missed.
        if (MsLeft(Deadline) == 0)
            return false;
    }
}

// Waits until an asynchronous name look-up ends; a look-up that cannot be cancelled is
// waited for, because its request must outlive it.
int FinishLookUp(gaicb* Request) {
    int Result = ::gai_error(Request);
    // A cancelled look-up leaves a nonzero Result, which callers treat as failure; only a request
    // that the resolver will not drop is waited for without limit.
    if (Result == EAI_INPROGRESS && ::gai_cancel(Request) == EAI_NOTCANCELED) {
        const gaicb* List[1] = {Request};
        while ((Result = ::gai_error(Request)) == EAI_INPROGRESS)
            ::gai_suspend(List, 1, nullptr);
    }
    return Result;
}

TAddrInfo LookUp(TRunContext& Context, const TEndpoint& Where, TClockMs::time_point Deadline,
                 int SliceMs) {
    addrinfo Hints{};
    Hints.ai_family = AF_UNSPEC;
    Hints.ai_socktype = SOCK_STREAM;
    Hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    const std::string Service = std::to_string(Where.Port);
    addrinfo* List = nullptr;
    // A numeric address resolves at once without the resolver, so nothing has to be waited for.
    if (::getaddrinfo(Where.Address.c_str(), Service.c_str(), &Hints, &List) == 0)
        return TAddrInfo(List);

    // Names are resolved in the background; Hints, Service and Request live on this frame, which
    // is why every way out waits for the request through FinishLookUp.
    Hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    gaicb Request{};
    Request.ar_name = Where.Address.c_str();
    Request.ar_service = Service.c_str();
    Request.ar_request = &Hints;
    gaicb* Requests[1] = {&Request};
    if (const int Started = ::getaddrinfo_a(GAI_NOWAIT, Requests, 1, nullptr); Started != 0)
        FailLookUp(Where.Address, Started);
    int Result;
    while ((Result = ::gai_error(&Request)) == EAI_INPROGRESS && MsLeft(Deadline) > 0) {
        // The slice is given in nanoseconds alone, so tv_nsec stays under one second only while
        // SliceMs is below 1000; 100 ms gives 100000000.
        const timespec Slice{0, std::min(SliceMs, MsLeft(Deadline)) * 1000000L};
        const gaicb* Pending[1] = {&Request};
        ::gai_suspend(Pending, 1, &Slice);
        try {
            BetweenSlices(Context);
        } catch (...) {
            // A stop during the look-up must not leave the request running on this frame: it is
            // cancelled or awaited, and a successful result is freed before the exception goes on.
            if (FinishLookUp(&Request) == 0)
                ::freeaddrinfo(Request.ar_result);
            throw;
        }
    }
    // This is reached when the look-up ends or the deadline passes; after the deadline
    // FinishLookUp cancels the request, and the nonzero result becomes a failure.
    Result = FinishLookUp(&Request);
    TAddrInfo Found(Result == 0 ? Request.ar_result : nullptr);
    if (!Found)
        FailLookUp(Where.Address, Result == 0 ? EAI_FAIL : Result);
    return Found;
}

// A connected socket to the first address that accepts; raises with the last failure.
std::unique_ptr<TSocket> ConnectAny(TRunContext& Context, const addrinfo* List,
                                    const std::string& Host, TClockMs::time_point Deadline,
                                    int SliceMs) {
    // An empty address list reports ECONNREFUSED.
    int LastError = ECONNREFUSED;
    // Addresses are tried in resolver order against one shared deadline, so a silent first address
    // can use up the time of the rest.
    for (const addrinfo* Entry = List; Entry; Entry = Entry->ai_next) {
        // The socket is non-blocking so that connect returns at once and the wait can be sliced;
        // the unique_ptr closes each failed socket when the loop moves on.
        auto Socket = std::make_unique<TSocket>(
            ::socket(Entry->ai_family, Entry->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                     Entry->ai_protocol));
        if (Socket->Get() < 0) {
            LastError = errno;
            continue;
        }
        if (::connect(Socket->Get(), Entry->ai_addr, Entry->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                LastError = errno;
                continue;
            }
            if (!WaitReady(Context, Socket->Get(), POLLOUT, Deadline, SliceMs)) {
                LastError = ETIMEDOUT;
                continue;
            }
            // The outcome of a non-blocking connect is read from SO_ERROR once the socket turns
            // writable.
            int Error = 0;
            socklen_t Size = sizeof Error;
            ::getsockopt(Socket->Get(), SOL_SOCKET, SO_ERROR, &Error, &Size);
            if (Error != 0) {
                LastError = Error;
                continue;
            }
        }
        // A connect that succeeds at once skips the wait.
        return Socket;
    }
    Fail("WHOISサーバに接続できません。", Host, LastError);
}

void SendAll(TRunContext& Context, int Fd, std::string_view Data, const std::string& Host,
             const TWhoisLimits& Limits) {
    // One deadline covers the whole query, not each chunk.
    const auto Deadline = TClockMs::now() + std::chrono::milliseconds(Limits.ReadTimeoutMs);
    while (!Data.empty()) {
        // With MSG_NOSIGNAL, a peer that has closed makes send fail with EPIPE instead of a
        // SIGPIPE ending the process.
        const ssize_t Sent = ::send(Fd, Data.data(), Data.size(), MSG_NOSIGNAL);
        if (Sent > 0) {
            Data.remove_prefix(static_cast<std::size_t>(Sent));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            if (!WaitReady(Context, Fd, POLLOUT, Deadline, Limits.SliceMs))
                Fail("WHOISサーバへの送信がタイムアウトしました。", Host);
        } else {
            Fail("WHOISサーバへ送信できません。", Host, errno);
        }
    }
}

void Report(const TWhoisStatusSink& Status, TWhoisStatus Kind, const std::string& Text) {
    if (Status)
        Status(Kind, Text);
}

std::string ReceiveAll(TRunContext& Context, int Fd, const std::string& Host,
                       const TWhoisLimits& Limits) {
    std::string Reply;
    char Buffer[65536];
    for (;;) {
        // The deadline is renewed before every read, so ReadTimeoutMs bounds the silence between
        // chunks, not the whole reply.
        const auto Deadline = TClockMs::now() + std::chrono::milliseconds(Limits.ReadTimeoutMs);
        if (!WaitReady(Context, Fd, POLLIN, Deadline, Limits.SliceMs))
            Fail("WHOISサーバの応答がタイムアウトしました。", Host);
        const ssize_t Got = ::recv(Fd, Buffer, sizeof Buffer, 0);
        if (Got == 0)
            return Reply;
        if (Got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            // A server that hangs up without reading the query resets the connection;
            // with nothing received that is an empty reply, not a broken one.
            if (errno == ECONNRESET && Reply.empty())
                return Reply;
            Fail("WHOISサーバから受信できません。", Host, errno);
        }
        // The cap is checked before appending: with the 16 MiB default, a reply already holding 16
        // MiB raises on one more byte; the subclass tells it apart from failures worth retrying.
        if (Reply.size() + static_cast<std::size_t>(Got) > Limits.MaxReplyBytes)
            throw EReplyTooLarge(Sjis("WHOISサーバの応答が大きすぎます。") + " " + Host);
        Reply.append(Buffer, static_cast<std::size_t>(Got));
    }
}

} // namespace

void FailLookUp(const std::string& Host, int Result) {
    if (Result == EAI_NONAME || Result == EAI_NODATA)
        throw EUnknownHost(Sjis("ホスト名が存在しません。") + " " + Host);
    // Resolver codes are not errno values, so no system text is added.
    Fail("ホスト名を解決できません。", Host);
}

TWhoisExchange::TWhoisExchange(TRunContext& Context, TConnectMap Connect, TWhoisLimits Limits)
    : Context(Context), Connect(std::move(Connect)), Limits(Limits) {}

TEndpoint TWhoisExchange::Resolve(const std::string& Host) const {
    // A host in the connect map goes to its configured address and port; any other host is asked
    // at its own name on port 43.
    const auto Found = Connect.find(Host);
    return Found != Connect.end() ? Found->second : TEndpoint{Host, 43};
}

std::string TWhoisExchange::WhoIs(const std::string& Host, const std::string& Query,
                                  const TWhoisStatusSink& Status) {
    // The explicit length of 3 puts the NUL into the set; without it the literal would end at the
    // NUL.
    if (Query.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        Fail("問い合わせ文字列に改行などの制御文字が含まれています。", Host);
    const TEndpoint Where = Resolve(Host);
    const auto Deadline = TClockMs::now() + std::chrono::milliseconds(Limits.ConnectTimeoutMs);

    Report(Status, TWhoisStatus::Resolving, "Resolving hostname " + Host + ".");
    const TAddrInfo Addresses = LookUp(Context, Where, Deadline, Limits.SliceMs);
    Report(Status, TWhoisStatus::Connecting, "Connecting to " + Where.Address + ".");
    const auto Socket = ConnectAny(Context, Addresses.get(), Host, Deadline, Limits.SliceMs);
    Report(Status, TWhoisStatus::Connected, "Connected.");

    SendAll(Context, Socket->Get(), Query + "\r\n", Host, Limits);
    std::string Reply = ReceiveAll(Context, Socket->Get(), Host, Limits);
    // A failure raises before these reports, so a listener then hears no Disconnected; the socket
    // itself closes when Socket leaves scope at the return.
    Report(Status, TWhoisStatus::Disconnecting, "Disconnecting.");
    Report(Status, TWhoisStatus::Disconnected, "Disconnected.");
    return Reply;
}

} // namespace quellar
