// The matches of the fixed address pattern "[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+" in a line,
// found without the regular-expression engine: it runs on every selected line of every
// input, and the pattern is simple enough to follow by hand.
//
// Greedy digit groups that must be followed by a dot can only end where the digits end,
// so a match is four whole digit runs joined by single dots, and the leftmost match
// starts at the first run that begins such a chain. Digits and dots are below 0x40 and
// never part of a double-byte Shift_JIS character, so the bytes are searched as they are.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace tavrine {

namespace AddressScanDetail {

inline bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

// The end of the digit run starting at Pos.
inline std::size_t RunEnd(std::string_view S, std::size_t Pos) {
    while (Pos < S.size() && IsDigit(S[Pos]))
        ++Pos;
    return Pos;
}

// The end of the match whose first run starts at Start, or 0 when the chain breaks.
inline std::size_t ChainEnd(std::string_view S, std::size_t Start) {
    std::size_t Pos = RunEnd(S, Start);
    for (int Group = 1; Group < 4; ++Group) {
        if (Pos + 1 >= S.size() || S[Pos] != '.' || !IsDigit(S[Pos + 1]))
            return 0;
        Pos = RunEnd(S, Pos + 1);
    }
    return Pos;
}

} // namespace AddressScanDetail

// Calls Each(Position, Length) for every match in Line, left to right, without overlap.
template <class F> void ForEachAddress(std::string_view Line, F&& Each) {
    using namespace AddressScanDetail;
    std::size_t From = 0; // no match may start before this
    std::size_t Dot = 0;  // where to look for the next dot
    while (Dot < Line.size()) {
        const void* Found = std::memchr(Line.data() + Dot, '.', Line.size() - Dot);
        if (!Found)
            return;
        const std::size_t At =
            static_cast<std::size_t>(static_cast<const char*>(Found) - Line.data());
        Dot = At + 1;
        // Every match starts with the digit run right before one of its dots.
        if (At == From || !IsDigit(Line[At - 1]) || At + 1 >= Line.size() || !IsDigit(Line[At + 1]))
            continue;
        std::size_t Start = At - 1;
        while (Start > From && IsDigit(Line[Start - 1]))
            --Start;
        const std::size_t End = ChainEnd(Line, Start);
        if (End == 0)
            continue;
        Each(Start, End - Start);
        From = Dot = End;
    }
}

} // namespace tavrine
