/*
 * Compares host names ignoring ASCII case, both as an ordering and as equality, and reads an
 * endpoint text into an address and a port. A bracketed address may be followed by ":port". An
 * unbracketed text with exactly one colon splits there, while with two colons or more the whole
 * text is the address. The port defaults to 43 and must be 1 to 65535.
 */
#include "quellar/lookup/Endpoint.h"

#include <algorithm>

namespace quellar {

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool ParsePort(std::string_view Text, uint16_t& Port) {
    if (Text.empty())
        return false;
    unsigned Number = 0;
    for (const char c : Text) {
        // The number is checked after each digit, so it never wraps: "99999" fails at its fifth
        // digit, "65536" fails, and "65535" passes.
        if (c < '0' || c > '9' || (Number = Number * 10 + unsigned(c - '0')) > 65535)
            return false;
    }
    if (Number == 0)
        return false;
    Port = static_cast<uint16_t>(Number);
    return true;
}

} // namespace

bool TLessHostName::operator()(const std::string& A, const std::string& B) const {
    return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(), [](char a, char b) {
        return LowerAscii(a) < LowerAscii(b);
    });
}

bool SameHostName(std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char a, char b) {
               return LowerAscii(a) == LowerAscii(b);
           });
}

bool ParseEndpoint(std::string_view Text, TEndpoint& Target) {
    std::string_view Address = Text;
    std::string_view Port;
    bool HasPort = false;
    if (!Text.empty() && Text.front() == '[') {
        const auto Close = Text.find(']');
        if (Close == std::string_view::npos)
            return false;
        // "[::1]:4343" gives address "::1" and port "4343"; "[::1]x" fails.
        Address = Text.substr(1, Close - 1);
        const std::string_view Rest = Text.substr(Close + 1);
        if (!Rest.empty()) {
            if (Rest.front() != ':')
                return false;
            HasPort = true;
            Port = Rest.substr(1);
        }
    } else if (const auto Colon = Text.find(':'); Colon != std::string_view::npos) {
        // Two colons or more: an IPv6 address alone.
        if (Text.find(':', Colon + 1) == std::string_view::npos) {
            Address = Text.substr(0, Colon);
            HasPort = true;
            Port = Text.substr(Colon + 1);
        }
    }
    // An empty address, as from ":43" or "[]", fails.
    if (Address.empty() || Address.find_first_of(" \t[]") != std::string_view::npos)
        return false;
    uint16_t Number = 43;
    if (HasPort && !ParsePort(Port, Number))
        return false;
    // Target is written only on success.
    Target.Address = std::string(Address);
    Target.Port = Number;
    return true;
}

} // namespace quellar
