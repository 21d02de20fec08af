#include "tavrine/RegExpSubject.h"

#include "common/CodePage.h"
#include "common/LibStr.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace tavrine {

namespace {

bool IsTrailByte(unsigned char B) {
    return B >= 0x40 && B <= 0xFC && B != 0x7F;
}

struct TUtf8Char {
    uint8_t Length = 0;
    char Bytes[4] = {};
};

// The UTF-8 form of every Shift_JIS character, taken from the code page conversion once,
// so that a line converts by table and each character's offsets are known.
struct TSjisTables {
    std::array<TUtf8Char, 256> Single;
    std::array<TUtf8Char, 65536> Pair;
};

const TUtf8Char Replacement{3, {'\xEF', '\xBF', '\xBD'}};

TUtf8Char FromConversion(std::string_view Sjis) {
    const std::string Utf8 = SjisToUtf8(Sjis);
    TUtf8Char C;
    if (Utf8.empty() || Utf8.size() > sizeof C.Bytes)
        return Replacement;
    C.Length = static_cast<uint8_t>(Utf8.size());
    std::memcpy(C.Bytes, Utf8.data(), Utf8.size());
    return C;
}

std::unique_ptr<TSjisTables> BuildTables() {
    auto T = std::make_unique<TSjisTables>();
    for (int B = 0; B < 256; ++B) {
        const char Byte = static_cast<char>(B);
        if (B < 0x80)
            T->Single[B] = TUtf8Char{1, {Byte}};
        else
            T->Single[B] = IsLeadByte(static_cast<unsigned char>(B))
                               ? Replacement // a lead byte without its trail byte
                               : FromConversion(std::string_view(&Byte, 1));
    }
    for (int Lead = 0x81; Lead <= 0xFC; ++Lead) {
        if (!IsLeadByte(static_cast<unsigned char>(Lead)))
            continue;
        for (int Trail = 0x40; Trail <= 0xFC; ++Trail) {
            if (!IsTrailByte(static_cast<unsigned char>(Trail)))
                continue;
            const char Bytes[2] = {static_cast<char>(Lead), static_cast<char>(Trail)};
            T->Pair[(Lead << 8) | Trail] = FromConversion(std::string_view(Bytes, 2));
        }
    }
    return T;
}

const TSjisTables& Tables() {
    static const std::unique_ptr<TSjisTables> T = BuildTables();
    return *T;
}

// The character at Offset: its Shift_JIS byte count and its UTF-8 form.
inline const TUtf8Char& CharAt(const TSjisTables& T, std::string_view S, std::size_t Offset,
                               std::size_t& SjisBytes) {
    const auto B0 = static_cast<unsigned char>(S[Offset]);
    if (IsLeadByte(B0) && Offset + 1 < S.size()) {
        const auto B1 = static_cast<unsigned char>(S[Offset + 1]);
        if (IsTrailByte(B1)) {
            SjisBytes = 2;
            return T.Pair[(B0 << 8) | B1];
        }
    }
    SjisBytes = 1;
    return T.Single[B0];
}

// The end of the run of ASCII bytes of S that starts at I, eight bytes at a time: a
// block of many lines is mostly such runs.
std::size_t AsciiRunEnd(std::string_view S, std::size_t I) {
    for (; I + 8 <= S.size(); I += 8) {
        uint64_t W;
        std::memcpy(&W, S.data() + I, 8);
        if (W & 0x8080808080808080ULL)
            break;
    }
    while (I < S.size() && static_cast<unsigned char>(S[I]) < 0x80)
        ++I;
    return I;
}

} // namespace

bool IsAsciiText(std::string_view S) {
    const char* P = S.data();
    std::size_t N = S.size();
    uint64_t Any = 0;
    for (; N >= 8; P += 8, N -= 8) {
        uint64_t W;
        std::memcpy(&W, P, 8);
        Any |= W;
    }
    for (; N > 0; ++P, --N)
        Any |= static_cast<unsigned char>(*P);
    return (Any & 0x8080808080808080ULL) == 0;
}

void TRegExpSubject::Assign(std::string_view Sjis) {
    Text = Sjis;
    AsciiKnown = false;
    Converted = false;
    CursorUtf8 = CursorSjis = 0;
}

void TRegExpSubject::Assign(std::string_view Sjis, bool Ascii) {
    Text = Sjis;
    AsciiKnown = true;
    this->Ascii = Ascii;
    Converted = false;
    CursorUtf8 = CursorSjis = 0;
}

std::string_view TRegExpSubject::Matched() {
    if (IsAscii())
        return Text;
    if (!Converted)
        Convert();
    return std::string_view(Utf8.data(), Utf8Size);
}

void TRegExpSubject::Convert() {
    const TSjisTables& T = Tables();
    // Written in place, four bytes copied for every character whatever its length; the
    // room is kept from text to text and grows when a text needs more.
    std::size_t Out = 0;
    const auto Room = [&](std::size_t Bytes) {
        if (Out + Bytes > Utf8.size())
            Utf8.resize(std::max(Out + Bytes, 2 * Utf8.size()));
    };
    Room(Text.size() + Text.size() / 2 + 8);
    std::size_t I = 0;
    while (I < Text.size()) {
        const std::size_t Run = AsciiRunEnd(Text, I);
        Room(Run - I + 4);
        std::memcpy(Utf8.data() + Out, Text.data() + I, Run - I);
        Out += Run - I;
        I = Run;
        if (I >= Text.size())
            break;
        std::size_t Bytes;
        const TUtf8Char& C = CharAt(T, Text, I, Bytes);
        std::memcpy(Utf8.data() + Out, C.Bytes, sizeof C.Bytes);
        Out += C.Length;
        I += Bytes;
    }
    Utf8Size = Out;
    Converted = true;
}

std::size_t TRegExpSubject::SjisOffset(std::size_t MatchedOffset) {
    if (IsAscii())
        return MatchedOffset;
    if (MatchedOffset < CursorUtf8)
        CursorUtf8 = CursorSjis = 0;
    const TSjisTables& T = Tables();
    while (CursorUtf8 < MatchedOffset && CursorSjis < Text.size()) {
        std::size_t Bytes;
        CursorUtf8 += CharAt(T, Text, CursorSjis, Bytes).Length;
        CursorSjis += Bytes;
    }
    return CursorSjis;
}

} // namespace tavrine
