// Where a configured WHOIS server host is actually reached: the settings section
// "Connect" maps a host to an address and port, for tunnels and test set-ups. The host
// name stays the server's identity everywhere else.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace quellar {

struct TEndpoint {
    std::string Address; // host name or IP address; IPv6 without brackets
    uint16_t Port = 43;
};

// Host names compare without regard to ASCII letter case.
struct TLessHostName {
    bool operator()(const std::string& A, const std::string& B) const;
};
// Equal host names, without regard to ASCII letter case.
bool SameHostName(std::string_view A, std::string_view B);

using TConnectMap = std::map<std::string, TEndpoint, TLessHostName>;

// "127.0.0.1:4343", "[::1]:4343", "host:4343", or an address alone (port 43; an IPv6
// address alone may go without brackets). False for anything else: an empty address, a
// blank inside, an unclosed bracket, text after "]" that is no ":port", a port that is
// not 1 to 65535 in plain digits. Endpoint is changed only on success.
bool ParseEndpoint(std::string_view Text, TEndpoint& Endpoint);

} // namespace quellar
