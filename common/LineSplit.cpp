/*
 * Splits a text into lines by finding each CR or LF byte. Both LineEnd overloads share one scan,
 * ScanLine, which can also gather the high bits of the line's bytes to tell whether the line is
 * ASCII. FindLineBreak turns a scan that reaches the end of the text into npos, and NextLineOf
 * pairs LineEnd with AfterLineEnd to step Pos from one line to the next.
 */
#include "common/LineSplit.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One look at each byte for the line's end and for its high bits, sixteen at a time
// where the processor has the instructions for it. High collects the bytes' high bits
// only when the caller asks for them.
template <bool WantAscii>
std::size_t ScanLine(std::string_view Text, std::size_t Pos, unsigned& High) {
    const char* Data = Text.data();
    const std::size_t Size = Text.size();
#if defined(__SSE2__)
    const __m128i Cr = _mm_set1_epi8('\r');
    const __m128i Lf = _mm_set1_epi8('\n');
    for (; Pos + 16 <= Size; Pos += 16) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + Pos));
        const auto Ends = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(V, Cr), _mm_cmpeq_epi8(V, Lf))));
        if (Ends != 0) {
            // The lowest set bit marks the first line end in this block of sixteen.
            const unsigned At = static_cast<unsigned>(__builtin_ctz(Ends));
            if constexpr (WantAscii)
                High |= static_cast<unsigned>(_mm_movemask_epi8(V)) & ((1u << At) - 1);
            return Pos + At;
        }
        if constexpr (WantAscii)
            High |= static_cast<unsigned>(_mm_movemask_epi8(V));
    }
#endif
    // This loop scans the bytes left after the last full block of sixteen, or every byte when SSE2
    // is not available.
    for (; Pos < Size && Data[Pos] != '\r' && Data[Pos] != '\n'; ++Pos)
        if constexpr (WantAscii)
            High |= static_cast<unsigned char>(Data[Pos]) & 0x80u;
    return Pos;
}

} // namespace

std::size_t FindLineBreak(std::string_view S, std::size_t From) {
    if (From >= S.size())
        return std::string_view::npos;
    const std::size_t End = LineEnd(S, From);
    return End == S.size() ? std::string_view::npos : End;
}

std::size_t LineEnd(std::string_view Text, std::size_t Pos, bool& Ascii) {
    unsigned High = 0;
    const std::size_t End = ScanLine<true>(Text, Pos, High);
    Ascii = High == 0;
    return End;
}

std::size_t LineEnd(std::string_view Text, std::size_t Pos) {
    unsigned High = 0;
    return ScanLine<false>(Text, Pos, High);
}

std::size_t AfterLineEnd(std::string_view Text, std::size_t End) {
    if (End + 1 < Text.size() && Text[End] == '\r' && Text[End + 1] == '\n')
        return End + 2;
    return End + 1;
}

bool NextLineOf(std::string_view Text, std::size_t& Pos, std::string_view& Line) {
    if (Pos >= Text.size())
        return false;
    const std::size_t End = LineEnd(Text, Pos);
    Line = Text.substr(Pos, End - Pos);
    // A last line with no line end leaves Pos at the text's size, so the next call returns false.
    Pos = End == Text.size() ? End : AfterLineEnd(Text, End);
    return true;
}
