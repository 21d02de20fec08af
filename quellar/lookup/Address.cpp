#include "quellar/lookup/Address.h"

#include "common/LibConv.h"
#include "common/LibStr.h"
#include "quellar/lookup/ReplyText.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace quellar {

namespace {

using TOctets = std::array<int32_t, 4>;

// The first four parts of Text split at ".", "/" and "-", read leniently; missing parts
// read 0.
TOctets SplitOctets(std::string_view Text) {
    TTokenizer Tokenizer;
    TOctets Octets{};
    std::string Part;
    int Result = Tokenizer.GetToken(Part, Text, "./-");
    for (int32_t& Octet : Octets) {
        Octet = StrToIntLoose(Result < 0 ? std::string_view() : std::string_view(Part));
        if (Result >= 0)
            Result = Tokenizer.GetToken(Part, {}, "./-");
    }
    return Octets;
}

std::string FormatOctets(const TOctets& Octets) {
    return FormatAddress(Octets[0], Octets[1], Octets[2], Octets[3]);
}

// The host part of a /Prefix block less one: 2^(32 - Prefix) - 1 for prefixes 1 to 31.
// Prefixes 0 and 32 give -1 and 0 (the power taken as a 32-bit value wraps to 0 or is 1),
// so the block ends where it starts.
int32_t HostSpan(int32_t Prefix) {
    if (Prefix < 1 || Prefix > 31)
        return Prefix == 32 ? 0 : -1;
    return static_cast<int32_t>((uint32_t{1} << (32 - Prefix)) - 1);
}

// Adds Span to the octets from the last one leftwards, 8 bits at a time, without carry.
// Octets read from odd text may be near the 32-bit limits; they wrap as 32-bit values.
TOctets AddWithoutCarry(TOctets Octets, int32_t Span) {
    for (int i = 3; i >= 0 && Span > 0; --i) {
        Octets[i] = static_cast<int32_t>(static_cast<uint32_t>(Octets[i]) +
                                         static_cast<uint32_t>(Span % 256));
        Span /= 256;
    }
    return Octets;
}

uint32_t PackLowBytes(const TOctets& Octets) {
    uint32_t Value = 0;
    for (int32_t Octet : Octets)
        Value = (Value << 8) | (static_cast<uint32_t>(Octet) & 0xFFu);
    return Value;
}

// One to three numbers of 0 to 255 separated by dots and nothing else: a block address
// whose trailing zero octets are left out ("10", "200.57.128").
bool IsShortDottedQuad(std::string_view Text) {
    int Count = 0;
    for (std::size_t Start = 0;; ++Count) {
        const std::size_t Dot = Text.find('.', Start);
        int32_t Value = 0;
        if (!TryTextToInt(Text.substr(Start, Dot == std::string_view::npos ? Dot : Dot - Start),
                          Value) ||
            Value < 0 || Value > 255)
            return false;
        if (Dot == std::string_view::npos)
            return Count < 3;
        Start = Dot + 1;
    }
}

// Only IPv4 blocks: an IPv6 block read octet by octet would be filed as a range of
// addresses that do not exist.
bool NormalizeCidr(std::string_view Address, std::string_view PrefixText, bool Force,
                   std::string& Start, std::string& End) {
    if (!IsDottedQuad(Address) && !(Force && IsShortDottedQuad(Address)))
        return false;
    const int32_t Prefix = StrToIntLoose(PrefixText);
    if (Prefix < 0 || Prefix > 32)
        return false;
    const TOctets Octets = SplitOctets(Address);
    Start = FormatOctets(Octets);
    End = FormatOctets(AddWithoutCarry(Octets, HostSpan(Prefix)));
    return true;
}

} // namespace

bool IsDottedQuad(std::string_view Text) {
    TTokenizer Tokenizer;
    std::string Part;
    int Result = Tokenizer.GetToken(Part, Text, ".");
    if (Result <= 0)
        return false;
    int Count = 0;
    while (Result > 0) {
        int32_t Value = 0;
        if (!TryTextToInt(Part, Value) || Value < 0 || Value > 255)
            break;
        ++Count;
        Result = Tokenizer.GetToken(Part, {}, ".");
    }
    return Count == 4;
}

TRangeForm RangeForm(std::string_view Text) {
    if (Text.find('/') != std::string_view::npos)
        return TRangeForm::Cidr;
    if (Text.find('-') != std::string_view::npos)
        return TRangeForm::Range;
    return TRangeForm::Single;
}

