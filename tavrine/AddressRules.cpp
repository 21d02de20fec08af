/*
 * Judges address text in a line: IsIPv4Text accepts exactly four dot-separated numbers of 0 to
 * 255, and IsIPv6Tail tells whether a dotted match ends an IPv6 address. Octets are read by a fast
 * digit loop, falling back on TryTextToInt for anything the loop cannot settle.
 */
#include "tavrine/AddressRules.h"

#include "common/LibConv.h"

#include <cctype>
#include <cstdint>

namespace tavrine {

namespace {

// A token of 0 to 255 as TryTextToInt reads it; plain digits, as the address pattern
// gives them, are read on the spot.
bool IsOctetText(std::string_view Token) {
    int Value = 0;
    std::size_t i = 0;
    // "007" stays within the loop and passes; for "256" the loop stops at 256, short of the end,
    // so TryTextToInt decides, and its 256 fails the range check.
    for (; i < Token.size() && Token[i] >= '0' && Token[i] <= '9'; ++i) {
        Value = Value * 10 + (Token[i] - '0');
        if (Value > 255)
            break;
    }
    if (i == Token.size())
        return true;
    int32_t Loose = 0;
    return TryTextToInt(Token, Loose) && Loose >= 0 && Loose <= 255;
}

} // namespace

bool IsIPv4Text(std::string_view Text) {
    int Counted = 0;
    std::size_t Start = 0;
    for (;;) {
        const std::size_t Dot = Text.find('.', Start);
        const std::string_view Token = Text.substr(
            Start, Dot == std::string_view::npos ? std::string_view::npos : Dot - Start);
        // "1..2.3" stops at the empty token with one counted, and "1.2.3.4.5" counts five; both
        // fail the check below.
        if (Token.empty() || !IsOctetText(Token))
            break;
        ++Counted;
        if (Dot == std::string_view::npos)
            break;
        Start = Dot + 1;
    }
    return Counted == 4;
}

bool IsIPv6Tail(std::string_view Line, std::size_t Position) {
    if (Position == 0 || Line[Position - 1] != ':')
        return false;
    std::size_t Start = Position;
    int Colons = 0;
    // The walk goes back over hex digits and colons only, counting the colons.
    for (; Start > 0; --Start) {
        const char C = Line[Start - 1];
        if (C == ':')
            ++Colons;
        else if (!std::isxdigit(static_cast<unsigned char>(C)))
            break;
    }
    if (Colons < 2)
        return false;
    const std::string_view Head = Line.substr(Start, Position - Start);
    constexpr std::string_view Mapped = "::ffff:";
    if (Head.size() != Mapped.size())
        return true;
    for (std::size_t i = 0; i < Head.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(Head[i])) != Mapped[i])
            return true;
    return false;
}

} // namespace tavrine
