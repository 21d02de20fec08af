/*
 * Checks UTF-8 well-formedness. SequenceAt tells from a lead byte how long its sequence is and
 * which second bytes it allows, MatchingBytes counts how far the following bytes agree, and
 * ScanUtf8 and IsCutUtf8Sequence build on both. ScanUtf8 and FindNonAscii skip runs of ASCII eight
 * bytes at a time with AllAscii.
 */
#include "common/Utf8Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

struct TSequence {
    int Length = 0; // bytes of the sequence; 0 for a byte that cannot start one
    unsigned char Low = 0x80, High = 0xBF; // range of its second byte
};

// The second-byte ranges are narrowed so that ill-formed code points are refused. E0 needs A0 or
// more (no overlong three-byte forms), ED at most 9F (no surrogates), F0 at least 90 (no overlong
// four-byte forms), and F4 at most 8F (nothing beyond U+10FFFF). C0, C1 and F5 upward give Length
// 0.
TSequence SequenceAt(unsigned char First) {
    if (First >= 0xC2 && First <= 0xDF)
        return {2};
    if (First >= 0xE0 && First <= 0xEF)
        return {3, static_cast<unsigned char>(First == 0xE0 ? 0xA0 : 0x80),
                static_cast<unsigned char>(First == 0xED ? 0x9F : 0xBF)};
    if (First >= 0xF0 && First <= 0xF4)
        return {4, static_cast<unsigned char>(First == 0xF0 ? 0x90 : 0x80),
                static_cast<unsigned char>(First == 0xF4 ? 0x8F : 0xBF)};
    return {};
}

// How many bytes of Rest, from its first, agree with the sequence its first byte starts.
int MatchingBytes(std::string_view Rest, const TSequence& S) {
    const auto B = [&](std::size_t I) { return static_cast<unsigned char>(Rest[I]); };
    int Matched = 1;
    // Matching also stops at the end of Rest, so a short tail counts fewer than Length: "\xE3\x81"
    // gives 2 of 3.
    for (; Matched < S.Length && static_cast<std::size_t>(Matched) < Rest.size(); ++Matched) {
        const unsigned char Low = Matched == 1 ? S.Low : 0x80;
        const unsigned char High = Matched == 1 ? S.High : 0xBF;
        if (B(static_cast<std::size_t>(Matched)) < Low ||
            B(static_cast<std::size_t>(Matched)) > High)
            break;
    }
    return Matched;
}

bool AllAscii(const char* Bytes) {
    uint64_t W;
    // memcpy reads the eight bytes with no alignment requirement; any byte with its top bit set
    // leaves the masked word nonzero.
    std::memcpy(&W, Bytes, 8);
    return (W & 0x8080808080808080ULL) == 0;
}

} // namespace

TUtf8Scan ScanUtf8(std::string_view Text) {
    TUtf8Scan Scan;
    std::size_t I = 0;
    while (I < Text.size()) {
        // Logs are mostly ASCII: eight such bytes are passed over at once.
        if (I + 8 <= Text.size() && AllAscii(Text.data() + I)) {
            I += 8;
            continue;
        }
        const auto First = static_cast<unsigned char>(Text[I]);
        if (First < 0x80) {
            ++I;
            continue;
        }
        const TSequence S = SequenceAt(First);
        // The scan stops on the lead byte of a bad or unfinished sequence, so Valid always ends on
        // a sequence boundary.
        if (S.Length == 0 || MatchingBytes(Text.substr(I), S) < S.Length)
            break;
        Scan.NonAscii = true;
        I += static_cast<std::size_t>(S.Length);
    }
    Scan.Valid = I;
    return Scan;
}

bool IsCutUtf8Sequence(std::string_view Rest) {
    if (Rest.empty())
        return false;
    const TSequence S = SequenceAt(static_cast<unsigned char>(Rest[0]));
    // True only when every byte present agrees and more were needed: "\xE3\x81" is cut, while
    // "\xE3\x41" and a whole "\xE3\x81\x82" are not.
    return S.Length > 0 && static_cast<std::size_t>(S.Length) > Rest.size() &&
           MatchingBytes(Rest, S) == static_cast<int>(Rest.size());
}

std::size_t FindNonAscii(std::string_view Text, std::size_t From) {
    std::size_t I = From;
    while (I + 8 <= Text.size() && AllAscii(Text.data() + I))
        I += 8;
    while (I < Text.size() && static_cast<unsigned char>(Text[I]) < 0x80)
        ++I;
    return std::min(I, Text.size());
}
