// One WHOIS exchange over TCP: connect to the server, send the query and CR LF, read
// everything until the server closes. Every wait is cut into slices of at most 100 ms,
// and each slice lets the program's pending events run, so a window stays responsive.
#pragma once

#include "common/RunContext.h"
#include "quellar/lookup/Endpoint.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quellar {

// Any failure of the exchange (name resolution, connection, time-out, size cap). The
// message is Shift_JIS.
class EWhoisError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A reply larger than TWhoisLimits::MaxReplyBytes: a fault of the answer, which asking
// again cannot mend.
class EReplyTooLarge : public EWhoisError {
public:
    using EWhoisError::EWhoisError;
};

// The resolver's definite answer that the host name does not exist: asking again cannot
// help, unlike a failure that may pass (no answer from the resolver, a refused or silent
// server).
class EUnknownHost : public EWhoisError {
public:
    using EWhoisError::EWhoisError;
};

// Raises for a failed name look-up of Host with the resolver's Result (EAI_*):
// EUnknownHost for "no such name" (EAI_NONAME, EAI_NODATA), EWhoisError otherwise.
[[noreturn]] void FailLookUp(const std::string& Host, int Result);

// The status events of an exchange, for the window's status bar.
enum class TWhoisStatus { Resolving, Connecting, Connected, Disconnecting, Disconnected };
using TWhoisStatusSink = std::function<void(TWhoisStatus, const std::string&)>;

struct TWhoisLimits {
    int ConnectTimeoutMs = 60000; // name resolution and connection together
    int ReadTimeoutMs = 60000;    // without receiving anything
    std::size_t MaxReplyBytes = 16u << 20;
    int SliceMs = 100;
};

class TWhoisExchange {
public:
    explicit TWhoisExchange(TRunContext& Context, TConnectMap Connect = {},
                            TWhoisLimits Limits = {});

    // The reply's bytes as the server sent them. Raises EWhoisError on any failure (its
    // EReplyTooLarge past the size cap, EUnknownHost when the host name does not exist),
    // and EExecSuspend when the user stops the action while the exchange waits. A query
    // that holds CR, LF or NUL would add protocol lines of its own: it is never sent. Status
    // (when set) hears this call's events only: the exchange outlives the objects that
    // listen to it, so it never keeps a listener.
    std::string WhoIs(const std::string& Host, const std::string& Query,
                      const TWhoisStatusSink& Status = {});

    // The same servers and limits for another run context: each lookup in flight at once
    // has its own, whose stop and status texts are its own.
    TWhoisExchange WithContext(TRunContext& Other) const {
        return TWhoisExchange(Other, Connect, Limits);
    }

private:
    TEndpoint Resolve(const std::string& Host) const;

    TRunContext& Context;
    TConnectMap Connect;
    TWhoisLimits Limits;
};

} // namespace quellar