bool CanonicalAddressNumber(std::string_view Text, uint32_t& Number) {
    if (Text.size() != 15)
        return false;
    uint32_t Packed = 0;
    for (std::size_t Octet = 0; Octet < 16; Octet += 4) {
        if (Octet > 0 && Text[Octet - 1] != '.')
            return false;
        uint32_t Value = 0;
        for (std::size_t i = Octet; i < Octet + 3; ++i) {
            if (Text[i] < '0' || Text[i] > '9')
                return false;
            Value = Value * 10 + static_cast<uint32_t>(Text[i] - '0');
        }
        if (Value > 255)
            return false;
        Packed = (Packed << 8) | Value;
    }
    Number = Packed;
    return true;
}

namespace {

// "010.000.002.255": the form the cache keeps its addresses in, so the usual one to meet.
bool IsCanonicalAddress(std::string_view Text) {
    uint32_t Number = 0;
    return CanonicalAddressNumber(Text, Number);
}

} // namespace

bool NormalizeRange(std::string_view Text, bool Force, std::string& Start, std::string& End) {
    if (IsCanonicalAddress(Text)) {
        std::string Copy(Text); // Text may view Start or End
        End.clear();
        Start = std::move(Copy);
        return true;
    }
    // Text may view Start or End, so the results are built aside.
    TTokenizer Tokenizer;
    std::string First, Second, NewStart, NewEnd;
    Tokenizer.GetToken(First, Text, "-/");
    Tokenizer.GetToken(Second, {}, "-/");
    bool Done = false;
    switch (RangeForm(Text)) {
    case TRangeForm::Cidr:
        Done = NormalizeCidr(First, Second, Force, NewStart, NewEnd);
        break;
    case TRangeForm::Range:
        Done = IsDottedQuad(First) && IsDottedQuad(Second);
        if (Done) {
            NewStart = FormatOctets(SplitOctets(First));
            NewEnd = FormatOctets(SplitOctets(Second));
        }
        break;
    case TRangeForm::Single:
        Done = IsDottedQuad(Text);
        if (Done)
            NewStart = FormatOctets(SplitOctets(Text));
        break;
    }
    Start = Done ? std::move(NewStart) : std::string();
    End = Done ? std::move(NewEnd) : std::string();
    return Done;
}

bool IsIPv6Text(std::string_view Text) {
    Text = TrimBlanks(Text, TBlanks::ControlsAndSpace);
    const std::size_t Slash = Text.find('/');
    if (Slash != std::string_view::npos) {
        const std::string_view Prefix = Text.substr(Slash + 1);
        if (Prefix.empty() || Prefix.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        Text = Text.substr(0, Slash);
    }
    int Colons = 0;
    for (const char C : Text) {
        if (C == ':')
            ++Colons;
        else if (C != '.' && !std::isxdigit(static_cast<unsigned char>(C)))
            return false;
    }
    // Eight groups, six before an IPv4 tail, or fewer with "::" for the zeros left out.
    const bool Tail = Text.find('.') != std::string_view::npos;
    return Text.find("::") != std::string_view::npos || Colons == (Tail ? 6 : 7);
}

int RangeLevel(std::string_view Start, std::string_view End) {
    const TOctets Low = SplitOctets(Start);
    const TOctets High = SplitOctets(End);
    int Level = 4;
    while (Level > 0 && Low[Level - 1] == 0 && High[Level - 1] == 255)
        --Level;
    return Level;
}

int64_t RangeSize(std::string_view Start, std::string_view End) {
    const int64_t Low = PackLowBytes(SplitOctets(Start));
    const int64_t High = PackLowBytes(SplitOctets(End));
    return (High > Low ? High - Low : Low - High) + 1;
}

int CountParts(std::string_view Text) {
    TTokenizer Tokenizer;
    std::string Part;
    int Count = 0;
    for (int Result = Tokenizer.GetToken(Part, Text, "./-"); Result > 0 && Count < 4;
         Result = Tokenizer.GetToken(Part, {}, "./-"))
        ++Count;
    return Count;
}

std::string FormatAddress(int32_t A, int32_t B, int32_t C, int32_t D) {
    // Wide enough for four octets of any 32-bit value, signs included.
    char Text[4 * 12 + 4];
    const int Length = std::snprintf(Text, sizeof Text, "%.3d.%.3d.%.3d.%.3d", A, B, C, D);
    return std::string(Text, static_cast<std::size_t>(Length));
}

std::string FormatRange(std::string_view Start, std::string_view End) {
    std::string Text;
    Text.reserve(Start.size() + End.size() + 1);
    Text.append(Start).append("-").append(End);
    return Text;
}

} // namespace quellar
